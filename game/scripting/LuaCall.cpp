/*
 * Hands the call to the LuaManager singleton and returns its results unchanged.
 */
#include "game/scripting/LuaCall.h"

#include "game/scripting/LuaManager.h"

std::optional<engine::ScriptList> LuaCall::CallFunc(const std::string& funcName, const engine::ScriptList& args) {
  return LuaManager::instance()->CallFunction(funcName, args);
}
