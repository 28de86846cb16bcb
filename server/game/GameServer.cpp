#include "server/game/GameServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <queue>
#include <sstream>
#include <unordered_map>
#include <vector>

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

// The client receives into 8,192 bytes, so a frame's payload may be at most 8,190 bytes.
constexpr size_t kMaxFrame = 8190;
constexpr size_t kReadChunk = 65536;
constexpr auto kCheckEvery = std::chrono::milliseconds(50);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr uint64_t kListenerId = 0, kWakeId = 1;

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

void Say(const std::string& line) { std::fprintf(stderr, "hideseek-server game: %s\n", line.c_str()); }

int ArgNumber(const std::string& what, size_t colon) {
  try {
    return std::stoi(what.substr(colon + 1));
  } catch (...) {
    return 0;
  }
}

// Logs the first of a kind at once, later ones at most once a second with their count.
class RateLimitedLog {
 public:
  void Note(const std::string& line) {
    auto now = Clock::now();
    ++m_suppressed;
    if (m_last && now - *m_last < std::chrono::seconds(1)) return;
    Say(m_suppressed > 1 ? line + " (" + std::to_string(m_suppressed) + " times)" : line);
    m_suppressed = 0;
    m_last = now;
  }

 private:
  std::optional<Clock::time_point> m_last;
  int m_suppressed = 0;
};

struct Limits {
  int heartbeatMs = 5000;
  size_t maxConnections = 10000;
  int readTimeoutMs = 10000;
  int idleTimeoutMs = 600000;
  size_t writeQueueBytes = 256 * 1024;
  int handshakeWaitMs = 500;
};

struct Connection {
  uint64_t id = 0;
  int fd = -1;
  std::string in;  // received bytes that do not make a whole packet yet
  std::string out;  // bytes waiting for the socket, from outAt on
  size_t outAt = 0;
  struct Later {
    Clock::time_point at;
    std::string bytes;
  };
  std::deque<Later> later;  // timed writes; whatever is queued after them waits its turn
  std::unique_ptr<engine::DesEcb> des;  // set by the handshake
  bool firstPacket = true;
  bool decided = false;      // plain or encrypted is settled: pushes may go out
  bool pushPending = false;  // a heartbeat came due before that
  bool reading = true;
  bool writeArmed = false;
  bool closeAfterFlush = false;
  bool dead = false;
  Clock::time_point accepted, lastRecv, partialSince;
  int badPackets = 0;  // only the first few are reported
  size_t Unsent() const { return out.size() - outAt; }
};

}  // namespace

class GameServer::Loop {
 public:
  Loop(Limits limits, std::unique_ptr<engine::RsaPrivateKey> key, std::shared_ptr<engine::SpSchema> c2s,
       std::shared_ptr<engine::SpSchema> s2c)
      : m_limits(limits), m_key(std::move(key)), m_rpc(c2s) {
    m_rpc.Attach(s2c);
    m_rpc.Request("heartbeat", nullptr, std::nullopt, m_heartbeat);
    m_buffer.resize(kReadChunk);
  }
  ~Loop() {
    for (auto& [id, c] : m_connections)
      if (c->fd >= 0) ::close(c->fd);
    if (m_epoll >= 0) ::close(m_epoll);
    if (m_wake >= 0) ::close(m_wake);
  }

