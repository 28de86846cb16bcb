#pragma once
// Pumps the interpreter's per-frame, late and physics-step updates once the scripts have
// loaded.  A script error in an update is reported with the script's message and traceback;
// the frame goes on.
#include "engine/script/LuaState.h"

class LuaLooper {
 public:
  static LuaLooper* GetInstance();

  void OnInit(engine::LuaState* state) { luaState = state; }
  void UpdateEx();
  void LateUpdateEx();
  void FixedUpdateEx();
  void Destroy() { luaState = nullptr; }

  engine::LuaState* luaState = nullptr;

 private:
  void Report(const char* phase, const std::string& error);
};
