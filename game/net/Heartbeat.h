#pragma once
// Pings the server every 15 s and drops the connection after 40 s without incoming data.  A
// timer thread ticks every 5 s (first tick 1 ms after Start); tests switch the thread off and
// call Tick themselves.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class RemoteConnection;

class Heartbeat {
 public:
  static constexpr int SEND_HEARTBEAT_INTERVAL = 15;
  static constexpr int NETWORK_TIMOUT = 40;
  static constexpr int kTickSeconds = 5;
  // False: Start arms nothing and ticks come only from Tick() (tests).
  static inline std::atomic<bool> s_useTimerThread{true};
  // Real time between timer ticks (tests shorten it to drive the timer thread hard).
  static inline std::atomic<int> s_tickIntervalMs{kTickSeconds * 1000};

  explicit Heartbeat(RemoteConnection& connection) : m_connection(connection) {}
  ~Heartbeat();
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

  void Start();
  void Stop();
  // Ends the timer thread for good (the owner calls this before it goes away).
  void Shutdown();
  // One timer tick (runs on the timer thread, or on the caller's in tests).
  void Tick();
  bool Running() const { return m_running; }

 private:
  void TimerLoop();

  std::atomic<int32_t> m_countNextSendTime{0};
  std::atomic<int32_t> m_countNextRecvTime{0};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_warnedNoPing{false};
  std::thread m_timer;  // started on first Start, lives until destruction
  std::mutex m_locker;  // guards the schedule below
  std::condition_variable m_wake;
  bool m_quit = false;
  uint64_t m_generation = 0;  // bumped by Start/Stop so a sleeping timer re-plans
  RemoteConnection& m_connection;
};
