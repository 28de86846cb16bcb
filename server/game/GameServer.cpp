#include "server/game/GameServer.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/crypto/Cipher.h"
#include "engine/net/TcpSocket.h"
#include "engine/sproto/SpError.h"
#include "engine/sproto/SpPack.h"
#include "engine/sproto/SpRpc.h"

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

constexpr size_t kMaxPacket = 65535;

void Say(const std::string& line) {
  std::fprintf(stderr, "hideseek-server game: %s\n", line.c_str());
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int ArgNumber(const std::string& what, size_t colon) {
  try {
    return std::stoi(what.substr(colon + 1));
  } catch (...) {
    return 0;
  }
}

}  // namespace

struct GameServer::Connection {
  std::shared_ptr<engine::TcpSocket> socket;
  std::mutex writeLock;
  std::unique_ptr<engine::SpRpc> rpc;
  std::unique_ptr<engine::DesEcb> des;  // set by the handshake
  bool firstPacket = true;
  std::atomic<bool> open{true};
  bool reset = false;
  int badPackets = 0;  // only the first few are reported

  // Frames (and, after a handshake, encrypts) one payload and writes it, in pieces if asked.
  bool Send(const std::string& payload, size_t pieceSize = 0, bool lone = false) {
    std::lock_guard lock(writeLock);  // the heartbeat thread sends too, and `des` changes once
    std::string body = payload;
    if (des) {
      size_t pad = 8 - body.size() % 8;
      body.push_back(char(0x80));
      body.append(pad - 1, '\0');
      auto enc = des->Encrypt(body);
      if (!enc) return false;
      body = std::move(*enc);
    }
    if (body.size() > kMaxPacket) return false;
    std::string packet;
    packet.push_back(char(body.size() >> 8));
    packet.push_back(char(body.size() & 0xff));
    packet += body;
    return WriteLocked(packet, pieceSize, lone);
  }

  bool Write(const std::string& bytes) {
    std::lock_guard lock(writeLock);
    return WriteLocked(bytes, 0, false);
  }

  bool WriteLocked(const std::string& bytes, size_t pieceSize, bool lone) {
    std::string error;
    if (lone && bytes.size() > 1) {
      if (!socket->SendAll(bytes.data(), 1, &error)) return false;
      SleepMs(30);
      return socket->SendAll(bytes.data() + 1, bytes.size() - 1, &error);
    }
    if (pieceSize == 0) return socket->SendAll(bytes.data(), bytes.size(), &error);
    for (size_t at = 0; at < bytes.size(); at += pieceSize) {
      if (!socket->SendAll(bytes.data() + at, std::min(pieceSize, bytes.size() - at), &error)) return false;
      SleepMs(3);
    }
    return true;
  }

  std::string Reply(const engine::SpProtocol& proto, std::optional<int64_t> session, const std::string& msg) {
    engine::SpObject res = engine::SpObject::NewTable();
    res["error_code"] = 0;
    res["msg"] = msg;
    std::string out;
    rpc->Response(proto, &res, session, out);
    return out;
  }
};

GameServer::GameServer() = default;

GameServer::~GameServer() { Stop(); }

int GameServer::Start(const ServerOptions& options) {
  try {
    m_heartbeatMs = std::stoi(options.Get("heartbeat-ms", "5000"));
  } catch (const std::exception&) {
    Say("--heartbeat-ms needs a number of milliseconds");
    return -1;
  }
  try {
    m_c2s = engine::SpSchema::Parse(kClientToServer, "c2s");
    m_s2c = engine::SpSchema::Parse(kServerToClient, "s2c");
  } catch (const engine::SpError& e) {
    Say(std::string("schema error: ") + e.what());
    return -1;
  }
  std::string keyFile = options.Get("game-key", HS_GAME_DEV_KEY);
  if (!keyFile.empty()) {
    std::ifstream in(keyFile, std::ios::binary);
    std::stringstream pem;
    pem << in.rdbuf();
    m_key = engine::RsaPrivateKey::FromPem(pem.str());
    if (!m_key) Say("no usable private key in " + keyFile + "; the encryption handshake is off");
  }
  m_listener = std::make_unique<engine::TcpListener>();
  std::string error;
  int port = m_listener->Listen(options.host, options.port, &error);
  if (port < 0) {
    Say(error);
    return -1;
  }
  m_stop = false;
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  if (m_heartbeatMs > 0) m_heartbeatThread = std::thread([this] { HeartbeatLoop(); });
  return port;
}

