#pragma once
// Calls a script function by its dotted name from game code.
#include <optional>
#include <string>

#include "engine/script/ScriptValue.h"

class LuaCall {
 public:
  // Creates the interpreter (libraries and bindings, no scripts) when nothing has yet.
  static std::optional<engine::ScriptList> CallFunc(const std::string& funcName, const engine::ScriptList& args = {});
};
