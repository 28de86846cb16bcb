/*
 * Turns connection states and RPC operations into fixed names, and reads the system clock in the
 * ticks that NetClock uses. A number outside the enum, which a cast can produce, gives "Unknown".
 */
#include "game/net/NetState.h"

#include <chrono>

#include "game/net/NetClock.h"
#include "game/net/SpRpcResult.h"

const char* NetStateName(NetState state) {
  switch (state) {
    case NetState::ConnectStart: return "ConnectStart";
    case NetState::ConnectSuccess: return "ConnectSuccess";
    case NetState::ConnectFail: return "ConnectFail";
    case NetState::Disconnect: return "Disconnect";
    case NetState::ResendStart: return "ResendStart";
    case NetState::ResendSuccess: return "ResendSuccess";
    case NetState::ResendFail: return "ResendFail";
    case NetState::Error: return "Error";
  }
  return "Unknown";
}

const char* SpRpcOpName(SpRpcOp op) {
  switch (op) {
    case SpRpcOp::Request: return "Request";
    case SpRpcOp::Response: return "Response";
    case SpRpcOp::Unknown: return "Unknown";
  }
  return "Unknown";
}

int64_t NetClock::SystemNow() {
  using namespace std::chrono;
  // Whole ticks of 1/10,000,000 s: 1.5 s after the clock's epoch is 15,000,000.
  return duration_cast<duration<int64_t, std::ratio<1, kTicksPerSecond>>>(system_clock::now().time_since_epoch())
      .count();
}