void GameServer::Stop() {
  if (m_stop.exchange(true)) return;
  if (m_listener) m_listener->Close();
  if (m_acceptThread.joinable()) m_acceptThread.join();
  if (m_heartbeatThread.joinable()) m_heartbeatThread.join();
  std::list<Worker> threads;
  {
    std::lock_guard lock(m_lock);
    for (auto& c : m_connections) c->socket->Shutdown();
    threads.swap(m_threads);
  }
  for (auto& w : threads) w.thread.join();
  std::lock_guard lock(m_lock);
  m_connections.clear();
}

void GameServer::AcceptLoop() {
  while (!m_stop) {
    auto sock = m_listener->Accept(100);
    if (!sock) continue;
    sock->SetNoDelay(true);
    sock->SetSendTimeout(2000);
    auto c = std::make_shared<Connection>();
    c->socket = std::shared_ptr<engine::TcpSocket>(std::move(sock));
    c->rpc = std::make_unique<engine::SpRpc>(m_c2s);
    c->rpc->Attach(m_s2c);
    std::lock_guard lock(m_lock);
    // Join the threads of connections that have ended.
    for (auto it = m_threads.begin(); it != m_threads.end();) {
      if (*it->done) {
        it->thread.join();
        it = m_threads.erase(it);
      } else {
        ++it;
      }
    }
    m_connections.push_back(c);
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_threads.push_back(Worker{std::thread([this, c, done] {
                                 Serve(c);
                                 *done = true;
                               }),
                               done});
  }
}

void GameServer::HeartbeatLoop() {
  auto next = std::chrono::steady_clock::now();
  while (!m_stop) {
    next += std::chrono::milliseconds(m_heartbeatMs);
    while (!m_stop && std::chrono::steady_clock::now() < next) SleepMs(10);
    if (m_stop) break;
    std::list<std::shared_ptr<Connection>> conns;
    {
      std::lock_guard lock(m_lock);
      conns = m_connections;
    }
    for (auto& c : conns) {
      if (!c->open) continue;
      std::string packed;
      c->rpc->Request("heartbeat", nullptr, std::nullopt, packed);
      c->Send(packed);
    }
  }
}

