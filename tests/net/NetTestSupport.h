#pragma once
// Pieces the connection suites share: a clock the test moves by hand, and a listener that
// records every state notification.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Value.h"
#include "game/net/INetStateListener.h"
#include "game/net/NetState.h"

namespace nettest {

inline std::atomic<int64_t> g_now{0};
inline int64_t FakeNow() { return g_now.load(); }

struct Recorder : INetStateListener {
  std::vector<NetState> states;
  std::vector<std::string> params;
  void OnNetStateChanged(NetState state, const engine::Value& param) override {
    states.push_back(state);
    params.push_back(param.AsString());
  }
  bool Saw(NetState s) const { return std::find(states.begin(), states.end(), s) != states.end(); }
};

}  // namespace nettest
