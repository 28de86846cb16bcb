/*
 * Serves the game's clients from one epoll loop: each pass of Run handles socket events, then
 * Timers, then Reap. Read gathers bytes, cuts them into length-prefixed payloads and hands these
 * to Handle; output enters through Queue or QueueAt and leaves through Flush. Close only marks a
 * connection dead and releases its descriptor, and Reap erases it at the end of the pass, so
 * references held by callers stay valid until then. Listen must succeed before Run, since it
 * creates the epoll and wake descriptors.
 */
#include "server/game/GameLoop.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace server {

namespace {

constexpr size_t kReadChunk = 65536;
constexpr auto kCheckEvery = std::chrono::milliseconds(50);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// Connection ids travel in the same epoll field, so none may equal these two.
constexpr uint64_t kListenerId = 0, kWakeId = 1;

}  // namespace

void GameLog(const std::string& line) { std::fprintf(stderr, "hideseek-server game: %s\n", line.c_str()); }

void RateLimitedLog::Note(const std::string& line) {
  auto now = GameClock::now();
  ++m_suppressed;
  // The count includes the current call: after one printed line, four more within the second stay
  // silent, and the next one after it prints "(5 times)". Silent calls with no later call are not
  // reported.
  if (m_last && now - *m_last < std::chrono::seconds(1)) return;
  GameLog(m_suppressed > 1 ? line + " (" + std::to_string(m_suppressed) + " times)" : line);
  m_suppressed = 0;
  m_last = now;
}

GameServer::Loop::Loop(GameLimits limits, std::unique_ptr<engine::RsaPrivateKey> key,
                       std::shared_ptr<engine::SpSchema> c2s, std::shared_ptr<engine::SpSchema> s2c)
    : m_limits(limits), m_key(std::move(key)), m_rpc(c2s) {
  m_rpc.Attach(s2c);
  // The payload is built once; each beat only frames the same bytes for each connection.
  m_rpc.Request("heartbeat", nullptr, std::nullopt, m_heartbeat);
  m_buffer.resize(kReadChunk);
}

GameServer::Loop::~Loop() {
  for (auto& [id, c] : m_connections)
    if (c->fd >= 0) ::close(c->fd);
  if (m_epoll >= 0) ::close(m_epoll);
  if (m_wake >= 0) ::close(m_wake);
}

int GameServer::Loop::Listen(const std::string& host, int port, std::string* error) {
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

void GameServer::Loop::Run() {
  const auto start = GameClock::now();
  m_nextHeartbeat = start + std::chrono::milliseconds(m_limits.heartbeatMs);
  m_nextCheck = start + kCheckEvery;
  std::vector<epoll_event> events(256);
  while (!m_stop) {
    int n = ::epoll_wait(m_epoll, events.data(), int(events.size()), TimeoutMs());
    for (int i = 0; i < n; ++i) {
      const uint64_t id = events[size_t(i)].data.u64;
      const uint32_t ev = events[size_t(i)].events;
      // The eventfd is not drained here: Stop sets m_stop before writing to it, so the loop ends
      // after this pass.
      if (id == kWakeId) continue;
      if (id == kListenerId) {
        Accept();
        continue;
      }
      auto it = m_connections.find(id);
      if (it == m_connections.end() || it->second->dead) continue;
      GameConnection& c = *it->second;
      if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        // epoll reports hang-ups and errors even when input is not watched. Reading then lets recv
        // find the failure and close the connection; ignoring them would make epoll_wait return at
        // once, again and again.
        if (c.reading || (ev & (EPOLLHUP | EPOLLERR))) Read(c);
      }
      if (!c.dead && (ev & EPOLLOUT)) Flush(c);
    }
    Timers(GameClock::now());
    Reap();
  }
}

void GameServer::Loop::Stop() {
  m_stop = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(m_wake, &one, sizeof one);
}

void GameServer::Loop::Watch(uint64_t id, int fd, uint32_t events, int op) {
  epoll_event e{};
  e.events = events;
  e.data.u64 = id;
  ::epoll_ctl(m_epoll, op, fd, &e);
}

void GameServer::Loop::Rewatch(GameConnection& c) {
  Watch(c.id, c.fd, (c.reading ? EPOLLIN : 0u) | (c.writeArmed ? EPOLLOUT : 0u), EPOLL_CTL_MOD);
}

