#pragma once
// Receives every state change of the connection, one per frame, in order.
#include "engine/core/Value.h"
#include "game/net/NetState.h"

class INetStateListener {
 public:
  virtual ~INetStateListener() = default;
  // `param` is nil, or the error text for an `Error` raised by a receive.
  virtual void OnNetStateChanged(NetState state, const engine::Value& param) = 0;
};
