/*
 * Keeps a connection alive and notices when it goes silent: a timer thread calls Tick, which sends
 * the ping and compares the last receive time with the timeout. Start and Stop may alternate
 * freely and reuse that one thread; after Shutdown, Start arms no timer. The schedule lock is
 * released around each tick, because the connection calls Stop while holding its own lock.
 */
#include "game/net/Heartbeat.h"

#include <chrono>

#include "game/net/NetClock.h"
#include "game/net/RemoteConnection.h"
#include "game/shell/GameLogger.h"

Heartbeat::~Heartbeat() { Shutdown(); }

void Heartbeat::Shutdown() {
  m_running = false;
  {
    std::lock_guard lock(m_locker);
    m_quit = true;
  }
  m_wake.notify_all();
  // Shutdown called on the timer thread itself must not join, since a thread cannot join itself.
  if (m_timer.joinable() && m_timer.get_id() != std::this_thread::get_id()) m_timer.join();
}

void Heartbeat::Start() {
  m_countNextSendTime = 0;
  m_countNextRecvTime = 0;
  m_running = true;
  if (!s_useTimerThread) return;
  std::lock_guard lock(m_locker);
  if (m_quit) return;
  ++m_generation;
  if (!m_timer.joinable()) m_timer = std::thread([this] { TimerLoop(); });
  m_wake.notify_all();
}

void Heartbeat::Stop() {
  m_running = false;
  std::lock_guard lock(m_locker);
  ++m_generation;
  m_wake.notify_all();
}

void Heartbeat::TimerLoop() {
  using namespace std::chrono;
  std::unique_lock lock(m_locker);
  while (!m_quit) {
    if (!m_running) {
      m_wake.wait(lock, [&] { return m_quit || m_running.load(); });
      continue;
    }
    const uint64_t generation = m_generation;
    auto next = steady_clock::now() + milliseconds(1);
    while (!m_quit && generation == m_generation) {
      if (m_wake.wait_until(lock, next, [&] { return m_quit || generation != m_generation; })) break;
      // The tick calls into the connection, which takes its own lock: never hold ours meanwhile.
      lock.unlock();
      Tick();
      lock.lock();
      // Stepping from the last deadline, not from the current time, keeps ticks at 1 ms, 5001 ms,
      // 10001 ms without drift.
      next += milliseconds(s_tickIntervalMs.load());
    }
  }
}

void Heartbeat::Tick() {
  if (!m_running) return;
  m_countNextSendTime += kTickSeconds;
  m_countNextRecvTime += kTickSeconds;
  // The counter runs 5, 10, 15, so each third tick pings.
  if (m_countNextSendTime >= SEND_HEARTBEAT_INTERVAL) {
    m_countNextSendTime = 0;
    if (m_connection.isConnect()) {
      // A ping the client-to-server schema cannot encode would only fill the resend cache and
      // the log: say so once and send nothing.
      if (!m_connection.Declares("heartbeat")) {
        if (!m_warnedNoPing.exchange(true))
          GameLogger::LogWarning("heartbeat: the client-to-server schema declares no \"heartbeat\"; no ping is sent");
      } else {
        try {
          m_connection.Send("heartbeat", nullptr);
        } catch (const std::exception& e) {
          if (!m_warnedNoPing.exchange(true)) GameLogger::LogWarning(std::string("heartbeat: ping failed, ") + e.what());
        }
      }
    }
  }
  // Whole seconds, rounded down: 39.9 s of silence gives 39 and passes. With 5 s between ticks,
  // the drop comes after 40 to about 45 s.
  const int64_t elapsed = (NetClock::Now() - m_connection.lastRecvTick()) / NetClock::kTicksPerSecond;
  if (elapsed >= NETWORK_TIMOUT) {
    Stop();
    m_countNextRecvTime = 0;
    m_connection.Disconnect();
  }
}
