#pragma once
// Stepwise routines: C++20 coroutines resumed by the frame loop.
//
//   Routine Blink(Component* self) {
//     co_await WaitForSeconds{0.5f};   // scaled time (frozen while the time scale is 0)
//     co_await WaitForSecondsRealtime{1};
//     co_await NextFrame{};
//     co_await WaitForEndOfFrame{};
//     co_await WaitUntil{[&] { return ready; }};
//     co_await OtherRoutine();         // runs it to completion first
//   }
#include <coroutine>
#include <functional>
#include <memory>

namespace engine {

class Component;

struct WaitForSeconds { float seconds; };
struct WaitForSecondsRealtime { float seconds; };
struct NextFrame {};
struct WaitForEndOfFrame {};
struct WaitUntil { std::function<bool()> condition; };

enum class WaitKind { None, Scaled, Realtime, NextFrame, EndOfFrame, Until, Child };

struct RoutineState;

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;  // set when the scheduler adopts the routine
    // the wait requested at the last suspension
    WaitKind kind = WaitKind::None;
    float amount = 0;
    std::function<bool()> until;
    std::coroutine_handle<promise_type> child;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    template <class W>
    auto await_transform(W w);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : m_handle(h) {}
  Routine(Routine&& o) noexcept : m_handle(o.m_handle) { o.m_handle = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (m_handle) m_handle.destroy();
      m_handle = o.m_handle;
      o.m_handle = {};
    }
    return *this;
  }
  ~Routine() {
    if (m_handle) m_handle.destroy();
  }
  Handle Release() {
    Handle h = m_handle;
    m_handle = {};
    return h;
  }
  bool valid() const { return bool(m_handle); }

 private:
  Handle m_handle;
};

struct RoutineAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  void await_resume() const noexcept {}
};

template <class W>
auto Routine::promise_type::await_transform(W w) {
  if constexpr (std::is_same_v<W, WaitForSeconds>) {
    kind = WaitKind::Scaled;
    amount = w.seconds;
  } else if constexpr (std::is_same_v<W, WaitForSecondsRealtime>) {
    kind = WaitKind::Realtime;
    amount = w.seconds;
  } else if constexpr (std::is_same_v<W, NextFrame>) {
    kind = WaitKind::NextFrame;
  } else if constexpr (std::is_same_v<W, WaitForEndOfFrame>) {
    kind = WaitKind::EndOfFrame;
  } else if constexpr (std::is_same_v<W, WaitUntil>) {
    kind = WaitKind::Until;
    until = std::move(w.condition);
  } else if constexpr (std::is_same_v<W, Routine>) {
    kind = WaitKind::Child;
    child = w.Release();
  } else {
    static_assert(sizeof(W) == 0, "not something a routine can wait for");
  }
  return RoutineAwaiter{};
}

// Identifies a started routine; StopCoroutine with it.  0 is "none".
using RoutineHandle = long long;

}  // namespace engine
