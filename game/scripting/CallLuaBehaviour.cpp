/*
 * Makes a single script call from the component's fields and drops its results.
 */
#include "game/scripting/CallLuaBehaviour.h"

#include "engine/core/Registry.h"
#include "game/scripting/LuaCall.h"

void CallLuaBehaviour::Start() {
  engine::ScriptList args{engine::ScriptValue(static_cast<engine::Object*>(gameObject()))};
  if (!pamamList.empty()) {
    engine::ScriptList list;
    for (auto& p : pamamList) list.emplace_back(p);
    // The strings travel as one list, so the function receives (object, list), or just (object)
    // when there are none.
    args.emplace_back(std::move(list));
  }
  LuaCall::CallFunc(luaFunName, args);
}

HS_REGISTER_COMPONENT(CallLuaBehaviour, b.Field("luaFunName", &CallLuaBehaviour::luaFunName)
                                            .Field("pamamList", &CallLuaBehaviour::pamamList));
