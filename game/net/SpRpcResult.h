#pragma once
// One decoded message from the server: a request it pushed, or a response to one of ours.
#include <cstdint>
#include <optional>

#include "engine/sproto/SpObject.h"
#include "engine/sproto/SpSchema.h"

enum class SpRpcOp : int { Request = 0, Response = 1, Unknown = 2 };

const char* SpRpcOpName(SpRpcOp op);

struct SpRpcResult {
  int32_t Session = 0;
  const engine::SpProtocol* Protocol = nullptr;  // none when the message names no known protocol
  SpRpcOp Op = SpRpcOp::Unknown;
  std::optional<engine::SpObject> Arg;  // none when the message has no body type
  bool bProcess = false;  // scripts have already handled it
};
