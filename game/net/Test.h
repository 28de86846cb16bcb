#pragma once
// Sample use of the socket facade: connects to a server on this machine (port 8888) on its
// first frame and greets it twice once connected.
#include "engine/core/Component.h"
#include "engine/sproto/SpObject.h"
#include "game/net/INetStateListener.h"

class Test : public engine::Component, public INetStateListener {
 public:
  static constexpr int kPort = 8888;

  void Update() override;
  void OnNetStateChanged(NetState state, const engine::Value& param) override;
  void OnSayHello(const std::string& proto, const engine::SpObject* arg);

  std::string host = "127.0.0.1";
  int port = kPort;
  int replies = 0;

 private:
  bool m_started = false;
};
