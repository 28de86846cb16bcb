#pragma once
// The sproto game server (hideseek-server --game): answers `sayhello`, pushes `heartbeat`, and
// understands the encryption handshake.  For tests, the greeting text of a `sayhello` can ask
// for misbehaviour; a normal reply carries error_code 0.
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
// A request without a session gets no reply.  A reply that would not fit one frame the client
// can receive (8,190 bytes) is replaced by error_code 1 and a message saying so.
//
// One event-loop thread serves every connection (epoll); nothing waits on a single client.
// Options:
//   --heartbeat-ms N        period of the heartbeat pushes, 0 = none (default 5000)
//   --game-key FILE         PEM private key for the handshake (default: the development key)
//   --max-connections N     connections served at once; more are reset at accept (10000)
//   --read-timeout-ms N     a started packet must complete within this (10000)
//   --idle-timeout-ms N     a connection that sends nothing for this long is closed (600000)
//   --write-queue-kb N      bytes a client may leave unread before it is cut off (256)
//   --handshake-wait-ms N   pushes wait this long after connecting for a possible encryption
//                           handshake, so none goes out in the wrong form (500)
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "server/common/ServerMode.h"

namespace server {

class GameServer : public ServerMode {
 public:
  GameServer();
  ~GameServer() override;
  int Start(const ServerOptions& options) override;
  void Stop() override;

  class Loop;

 private:
  std::unique_ptr<Loop> m_loop;
  std::thread m_thread;
};

}  // namespace server
