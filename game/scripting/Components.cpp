// Registration of the scripting bridge's components with the field registry.
#include "engine/core/Registry.h"
#include "game/scripting/Base.h"
#include "game/scripting/LuaClient.h"
#include "game/scripting/ScriptBridgeStarter.h"

HS_REGISTER_COMPONENT(Base);
HS_REGISTER_COMPONENT(LuaClient);
HS_REGISTER_COMPONENT(ScriptBridgeStarter, b.Field("startScripts", &ScriptBridgeStarter::startScripts));