void GameServer::Serve(std::shared_ptr<Connection> c) {
  std::string buffer;
  char chunk[16384];
  bool stopRead = false;
  auto handle = [&](std::string payload) {
    if (c->firstPacket) {
      c->firstPacket = false;
      // The handshake: one RSA block carrying the 8-byte DES session key.
      if (m_key && payload.size() == m_key->ModulusBytes()) {
        auto key = m_key->DecryptPkcs1(payload);
        if (key && key->size() == 8) {
          std::lock_guard lock(c->writeLock);
          c->des = std::make_unique<engine::DesEcb>(*key);
          return;
        }
      }
    }
    if (c->des) {
      auto plain = payload.size() % 8 == 0 ? c->des->Decrypt(payload) : std::nullopt;
      size_t end = plain ? plain->find_last_not_of('\0') : std::string::npos;
      if (!plain || end == std::string::npos || (*plain)[end] != char(0x80)) {
        Say("dropped an encrypted packet without valid padding");
        return;
      }
      plain->resize(end);
      payload = std::move(*plain);
    }
    engine::SpRpcMessage m;
    try {
      m = c->rpc->Dispatch(payload);
    } catch (const engine::SpError& e) {
      if (++c->badPackets <= 5) Say(std::string("bad packet: ") + e.what());
      return;
    }
    if (m.kind != engine::SpRpcMessage::Kind::Request || !m.protocol || m.protocol->name != "sayhello") return;
    const engine::SpProtocol& proto = *m.protocol;
    std::string what = m.arg.Find("what") ? m.arg.Find("what")->AsString() : "";
    size_t colon = what.find(':');
    std::string cmd = colon == std::string::npos ? what : what.substr(0, colon);
    int n = colon == std::string::npos ? 0 : ArgNumber(what, colon);
    std::string reply = c->Reply(proto, m.session, "hello " + what);
    if (cmd == "split") {
      c->Send(reply, size_t(std::max(1, n)));
    } else if (cmd == "lone") {
      c->Send(reply, 0, true);
    } else if (cmd == "merge") {
      // K heartbeat requests and the reply, all in one write.
      std::string all;
      auto frame = [&](const std::string& payload) {
        all.push_back(char(payload.size() >> 8));
        all.push_back(char(payload.size() & 0xff));
        all += payload;
      };
      for (int i = 0; i < n; ++i) {
        std::string packed;
        c->rpc->Request("heartbeat", nullptr, std::nullopt, packed);
        frame(packed);
      }
      frame(reply);
      if (c->des) {
        c->Send(reply);  // encrypted peers get the plain sequence of separate packets instead
      } else {
        c->Write(all);
      }
    } else if (cmd == "delay") {
      SleepMs(n);
      c->Send(reply);
    } else if (cmd == "big") {
      // Grow the text until the packed reply is exactly n bytes.
      std::string best;
      for (int len = std::max(0, n - 64); len <= n; ++len) {
        std::string r = c->Reply(proto, m.session, std::string(size_t(len), 'a'));
        if (int(r.size()) == n) {
          best = r;
          break;
        }
      }
      if (best.empty()) Say("cannot build a reply of exactly " + std::to_string(n) + " bytes");
      c->Send(best.empty() ? reply : best);
    } else if (cmd == "announce") {
      std::string bytes;
      bytes.push_back(char((n >> 8) & 0xff));
      bytes.push_back(char(n & 0xff));
      bytes += "abcdef";
      c->Write(bytes);
    } else if (cmd == "prefix") {
      c->Write(std::string("\x00\x10", 2));
    } else if (cmd == "garbage") {
      c->Send(std::string("\xff\x05\x01", 3));
    } else if (cmd == "unknown-session") {
      c->Send(c->Reply(proto, 999999, "stray"));
    } else if (cmd == "unknown-tag") {
      std::string plain("\x01\x00\x9c\x00", 4), packed;  // header { type = 77 }
      engine::SpPack(plain, packed);
      c->Send(packed);
      c->Send(reply);
    } else if (cmd == "push") {
      for (int i = 0; i < n; ++i) {
        std::string packed;
        c->rpc->Request("heartbeat", nullptr, std::nullopt, packed);
        c->Send(packed);
      }
      c->Send(reply);
    } else if (cmd == "silent") {
    } else if (cmd == "stopread") {
      c->Send(reply);
      stopRead = true;
    } else if (cmd == "hangup") {
      c->Send(reply);
      c->socket->Shutdown();
    } else if (cmd == "reset") {
      // A zero linger turns the close into a reset; the descriptor closes with the connection.
      c->socket->SetLingerReset();
      c->open = false;
      c->reset = true;
    } else {
      c->Send(reply);
    }
  };

  while (!m_stop && c->open) {
    if (stopRead) {
      SleepMs(20);
      continue;
    }
    if (!c->socket->WaitReadable(100)) continue;
    std::string error;
    long n = c->socket->Receive(chunk, sizeof chunk, &error);
    if (n <= 0) break;
    buffer.append(chunk, size_t(n));
    while (buffer.size() >= 2 && !stopRead) {
      size_t len = size_t(uint8_t(buffer[0])) << 8 | uint8_t(buffer[1]);
      if (buffer.size() < len + 2) break;
      std::string payload = buffer.substr(2, len);
      buffer.erase(0, len + 2);
      handle(std::move(payload));
      if (!c->open) break;
    }
  }
  c->open = false;
  if (!c->reset) c->socket->Shutdown();
  std::lock_guard lock(m_lock);
  m_connections.remove(c);
}

HS_REGISTER_SERVER_MODE("game", "game-port", GameServer);

}  // namespace server
