/*
 * Turns the command-line options into a running event loop and takes it down again. Start fills
 * the limits, parses both schemas, loads the optional key, binds the port and only then starts the
 * thread that runs the loop. Stop goes the other way: it signals the loop, joins the thread and
 * frees the loop, which the thread uses until it ends.
 */
#include "server/game/GameServer.h"

#include <limits>

#include "engine/core/WholeFile.h"
#include "engine/sproto/SpError.h"
#include "server/game/GameLoop.h"

#ifndef HS_GAME_DEV_KEY
#define HS_GAME_DEV_KEY ""
#endif

namespace server {

namespace {

// The game's schemas, as the client installs them.
const char kServerToClient[] = "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nheartbeat 1 {}\n\n";
const char kClientToServer[] =
    "\n.package {\n\ttype 0 : integer\n\tsession 1 : integer\n}\n\n\nsayhello 1 {\n\trequest {\n\t  what 0 : "
    "string\n\t}\n\tresponse {\n\t  error_code 0 : integer\n\t  msg 1 : string\n\t}\n}\n";

}  // namespace

GameServer::GameServer() = default;

// Destroying a std::thread that is still joinable ends the process, so the join in Stop has to
// come first.
GameServer::~GameServer() { Stop(); }

int GameServer::Start(const ServerOptions& options) {
  // A malformed number throws, and the command line is refused.  Times of 0 turn their check off;
  // no connection at all, or no byte of write queue, would serve nobody.
  const long long most = std::numeric_limits<int>::max();
  GameLimits limits;
  limits.heartbeatMs = static_cast<int>(options.Number("heartbeat-ms", 5000, 0, most));
  limits.maxConnections = static_cast<size_t>(options.Number("max-connections", 10000, 1, most));
  limits.readTimeoutMs = static_cast<int>(options.Number("read-timeout-ms", 10000, 0, most));
  limits.idleTimeoutMs = static_cast<int>(options.Number("idle-timeout-ms", 600000, 0, most));
  // Converted to size_t before multiplying: the largest accepted value times 1024 would overflow
  // an int. The default 256 becomes 262,144 bytes.
  limits.writeQueueBytes = static_cast<size_t>(options.Number("write-queue-kb", 256, 1, most)) * 1024;
  limits.handshakeWaitMs = static_cast<int>(options.Number("handshake-wait-ms", 500, 0, most));
  std::shared_ptr<engine::SpSchema> c2s, s2c;
  try {
    c2s = engine::SpSchema::Parse(kClientToServer, "c2s");
    s2c = engine::SpSchema::Parse(kServerToClient, "s2c");
  } catch (const engine::SpError& e) {
    GameLog(std::string("schema error: ") + e.what());
    return -1;
  }
  std::unique_ptr<engine::RsaPrivateKey> key;
  std::string keyFile = options.Get("game-key", HS_GAME_DEV_KEY);
  if (!keyFile.empty()) {
    // An unreadable file or a bad PEM leaves key null. The server still starts, and Handle then
    // takes every first packet as a plain message.
    if (auto pem = engine::ReadWholeFile(keyFile)) key = engine::RsaPrivateKey::FromPem(*pem);
    if (!key) GameLog("no usable private key in " + keyFile + "; the encryption handshake is off");
  }
  m_loop = std::make_unique<Loop>(limits, std::move(key), c2s, s2c);
  std::string error;
  // Listening happens on the caller's thread, so a port that cannot be bound is reported as -1 and
  // an ephemeral port is known on return.
  int port = m_loop->Listen(options.host, options.port, &error);
  if (port < 0) {
    GameLog(error);
    m_loop.reset();
    return -1;
  }
  m_thread = std::thread([this] { m_loop->Run(); });
  return port;
}

void GameServer::Stop() {
  // Makes a second Stop, or one after a failed Start, do nothing.
  if (!m_loop) return;
  m_loop->Stop();
  if (m_thread.joinable()) m_thread.join();
  m_loop.reset();
}

HS_REGISTER_SERVER_MODE("game", "game-port", GameServer);

}  // namespace server
