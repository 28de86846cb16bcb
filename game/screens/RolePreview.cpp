/*
 * Shows a live, swaying 3D model inside a UI element. Start builds a separate stage holding the
 * model and a camera that draws one layer into m_target, and a RawImage stretched over this
 * element displays that texture. Update turns the model, and OnDestroy removes the stage, which is
 * not a child of this object and would otherwise outlive it.
 */
#include "game/screens/RolePreview.h"

#include <cmath>

#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/content/ResourceManager.h"

using namespace engine;

namespace {
// Far below the screen's own objects, so no other camera ever has it in view.
constexpr glm::vec3 kStage{0, -500, 0};

// Walks the whole subtree, because the layer is stored on each object separately.
void SetLayer(Transform& t, int layer) {
  t.gameObject()->layer = layer;
  for (int i = 0; i < t.childCount(); ++i) SetLayer(*t.GetChild(i), layer);
}
}  // namespace

void RolePreview::Start() {
  // With no renderer m_model stays empty, so Update returns at once and the element's own picture
  // stays visible.
  if (!RenderSystem::Get().ready()) return;
  GameObject* model = ResourceManager::instance().Instantiate<GameObject>(modelUri);
  if (!model) return;
  m_stage = Ref<GameObject>(GameObject::Create("RolePreviewStage"));
  m_stage->transform().SetPosition(kStage);
  model->transform().SetParent(&m_stage->transform(), false);
  model->transform().SetLocalPosition({0, 0, 0});
  m_model = Ref<GameObject>(model);
  SetLayer(model->transform(), layer);

  GameObject* eye = GameObject::Create("RolePreviewCamera", &m_stage->transform());
  eye->layer = layer;
  eye->transform().SetLocalPosition({0, lookHeight + 0.35f, cameraDistance});
  // The position above is local to the stage but LookAt takes a world point, hence kStage is
  // added. The eye sits 0.35 above that point, so it looks slightly down.
  eye->transform().LookAt(kStage + glm::vec3(0, lookHeight, 0));
  auto* cam = eye->AddComponent<Camera>();
  // A bit mask: layer 8 would give 256, so the camera draws that layer alone.
  cam->cullingMask = 1 << layer;
  cam->clearFlags = CameraClearFlags::SolidColor;
  // Alpha 0 keeps the area around the figure clear, so the UI behind it shows through.
  cam->backgroundColor = {0, 0, 0, 0};
  cam->fieldOfView = fieldOfView;
  cam->depth = -10;
  m_target = std::make_shared<RenderTexture>(textureWidth, textureHeight, 24);
  cam->targetTexture = m_target;

  GameObject* view = GameObject::Create("view", &transform());
  // The view is part of the UI, so it takes this element's layer and not the model's.
  view->layer = gameObject()->layer;
  auto* rt = view->AddComponent<RectTransform>();
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({1, 1});
  // With the anchors at the parent's corners, a zero delta means exactly the parent's size.
  rt->SetSizeDelta({0, 0});
  rt->SetAnchoredPosition({0, 0});
  auto* raw = view->AddComponent<RawImage>();
  raw->texture = m_target;
  // Lets pointer hits go past the picture to whatever lies under it.
  raw->raycastTarget = false;
  if (auto* picture = GetComponent<Image>()) picture->color.a = 0;  // the live figure replaces the drawing
}

void RolePreview::Update() {
  if (!m_model) return;
  // The model may build its parts some frames after it is made: they join the layer as they come.
  SetLayer(m_model->transform(), layer);
  // Unscaled time keeps the sway going while the game's time scale is 0.
  m_time += Time::unscaledDeltaTime;
  // Swings between -swayAngle and +swayAngle degrees, with one full cycle every 2 pi / swaySpeed
  // seconds.
  m_model->transform().SetLocalEulerAngles({0, swayAngle * std::sin(m_time * swaySpeed), 0});
}

void RolePreview::OnDestroy() {
  // The model and the camera are children of the stage and go with it.
  if (m_stage) Destroy(m_stage.Get());
}

HS_REGISTER_COMPONENT(RolePreview, b.Field("modelUri", &RolePreview::modelUri)
                                       .Field("layer", &RolePreview::layer)
                                       .Field("textureWidth", &RolePreview::textureWidth)
                                       .Field("textureHeight", &RolePreview::textureHeight)
                                       .Field("swayAngle", &RolePreview::swayAngle)
                                       .Field("swaySpeed", &RolePreview::swaySpeed));
