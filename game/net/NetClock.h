#pragma once
// The connection's wall clock in 100 ns ticks.  Tests install their own source to run the
// heartbeat's 40 s rule in a moment.
#include <atomic>
#include <cstdint>

class NetClock {
 public:
  using Source = int64_t (*)();
  static constexpr int64_t kTicksPerSecond = 10'000'000;

  static int64_t Now() {
    Source s = s_source.load(std::memory_order_acquire);
    return s ? s() : SystemNow();
  }
  // nullptr restores the system clock.
  static void SetSource(Source source) { s_source.store(source, std::memory_order_release); }
  static int64_t SystemNow();

 private:
  static inline std::atomic<Source> s_source{nullptr};
};
