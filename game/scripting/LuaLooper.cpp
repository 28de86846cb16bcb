/*
 * Runs the interpreter's three update phases and logs their script errors. OnInit must supply the
 * state first; before that, and after Destroy, the updates do nothing.
 */
#include "game/scripting/LuaLooper.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"

LuaLooper* LuaLooper::GetInstance() {
  static LuaLooper s_looper;
  return &s_looper;
}

void LuaLooper::Report(const char* phase, const std::string& error) {
  // For "x\nstack traceback: ..." the message is "x" and the trace starts after the newline;
  // without the marker the whole text is the message.
  size_t tb = error.find("\nstack traceback:");
  std::string message = tb == std::string::npos ? error : error.substr(0, tb);
  std::string trace = tb == std::string::npos ? std::string() : error.substr(tb + 1);
  engine::Log::Exception(std::string("LuaException: ") + phase + ": " + message, trace);
}

void LuaLooper::UpdateEx() {
  if (!luaState) return;
  std::string error;
  if (!luaState->Update(engine::Time::deltaTime, engine::Time::unscaledDeltaTime, &error)) {
    Report("Update", error);
    return;
  }
  // Reached only when the update succeeded.
  luaState->CollectReleased();
}

void LuaLooper::LateUpdateEx() {
  if (!luaState) return;
  std::string error;
  if (!luaState->LateUpdate(&error)) Report("LateUpdate", error);
}

void LuaLooper::FixedUpdateEx() {
  if (!luaState) return;
  std::string error;
  if (!luaState->FixedUpdate(engine::Time::fixedDeltaTime, &error)) Report("FixedUpdate", error);
}
