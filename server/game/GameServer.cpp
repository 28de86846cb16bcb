#include "server/game/GameServer.h"

#include <fstream>
#include <sstream>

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

GameServer::~GameServer() { Stop(); }

int GameServer::Start(const ServerOptions& options) {
  GameLimits limits;
  try {
    limits.heartbeatMs = std::stoi(options.Get("heartbeat-ms", "5000"));
    limits.maxConnections = size_t(std::stoul(options.Get("max-connections", "10000")));
    limits.readTimeoutMs = std::stoi(options.Get("read-timeout-ms", "10000"));
    limits.idleTimeoutMs = std::stoi(options.Get("idle-timeout-ms", "600000"));
    limits.writeQueueBytes = size_t(std::stoul(options.Get("write-queue-kb", "256"))) * 1024;
    limits.handshakeWaitMs = std::stoi(options.Get("handshake-wait-ms", "500"));
  } catch (const std::exception&) {
    GameLog(
        "--heartbeat-ms, --max-connections, --read-timeout-ms, --idle-timeout-ms, --write-queue-kb and "
        "--handshake-wait-ms take numbers");
    return -1;
  }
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
    std::ifstream in(keyFile, std::ios::binary);
    std::stringstream pem;
    pem << in.rdbuf();
    key = engine::RsaPrivateKey::FromPem(pem.str());
    if (!key) GameLog("no usable private key in " + keyFile + "; the encryption handshake is off");
  }
  m_loop = std::make_unique<Loop>(limits, std::move(key), c2s, s2c);
  std::string error;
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
  if (!m_loop) return;
  m_loop->Stop();
  if (m_thread.joinable()) m_thread.join();
  m_loop.reset();
}

HS_REGISTER_SERVER_MODE("game", "game-port", GameServer);

}  // namespace server
