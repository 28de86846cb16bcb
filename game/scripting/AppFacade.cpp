/*
 * Holds the single facade and drives the scripting life cycle through LuaManager, LuaLooper and
 * NetworkManager. StartUp comes first, the update calls pass to the looper each frame, and Close
 * ends the looper before the interpreter.
 */
#include "game/scripting/AppFacade.h"

#include "engine/script/ScriptLoader.h"
#include "game/scripting/LuaLooper.h"
#include "game/scripting/LuaManager.h"
#include "game/scripting/ManagerName.h"
#include "game/scripting/NetworkManager.h"

AppFacade* AppFacade::Instance() {
  if (!s_instance) s_instance = new AppFacade();
  return s_instance;
}

void AppFacade::StartUp(std::function<void()> okCb) {
  m_isStartUp = true;
  engine::ScriptLoader::Init();
  NetworkManager* network = NetworkManager::GetInstance();
  // The deleter does nothing because the singleton is not the facade's to free. The test keeps a
  // second StartUp from adding it again.
  if (!GetManager<NetworkManager>(ManagerName::Network))
    AddManager(ManagerName::Network, std::shared_ptr<NetworkManager>(network, [](NetworkManager*) {}));
  // The network's OnInit and then okCb wait for the script manager's start callback.
  LuaManager::GetInstance()->InitStart([network, okCb] {
    network->OnInit();
    if (okCb) okCb();
  });
}

void AppFacade::UpdateEx() { LuaLooper::GetInstance()->UpdateEx(); }
void AppFacade::LateUpdateEx() { LuaLooper::GetInstance()->LateUpdateEx(); }
void AppFacade::FixedUpdateEx() { LuaLooper::GetInstance()->FixedUpdateEx(); }

void AppFacade::Close() {
  LuaLooper::GetInstance()->Destroy();
  // Asking Exists first avoids creating a manager just to close it.
  if (LuaManager::Exists()) LuaManager::GetInstance()->Close();
}

void AppFacade::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
}