  int Listen(const std::string& host, int port, std::string* error) {
    int bound = m_listener.Listen(host, port, error, 4096);
    if (bound < 0) return -1;
    int fd = m_listener.Handle();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wake < 0) {
      *error = std::string("epoll: ") + std::strerror(errno);
      return -1;
    }
    Watch(kWakeId, m_wake, EPOLLIN, EPOLL_CTL_ADD);
    Watch(kListenerId, fd, EPOLLIN, EPOLL_CTL_ADD);
    return bound;
  }

  void Run() {
    const auto start = Clock::now();
    m_nextHeartbeat = start + Ms(m_limits.heartbeatMs);
    m_nextCheck = start + kCheckEvery;
    std::vector<epoll_event> events(256);
    while (!m_stop) {
      int n = ::epoll_wait(m_epoll, events.data(), int(events.size()), TimeoutMs());
      for (int i = 0; i < n; ++i) {
        const uint64_t id = events[size_t(i)].data.u64;
        const uint32_t ev = events[size_t(i)].events;
        if (id == kWakeId) continue;
        if (id == kListenerId) {
          Accept();
          continue;
        }
        auto it = m_connections.find(id);
        if (it == m_connections.end() || it->second->dead) continue;
        Connection& c = *it->second;
        if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
          if (c.reading || (ev & (EPOLLHUP | EPOLLERR))) Read(c);
        }
        if (!c.dead && (ev & EPOLLOUT)) Flush(c);
      }
      Timers(Clock::now());
      Reap();
    }
  }

  void Stop() {
    m_stop = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(m_wake, &one, sizeof one);
  }

 private:
  void Watch(uint64_t id, int fd, uint32_t events, int op) {
    epoll_event e{};
    e.events = events;
    e.data.u64 = id;
    ::epoll_ctl(m_epoll, op, fd, &e);
  }
  void Rewatch(Connection& c) {
    Watch(c.id, c.fd, (c.reading ? EPOLLIN : 0u) | (c.writeArmed ? EPOLLOUT : 0u) | EPOLLRDHUP, EPOLL_CTL_MOD);
  }

  int TimeoutMs() const {
    auto next = m_nextCheck;
    if (m_limits.heartbeatMs > 0) next = std::min(next, m_nextHeartbeat);
    if (!m_timed.empty()) next = std::min(next, m_timed.top().first);
    if (m_acceptPaused) next = std::min(next, m_acceptResume);
    auto ms = std::chrono::duration_cast<Ms>(next - Clock::now()).count();
    return ms < 0 ? 0 : int(ms) + 1;
  }

  // ---- connections coming and going ----
  void Accept() {
    for (;;) {
      int fd = ::accept4(m_listener.Handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: stop watching the listener for a while instead of spinning on it.
          if (!m_fdShortage) Say(std::string("cannot accept (") + std::strerror(errno) + "); accepts paused until descriptors free up");
          m_fdShortage = true;
          m_acceptPaused = true;
          m_acceptResume = Clock::now() + kAcceptPause;
          ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listener.Handle(), nullptr);
        }
        return;
      }
      m_fdShortage = false;
      if (m_connections.size() >= m_limits.maxConnections) {
        m_refusals.Note("refused a connection: " + std::to_string(m_connections.size()) +
                        " connections open (--max-connections)");
        ::close(fd);
        continue;
      }
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto c = std::make_unique<Connection>();
      c->id = m_nextId++;
      c->fd = fd;
      c->accepted = c->lastRecv = Clock::now();
      c->decided = m_limits.handshakeWaitMs <= 0 || !m_key;
      Watch(c->id, fd, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD);
      m_connections.emplace(c->id, std::move(c));
    }
  }

  void Close(Connection& c) {
    if (c.dead) return;
    c.dead = true;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    c.fd = -1;
    m_dead.push_back(c.id);
  }

  void Reap() {
    for (uint64_t id : m_dead) m_connections.erase(id);
    m_dead.clear();
  }

  // ---- reading ----
  void Read(Connection& c) {
    const bool wasEmpty = c.in.empty();
    for (int round = 0; round < 4; ++round) {
      ssize_t n = ::recv(c.fd, m_buffer.data(), m_buffer.size(), 0);
      if (n > 0) {
        c.lastRecv = Clock::now();
        if (c.reading) c.in.append(m_buffer.data(), size_t(n));
        if (size_t(n) < m_buffer.size()) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      Close(c);  // the peer closed or the connection failed
      return;
    }
    size_t at = 0;
    while (c.reading && !c.dead && c.in.size() - at >= 2) {
      const size_t len = size_t(uint8_t(c.in[at])) << 8 | uint8_t(c.in[at + 1]);
      if (c.in.size() - at - 2 < len) break;
      std::string payload = c.in.substr(at + 2, len);
      at += 2 + len;
      Handle(c, std::move(payload));
    }
    if (c.dead) return;
    if (at > 0) c.in.erase(0, at);
    if (!c.in.empty() && (wasEmpty || at > 0)) c.partialSince = Clock::now();
    if (!c.reading) c.in.clear();
    Flush(c);
  }

  // ---- writing ----
  // Frames (and, after a handshake, encrypts) one payload; nullopt when it would not fit a frame.
  std::optional<std::string> Frame(const Connection& c, std::string_view payload) const {
    std::string body(payload);
    if (c.des) {
      size_t pad = 8 - body.size() % 8;
      body.push_back(char(0x80));
      body.append(pad - 1, '\0');
      auto enc = c.des->Encrypt(body);
      if (!enc) return std::nullopt;
      body = std::move(*enc);
    }
    if (body.size() > kMaxFrame) return std::nullopt;
    std::string frame;
    frame.reserve(body.size() + 2);
    frame.push_back(char(body.size() >> 8));
    frame.push_back(char(body.size() & 0xff));
    frame += body;
    return frame;
  }

  void Queue(Connection& c, std::string bytes) {
    if (!c.later.empty()) {
      c.later.push_back({c.later.back().at, std::move(bytes)});
      return;
    }
    if (c.outAt == c.out.size()) {
      c.out.clear();
      c.outAt = 0;
    }
    c.out += bytes;
  }

  void QueueAt(Connection& c, Clock::time_point at, std::string bytes) {
    if (!c.later.empty() && c.later.back().at > at) at = c.later.back().at;
    c.later.push_back({at, std::move(bytes)});
    m_timed.push({at, c.id});
  }

  void Send(Connection& c, std::string_view payload) {
    if (auto frame = Frame(c, payload)) Queue(c, std::move(*frame));
  }

  // Writes what the socket takes now; the rest waits for EPOLLOUT.  A client that leaves more
  // than the write-queue limit unread is cut off: it can hold up nobody else.
  void Flush(Connection& c) {
    while (c.outAt < c.out.size()) {
      ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL);
      if (n > 0) {
        c.outAt += size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      Close(c);
      return;
    }
    if (c.outAt == c.out.size()) {
      c.out.clear();
      c.outAt = 0;
      if (c.closeAfterFlush && c.later.empty()) {
        ::shutdown(c.fd, SHUT_RDWR);
        Close(c);
        return;
      }
    } else if (c.Unsent() > m_limits.writeQueueBytes) {
      m_cutOffs.Note("cut off a client that stopped reading (" + std::to_string(c.Unsent()) + " bytes unread)");
      Close(c);
      return;
    } else if (c.outAt > 65536) {
      c.out.erase(0, c.outAt);
      c.outAt = 0;
    }
    const bool arm = c.outAt < c.out.size();
    if (arm != c.writeArmed) {
      c.writeArmed = arm;
      Rewatch(c);
    }
  }

  // ---- timers: heartbeats, timed writes, time-outs, paused accepts ----
  void Timers(Clock::time_point now) {
    while (!m_timed.empty() && m_timed.top().first <= now) {
      const uint64_t id = m_timed.top().second;
      m_timed.pop();
      auto it = m_connections.find(id);
      if (it == m_connections.end() || it->second->dead) continue;
      Connection& c = *it->second;
      bool moved = false;
      while (!c.later.empty() && c.later.front().at <= now) {
        std::string bytes = std::move(c.later.front().bytes);
        c.later.pop_front();
        c.out += bytes;
        moved = true;
      }
      if (moved) Flush(c);
    }
    if (m_acceptPaused && now >= m_acceptResume) {
      m_acceptPaused = false;
      Watch(kListenerId, m_listener.Handle(), EPOLLIN, EPOLL_CTL_ADD);
      Accept();
    }
    const bool beat = m_limits.heartbeatMs > 0 && now >= m_nextHeartbeat;
    if (beat) {
      m_nextHeartbeat += Ms(m_limits.heartbeatMs);
      if (m_nextHeartbeat <= now) m_nextHeartbeat = now + Ms(m_limits.heartbeatMs);
    }
    const bool check = now >= m_nextCheck;
    if (check) m_nextCheck = now + kCheckEvery;
    if (!beat && !check) return;
    for (auto& [id, cp] : m_connections) {
      Connection& c = *cp;
      if (c.dead) continue;
      if (check) {
        if (!c.decided && now - c.accepted >= Ms(m_limits.handshakeWaitMs)) Decide(c);
        if (m_limits.idleTimeoutMs > 0 && now - c.lastRecv >= Ms(m_limits.idleTimeoutMs)) {
          m_idleTimeouts.Note("closed a connection silent for " + std::to_string(m_limits.idleTimeoutMs) + " ms");
          Close(c);
          continue;
        }
        if (m_limits.readTimeoutMs > 0 && c.reading && !c.in.empty() &&
            now - c.partialSince >= Ms(m_limits.readTimeoutMs)) {
          m_readTimeouts.Note("closed a connection whose packet did not complete within " +
                          std::to_string(m_limits.readTimeoutMs) + " ms");
          Close(c);
          continue;
        }
      }
      if (beat) {
        if (!c.decided) {
          c.pushPending = true;
        } else {
          Send(c, m_heartbeat);
          Flush(c);
        }
      }
    }
  }

  // Plain or encrypted is known: a heartbeat held back meanwhile goes out now.
  void Decide(Connection& c) {
    c.decided = true;
    if (c.pushPending) {
      c.pushPending = false;
      Send(c, m_heartbeat);
      Flush(c);
    }
  }

  // ---- requests ----
  std::string Reply(const engine::SpProtocol& proto, int64_t session, const std::string& msg, int errorCode = 0) {
    engine::SpObject res = engine::SpObject::NewTable();
    res["error_code"] = errorCode;
    res["msg"] = msg;
    std::string out;
    m_rpc.Response(proto, &res, session, out);
    return out;
  }

  // The framed reply; one that does not fit a frame becomes an error reply saying so.
  std::string ReplyFrame(Connection& c, const engine::SpProtocol& proto, int64_t session, const std::string& reply) {
    if (auto frame = Frame(c, reply)) return std::move(*frame);
    m_oversized.Note("a reply of " + std::to_string(reply.size()) + " bytes does not fit a frame (" +
                     std::to_string(kMaxFrame) + " bytes); the client gets an error instead");
    auto error = Frame(c, Reply(proto, session,
                                "reply too large: " + std::to_string(reply.size()) + " bytes, limit " +
                                    std::to_string(kMaxFrame),
                                1));
    return error ? std::move(*error) : std::string();
  }

  void Handle(Connection& c, std::string payload) {
    if (c.firstPacket) {
      // The first packet settles encryption: a handshake is one RSA block with the DES key.
      c.firstPacket = false;
      bool handshake = false;
      if (m_key && payload.size() == m_key->ModulusBytes()) {
        auto key = m_key->DecryptPkcs1(payload);
        if (key && key->size() == 8) {
          c.des = std::make_unique<engine::DesEcb>(*key);
          handshake = true;
        }
      }
      if (!c.decided) Decide(c);
      if (handshake) return;
    }
    if (c.des) {
      auto plain = payload.size() % 8 == 0 ? c.des->Decrypt(payload) : std::nullopt;
      size_t end = plain ? plain->find_last_not_of('\0') : std::string::npos;
      if (!plain || end == std::string::npos || (*plain)[end] != char(0x80)) {
        if (++c.badPackets <= 5) Say("dropped an encrypted packet without valid padding");
        return;
      }
      plain->resize(end);
      payload = std::move(*plain);
    }
    engine::SpRpcMessage m;
    try {
      m = m_rpc.Dispatch(payload);
    } catch (const engine::SpError& e) {
      if (++c.badPackets <= 5) Say(std::string("bad packet: ") + e.what());
      return;
    }
    if (m.kind != engine::SpRpcMessage::Kind::Request || !m.protocol || m.protocol->name != "sayhello") return;
    if (!m.session) return;  // no session: the sender wants no reply
    Command(c, *m.protocol, *m.session, m.arg.Find("what") ? m.arg.Find("what")->AsString() : "");
  }

  void Command(Connection& c, const engine::SpProtocol& proto, int64_t session, const std::string& what) {
    const size_t colon = what.find(':');
    const std::string cmd = colon == std::string::npos ? what : what.substr(0, colon);
    const int n = colon == std::string::npos ? 0 : ArgNumber(what, colon);
    const auto now = Clock::now();
    auto reply = [&] { return ReplyFrame(c, proto, session, Reply(proto, session, "hello " + what)); };
    if (cmd == "split") {
      std::string frame = reply();
      const size_t piece = size_t(std::max(1, n));
      int i = 0;
      for (size_t at = 0; at < frame.size(); at += piece, ++i)
        QueueAt(c, now + Ms(3 * i), frame.substr(at, piece));
    } else if (cmd == "lone") {
      std::string frame = reply();
      Queue(c, frame.substr(0, 1));
      QueueAt(c, now + Ms(30), frame.substr(1));
    } else if (cmd == "merge") {
      // K heartbeat requests and the reply, all in one write (encrypted peers: one each).
      std::string all;
      for (int i = 0; i < n && !c.des; ++i)
        if (auto f = Frame(c, m_heartbeat)) all += *f;
      all += reply();
      Queue(c, std::move(all));
    } else if (cmd == "delay") {
      QueueAt(c, now + Ms(std::max(0, n)), reply());
    } else if (cmd == "big") {
      // Grow the text until the packed reply is exactly n bytes.
      std::string best;
      for (int len = std::max(0, n - 64); len <= n; ++len) {
        std::string r = Reply(proto, session, std::string(size_t(len), 'a'));
        if (int(r.size()) == n) {
          best = std::move(r);
          break;
        }
      }
      if (best.empty()) Say("cannot build a reply of exactly " + std::to_string(n) + " bytes");
      Queue(c, best.empty() ? reply() : ReplyFrame(c, proto, session, best));
    } else if (cmd == "announce") {
      std::string bytes;
      bytes.push_back(char((n >> 8) & 0xff));
      bytes.push_back(char(n & 0xff));
      bytes += "abcdef";
      Queue(c, std::move(bytes));
    } else if (cmd == "prefix") {
      Queue(c, std::string("\x00\x10", 2));
    } else if (cmd == "garbage") {
      Send(c, std::string("\xff\x05\x01", 3));
    } else if (cmd == "unknown-session") {
      Send(c, Reply(proto, 999999, "stray"));
    } else if (cmd == "unknown-tag") {
      std::string plain("\x01\x00\x9c\x00", 4), packed;  // header { type = 77 }
      engine::SpPack(plain, packed);
      Send(c, packed);
      Queue(c, reply());
    } else if (cmd == "push") {
      for (int i = 0; i < n; ++i) Send(c, m_heartbeat);
      Queue(c, reply());
    } else if (cmd == "silent") {
    } else if (cmd == "stopread") {
      Queue(c, reply());
      c.reading = false;
      Rewatch(c);
    } else if (cmd == "hangup") {
      Queue(c, reply());
      c.closeAfterFlush = true;
    } else if (cmd == "reset") {
      // A zero linger turns the close into a reset.
      linger l{1, 0};
      ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      Close(c);
    } else {
      Queue(c, reply());
    }
  }

  Limits m_limits;
  std::unique_ptr<engine::RsaPrivateKey> m_key;
  engine::SpRpc m_rpc;  // one loop thread: shared by every connection
  std::string m_heartbeat;  // the packed push, the same for everyone
  engine::TcpListener m_listener;
  int m_epoll = -1, m_wake = -1;
  std::atomic<bool> m_stop{false};
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> m_connections;
  std::vector<uint64_t> m_dead;
  uint64_t m_nextId = 2;
  std::vector<char> m_buffer;
  using Timed = std::pair<Clock::time_point, uint64_t>;
  std::priority_queue<Timed, std::vector<Timed>, std::greater<Timed>> m_timed;
  Clock::time_point m_nextHeartbeat, m_nextCheck, m_acceptResume;
  bool m_acceptPaused = false;
  bool m_fdShortage = false;
  RateLimitedLog m_refusals, m_cutOffs, m_idleTimeouts, m_readTimeouts, m_oversized;
};

