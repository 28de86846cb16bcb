#pragma once
// The one component through which the game and its scripts use the socket connection: it owns
// the connection, installs the schemas, runs the connection's per-frame step and sends
// requests with response callbacks.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "game/net/ProtocolProcessor.h"
#include "game/net/RemoteConnection.h"

class ClientNet : public engine::Component {
 public:
  ClientNet();
  ~ClientNet() override;

  // The live instance; made on a new scene object "ClientNet" when there is none.
  static ClientNet* instance();

  void Init();
  bool Connect(const std::string& ip, int port, bool isReconnect);
  void Send(const std::string& proto, const engine::SpObject* arg);
  void Send(const std::string& proto, const engine::SpObject* arg, ProtoCallback cb);
  void Send(const std::string& proto, const uint8_t* data, int length, int session, int tag);
  void Resend(bool isUseNewSession);
  int GetNextSession();
  void AddNetStateListener(INetStateListener* listener, const engine::Object* owner = nullptr);
  void Disconnect();
  void Close();
  bool checkIfHasCachePacks();
  void ClearMsgQueue();
  bool isConnect() const;
  const std::string& resendTarget() const { return m_resendtarget; }
  void resendTarget(std::string target) { m_resendtarget = std::move(target); }
  bool enableCrypt() const;
  void enableCrypt(bool on);

  RemoteConnection& connection() { return *m_connection; }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  static inline engine::Ref<ClientNet> s_instance;
  std::unique_ptr<RemoteConnection> m_connection;
  std::string m_resendtarget;
  std::unique_ptr<ProtocolProcessor> m_processor;
};
