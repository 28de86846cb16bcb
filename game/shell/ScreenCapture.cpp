/*
 * Renders the cameras found by Init into one off-screen target and reads the result back as a
 * texture. Init must run first, since with an empty list nothing is drawn into the target.
 */
#include "game/shell/ScreenCapture.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "game/shell/GameLogger.h"

void ScreenCapture::Init() {
  s_camList.clear();
  for (const std::string& name : s_camNameList) {
    engine::GameObject* go = engine::GameObject::Find(name);
    engine::Camera* cam = go ? go->GetComponent<engine::Camera>() : nullptr;
    if (!cam) {
      GameLogger::LogError("Camera does not exist, name: " + name);
      continue;
    }
    s_camList.emplace_back(cam);
  }
}

std::shared_ptr<engine::Texture> ScreenCapture::StartScreenCapture() {
  auto& rs = engine::RenderSystem::Get();
  if (!rs.ready()) {
    GameLogger::LogError("ScreenCapture: no renderer is running");
    return nullptr;
  }
  const int w = rs.screenWidth(), h = rs.screenHeight();
  auto target = std::make_shared<engine::RenderTexture>(w, h, 24);
  if (!target->Create()) {
    GameLogger::LogError("ScreenCapture: cannot create a render target");
    return nullptr;
  }
  for (auto& ref : s_camList) {
    engine::Camera* cam = ref.Get();
    // A camera that is gone is passed over, and the others still render.
    if (!cam) continue;
    // Kept so that the camera goes back to drawing wherever it drew before.
    auto previous = cam->targetTexture;
    cam->targetTexture = target;
    cam->Render();
    cam->targetTexture = previous;  // detach again
  }
  // The pixels must be read before the target is released. A failed read gives null, which is
  // passed on to the caller.
  auto image = target->ReadPixels(0, 0, w, h, true);
  target->Release();
  if (image) image->Apply();
  return image;
}