GameServer::GameServer() = default;

GameServer::~GameServer() { Stop(); }

int GameServer::Start(const ServerOptions& options) {
  Limits limits;
  try {
    limits.heartbeatMs = std::stoi(options.Get("heartbeat-ms", "5000"));
    limits.maxConnections = size_t(std::stoul(options.Get("max-connections", "10000")));
    limits.readTimeoutMs = std::stoi(options.Get("read-timeout-ms", "10000"));
    limits.idleTimeoutMs = std::stoi(options.Get("idle-timeout-ms", "600000"));
    limits.writeQueueBytes = size_t(std::stoul(options.Get("write-queue-kb", "256"))) * 1024;
    limits.handshakeWaitMs = std::stoi(options.Get("handshake-wait-ms", "500"));
  } catch (const std::exception&) {
    Say("--heartbeat-ms, --max-connections, --read-timeout-ms, --idle-timeout-ms, --write-queue-kb and "
        "--handshake-wait-ms take numbers");
    return -1;
  }
  std::shared_ptr<engine::SpSchema> c2s, s2c;
  try {
    c2s = engine::SpSchema::Parse(kClientToServer, "c2s");
    s2c = engine::SpSchema::Parse(kServerToClient, "s2c");
  } catch (const engine::SpError& e) {
    Say(std::string("schema error: ") + e.what());
    return -1;
  }
  std::unique_ptr<engine::RsaPrivateKey> key;
  std::string keyFile = options.Get("game-key", HS_GAME_DEV_KEY);
  if (!keyFile.empty()) {
    std::ifstream in(keyFile, std::ios::binary);
    std::stringstream pem;
    pem << in.rdbuf();
    key = engine::RsaPrivateKey::FromPem(pem.str());
    if (!key) Say("no usable private key in " + keyFile + "; the encryption handshake is off");
  }
  m_loop = std::make_unique<Loop>(limits, std::move(key), c2s, s2c);
  std::string error;
  int port = m_loop->Listen(options.host, options.port, &error);
  if (port < 0) {
    Say(error);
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
