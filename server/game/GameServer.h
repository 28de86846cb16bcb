#pragma once
// The sproto game server (hideseek-server --game): answers `sayhello`, pushes `heartbeat`, and
// understands the encryption handshake.  For tests, the greeting text of a `sayhello` can ask
// for misbehaviour; the reply (where there is one) always carries error_code 0.
//
//   "split:N"         reply written in pieces of N bytes, a few milliseconds apart
//   "lone"            reply written as its first byte, a pause, then the rest
//   "merge:K"         K heartbeat requests and then the reply, in one write
//   "delay:MS"        reply after MS milliseconds
//   "big:N"           a reply whose payload is exactly N bytes
//   "announce:N"      a length prefix announcing N, followed by a few bytes and nothing else
//   "prefix"          a length prefix with no body, then silence
//   "garbage"         a packet whose payload is not a sproto message
//   "unknown-session" a response for session 999999 instead of the real one
//   "unknown-tag"     a server request with tag 77, then the real reply
//   "push:K"          K heartbeat requests, then the reply
//   "silent"          no reply
//   "stopread"        reply, then stop reading from this connection (it stays open)
//   "hangup"          reply, then close the connection
//   "reset"           no reply; the connection is reset
//   anything else     reply msg "hello " + the text
//
// Options: --heartbeat-ms N (period of the heartbeat pushes, 0 = none; default 5000),
// --game-key FILE (PEM private key for the handshake; default: the development key).
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/common/ServerMode.h"

namespace engine {
class TcpListener;
class RsaPrivateKey;
class SpSchema;
}  // namespace engine

namespace server {

class GameServer : public ServerMode {
 public:
  GameServer();
  ~GameServer() override;
  int Start(const ServerOptions& options) override;
  void Stop() override;

  struct Connection;

 private:
  void AcceptLoop();
  void HeartbeatLoop();
  void Serve(std::shared_ptr<Connection> c);

  std::unique_ptr<engine::TcpListener> m_listener;
  std::unique_ptr<engine::RsaPrivateKey> m_key;
  std::shared_ptr<engine::SpSchema> m_c2s, m_s2c;
  int m_heartbeatMs = 5000;
  std::atomic<bool> m_stop{false};
  std::thread m_acceptThread, m_heartbeatThread;
  std::mutex m_lock;
  std::list<std::shared_ptr<Connection>> m_connections;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Worker> m_threads;
};

}  // namespace server
