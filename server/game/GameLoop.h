#pragma once
// The game server's event loop: one thread waits on every connection with epoll and does all
// reads, writes and timers itself, so no client can hold up another.  GameLoop.cpp has the
// connections, buffers and timers; GameRequests.cpp answers what clients send.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/crypto/Cipher.h"
#include "engine/net/TcpSocket.h"
#include "engine/sproto/SpRpc.h"
#include "server/game/GameServer.h"

namespace server {

using GameClock = std::chrono::steady_clock;

// The client receives into 8,192 bytes, so a frame's payload may be at most 8,190 bytes.
constexpr size_t kMaxFrame = 8190;

void GameLog(const std::string& line);

// Logs the first of a kind at once, later ones at most once a second with their count.
class RateLimitedLog {
 public:
  void Note(const std::string& line);

 private:
  std::optional<GameClock::time_point> m_last;
  int m_suppressed = 0;
};

struct GameLimits {
  int heartbeatMs = 5000;
  size_t maxConnections = 10000;
  int readTimeoutMs = 10000;
  int idleTimeoutMs = 600000;
  size_t writeQueueBytes = 256 * 1024;
  int handshakeWaitMs = 500;
};

struct GameConnection {
  uint64_t id = 0;
  int fd = -1;
  std::string in;   // received bytes that do not make a whole packet yet
  std::string out;  // bytes waiting for the socket, from outAt on
  size_t outAt = 0;
  struct Later {
    GameClock::time_point at;
    std::string bytes;
  };
  std::deque<Later> later;              // timed writes; whatever is queued after them waits its turn
  std::unique_ptr<engine::DesEcb> des;  // set by the handshake
  bool firstPacket = true;
  bool decided = false;      // plain or encrypted is settled: pushes may go out
  bool pushPending = false;  // a heartbeat came due before that
  bool reading = true;
  bool writeArmed = false;
  bool closeAfterFlush = false;
  bool dead = false;
  GameClock::time_point accepted, lastRecv, partialSince;
  int badPackets = 0;  // only the first few are reported
  size_t Unsent() const { return out.size() - outAt; }
};

class GameServer::Loop {
 public:
  Loop(GameLimits limits, std::unique_ptr<engine::RsaPrivateKey> key, std::shared_ptr<engine::SpSchema> c2s,
       std::shared_ptr<engine::SpSchema> s2c);
  ~Loop();
  int Listen(const std::string& host, int port, std::string* error);
  void Run();
  void Stop();

 private:
  void Watch(uint64_t id, int fd, uint32_t events, int op);
  void Rewatch(GameConnection& c);
  int TimeoutMs() const;

  // ---- connections coming and going ----
  void Accept();
  void Close(GameConnection& c);
  void Reap();

  // ---- reading ----
  void Read(GameConnection& c);

  // ---- writing ----
  // Frames (and, after a handshake, encrypts) one payload; nullopt when it would not fit a frame.
  std::optional<std::string> Frame(const GameConnection& c, std::string_view payload) const;
  void Queue(GameConnection& c, std::string bytes);
  void QueueAt(GameConnection& c, GameClock::time_point at, std::string bytes);
  void Send(GameConnection& c, std::string_view payload);

  // Writes what the socket takes now; the rest waits for EPOLLOUT.  A client that leaves more
  // than the write-queue limit unread is cut off: it can hold up nobody else.
  void Flush(GameConnection& c);

  // ---- timers: heartbeats, timed writes, time-outs, paused accepts ----
  void Timers(GameClock::time_point now);

  // Plain or encrypted is known: a heartbeat held back meanwhile goes out now.
  void Decide(GameConnection& c);

  // ---- requests (GameRequests.cpp) ----
  std::string Reply(const engine::SpProtocol& proto, int64_t session, const std::string& msg, int errorCode = 0);

  // The framed reply; one that does not fit a frame becomes an error reply saying so.
  std::string ReplyFrame(GameConnection& c, const engine::SpProtocol& proto, int64_t session, const std::string& reply);
  void Handle(GameConnection& c, std::string payload);
  void Command(GameConnection& c, const engine::SpProtocol& proto, int64_t session, const std::string& what);

  GameLimits m_limits;
  std::unique_ptr<engine::RsaPrivateKey> m_key;
  engine::SpRpc m_rpc;      // one loop thread: shared by every connection
  std::string m_heartbeat;  // the packed push, the same for everyone
  engine::TcpListener m_listener;
  int m_epoll = -1, m_wake = -1;
  std::atomic<bool> m_stop{false};
  std::unordered_map<uint64_t, std::unique_ptr<GameConnection>> m_connections;
  std::vector<uint64_t> m_dead;
  uint64_t m_nextId = 2;
  std::vector<char> m_buffer;
  using Timed = std::pair<GameClock::time_point, uint64_t>;
  std::priority_queue<Timed, std::vector<Timed>, std::greater<Timed>> m_timed;
  GameClock::time_point m_nextHeartbeat, m_nextCheck, m_acceptResume;
  bool m_acceptPaused = false;
  bool m_fdShortage = false;
  RateLimitedLog m_refusals, m_cutOffs, m_idleTimeouts, m_readTimeouts, m_oversized;
};

}  // namespace server
