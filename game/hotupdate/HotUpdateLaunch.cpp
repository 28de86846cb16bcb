#include "game/hotupdate/HotUpdateLaunch.h"

#include <exception>

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "game/hotupdate/HotUpdatePanel.h"
#include "game/hotupdate/HotUpdater.h"
#include "game/hotupdate/PackInstaller.h"
#include "game/hotupdate/PanelMgr.h"
#include "game/hotupdate/VersionMgr.h"
#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

void HotUpdateLaunch::Run(std::function<void()> startUp) {
  // An install cut short by a crash is put back first, whether or not an update runs now: the
  // game never starts on half-moved content.
  PackInstaller::RecoverStaging(engine::Resources::UpdateRoot());
  if (!HotUpdater::IsConfigured()) {
    startUp();
    return;
  }
  try {
    VersionMgr::instance().Init();
  } catch (const std::exception& e) {
    // A broken package cannot be updated in place; the game still starts.
    GameLogger::LogError(std::string("hot update skipped: ") + e.what());
    startUp();
    return;
  }

  engine::Ref<engine::GameObject> ownCanvas;
  engine::Transform* parent = nullptr;
  if (engine::GameObject::Find("Canvas") && engine::GameObject::Find("WindowPanel") && PanelMgr::instance().Init()) {
    parent = &GlobalObjs::s_windowPanel->transform();
  } else {
    engine::GameObject* canvas = engine::GameObject::Create("HotUpdateCanvas");
    auto* c = canvas->AddComponent<engine::Canvas>();
    c->sortingOrder = 1000;
    ownCanvas = canvas;
    parent = &canvas->transform();
  }
  HotUpdatePanel* panel = PanelMgr::instance().ShowPanel<HotUpdatePanel>(HotUpdatePanel::kPanelId, parent);
  if (!panel) {
    GameLogger::LogError("hot update skipped: panel 1 is not the update panel");
    if (ownCanvas) engine::Destroy(ownCanvas.Get());
    startUp();
    return;
  }
  panel->m_cb = [ownCanvas, startUp = std::move(startUp), done = false]() mutable {
    if (done) return;
    done = true;
    if (ownCanvas) engine::Destroy(ownCanvas.Get());
    startUp();
  };
}
