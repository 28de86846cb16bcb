#pragma once
// Where the script network bridge plugs into the connection: it sees every message first and
// is told about every request sent.  Unset hooks let the game's own callbacks handle everything.
// Set them once at start-up, before the first connect (they are read from the I/O-free main
// thread and, for onSendData, from the heartbeat's timer thread).
#include <cstdint>
#include <functional>
#include <string>

#include "engine/sproto/SpSchema.h"
#include "engine/sproto/SpStream.h"

struct NetScriptHooks {
  // After each request sent (not for re-sent ones): (session, protocol name).
  static inline std::function<void(int32_t, const std::string&)> onSendData;
  // A request pushed by the server: (unpacked message, protocol tag) -> let the game handle it.
  static inline std::function<bool(const engine::SpStream&, int64_t)> onRequestData;
  // A response: (unpacked message, protocol from the open-session table or null, session).
  static inline std::function<bool(const engine::SpStream&, const engine::SpProtocol*, int32_t)> onResponseData;
  // Calls a script function by its full name ("Main.Send"); used by the sample component.
  static inline std::function<void(const std::string&)> callScript;
};