int GameServer::Loop::TimeoutMs() const {
  auto next = m_nextCheck;
  if (m_limits.heartbeatMs > 0) next = std::min(next, m_nextHeartbeat);
  if (!m_timed.empty()) next = std::min(next, m_timed.top().first);
  if (m_acceptPaused) next = std::min(next, m_acceptResume);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - GameClock::now()).count();
  // The cast drops the fraction, so one is added: 3.4 ms left gives a wait of 4. Without it the
  // loop would wake just before the deadline and spin with a zero timeout.
  return ms < 0 ? 0 : int(ms) + 1;
}

// ---- connections coming and going ----
void GameServer::Loop::Accept() {
  for (;;) {
    int fd = ::accept4(m_listener.Handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: stop watching the listener for a while instead of spinning on it.
        if (!m_fdShortage)
          GameLog(std::string("cannot accept (") + std::strerror(errno) +
                  "); accepts paused until descriptors free up");
        // Limits the log to one line per shortage; the next successful accept clears it.
        m_fdShortage = true;
        m_acceptPaused = true;
        m_acceptResume = GameClock::now() + kAcceptPause;
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_listener.Handle(), nullptr);
      }
      return;
    }
    m_fdShortage = false;
    if (m_connections.size() >= m_limits.maxConnections) {
      m_refusals.Note("refused a connection: " + std::to_string(m_connections.size()) +
                      " connections open (--max-connections)");
      // A reset rather than a quiet close: the client sees the refusal at once, as an error.
      linger reset{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      ::close(fd);
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<GameConnection>();
    c->id = m_nextId++;
    c->fd = fd;
    c->accepted = c->lastRecv = GameClock::now();
    // With no key or no waiting time there is nothing to wait for, so heartbeats may go out from
    // the start; otherwise they are held back until the connection is decided.
    c->decided = m_limits.handshakeWaitMs <= 0 || !m_key;
    Watch(c->id, fd, EPOLLIN, EPOLL_CTL_ADD);
    m_connections.emplace(c->id, std::move(c));
  }
}

void GameServer::Loop::Close(GameConnection& c) {
  if (c.dead) return;
  c.dead = true;
  ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, c.fd, nullptr);
  ::close(c.fd);
  c.fd = -1;
  m_dead.push_back(c.id);
}

void GameServer::Loop::Reap() {
  for (uint64_t id : m_dead) m_connections.erase(id);
  m_dead.clear();
}

// ---- reading ----
void GameServer::Loop::Read(GameConnection& c) {
  const bool wasEmpty = c.in.empty();
  // At most four chunks (256 KB) are read per pass, so one busy sender cannot hold up the rest.
  // The watch is level-triggered, so epoll reports what is left.
  for (int round = 0; round < 4; ++round) {
    ssize_t n = ::recv(c.fd, m_buffer.data(), m_buffer.size(), 0);
    if (n > 0) {
      c.lastRecv = GameClock::now();
      // Once reading is off, input is still drained but thrown away.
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
    // The length is big-endian and does not count its own two bytes: 01 2C announces a payload of
    // 300.
    const size_t len = size_t(uint8_t(c.in[at])) << 8 | uint8_t(c.in[at + 1]);
    if (c.in.size() - at - 2 < len) break;
    std::string payload = c.in.substr(at + 2, len);
    at += 2 + len;
    // Handle may close the connection or turn reading off, which is why the loop condition tests
    // both before every frame.
    Handle(c, std::move(payload));
  }
  if (c.dead) return;
  if (at > 0) c.in.erase(0, at);
  // The clock starts when a new partial frame begins and does not restart as more of it arrives,
  // so a client trickling single bytes still meets the read time-out.
  if (!c.in.empty() && (wasEmpty || at > 0)) c.partialSince = GameClock::now();
  if (!c.reading) c.in.clear();
  Flush(c);
}

// ---- writing ----
// Frames (and, after a handshake, encrypts) one payload; nullopt when it would not fit a frame.
std::optional<std::string> GameServer::Loop::Frame(const GameConnection& c, std::string_view payload) const {
  std::string body(payload);
  if (c.des) {
    // Padding is a 0x80 byte, then zeros up to a multiple of 8, and is added even to an aligned
    // body so that it can be removed unambiguously: 13 bytes become 16, and 16 become 24.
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

void GameServer::Loop::Queue(GameConnection& c, std::string bytes) {
  // Bytes queued behind timed writes take the last one's time, or they would overtake it. That
  // time already has an entry in m_timed, so no new one is needed.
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

void GameServer::Loop::QueueAt(GameConnection& c, GameClock::time_point at, std::string bytes) {
  // Keeps the queue sorted by time and the bytes in call order: behind a write due at 500 ms, one
  // asked for at 200 ms also goes out at 500.
  if (!c.later.empty() && c.later.back().at > at) at = c.later.back().at;
  c.later.push_back({at, std::move(bytes)});
  m_timed.push({at, c.id});
}

void GameServer::Loop::Send(GameConnection& c, std::string_view payload) {
  if (auto frame = Frame(c, payload)) Queue(c, std::move(*frame));
}

// Writes what the socket takes now; the rest waits for EPOLLOUT.  A client that leaves more
// than the write-queue limit unread is cut off: it can hold up nobody else.
void GameServer::Loop::Flush(GameConnection& c) {
  while (c.outAt < c.out.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error; a SIGPIPE would by default end
    // the whole server.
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
    // Sent bytes are dropped only past 64 KB, so that not every partial send moves the remainder.
    c.out.erase(0, c.outAt);
    c.outAt = 0;
  }
  // EPOLLOUT is watched only while bytes remain, because an idle socket is nearly always writable
  // and would wake the loop constantly.
  const bool arm = c.outAt < c.out.size();
  if (arm != c.writeArmed) {
    c.writeArmed = arm;
    Rewatch(c);
  }
}

// ---- timers: heartbeats, timed writes, time-outs, paused accepts ----
void GameServer::Loop::Timers(GameClock::time_point now) {
  while (!m_timed.empty() && m_timed.top().first <= now) {
    const uint64_t id = m_timed.top().second;
    m_timed.pop();
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second->dead) continue;
    GameConnection& c = *it->second;
    bool moved = false;
    while (!c.later.empty() && c.later.front().at <= now) {
      std::string bytes = std::move(c.later.front().bytes);
      c.later.pop_front();
      // Appended directly, since Queue would put the bytes back behind the timed writes still
      // waiting.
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
    // Stepping from the planned time avoids drift: with a 1000 ms interval, a beat due at 5000 and
    // run at 5003 is followed by 6000. Run at 6200, it is followed by 7200 instead of a burst of
    // missed beats.
    m_nextHeartbeat += std::chrono::milliseconds(m_limits.heartbeatMs);
    if (m_nextHeartbeat <= now) m_nextHeartbeat = now + std::chrono::milliseconds(m_limits.heartbeatMs);
  }
  const bool check = now >= m_nextCheck;
  if (check) m_nextCheck = now + kCheckEvery;
  if (!beat && !check) return;
  for (auto& [id, cp] : m_connections) {
    GameConnection& c = *cp;
    if (c.dead) continue;
    if (check) {
      if (!c.decided && now - c.accepted >= std::chrono::milliseconds(m_limits.handshakeWaitMs)) Decide(c);
      if (m_limits.idleTimeoutMs > 0 && now - c.lastRecv >= std::chrono::milliseconds(m_limits.idleTimeoutMs)) {
        m_idleTimeouts.Note("closed a connection silent for " + std::to_string(m_limits.idleTimeoutMs) + " ms");
        Close(c);
        continue;
      }
      if (m_limits.readTimeoutMs > 0 && c.reading && !c.in.empty() &&
          now - c.partialSince >= std::chrono::milliseconds(m_limits.readTimeoutMs)) {
        m_readTimeouts.Note("closed a connection whose packet did not complete within " +
                            std::to_string(m_limits.readTimeoutMs) + " ms");
        Close(c);
        continue;
      }
    }
    if (beat) {
      if (!c.decided) {
        // A flag, not a count: several beats missed while undecided become a single heartbeat in
        // Decide.
        c.pushPending = true;
      } else {
        Send(c, m_heartbeat);
        Flush(c);
      }
    }
  }
}

// Plain or encrypted is known: a heartbeat held back meanwhile goes out now.
void GameServer::Loop::Decide(GameConnection& c) {
  c.decided = true;
  if (c.pushPending) {
    c.pushPending = false;
    Send(c, m_heartbeat);
    Flush(c);
  }
}

}  // namespace server
