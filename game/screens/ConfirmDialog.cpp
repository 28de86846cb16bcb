/*
 * Builds a modal yes/no question in code, freezes game time while it is up, and routes the Escape
 * key through it. Open creates the dialog and saves the time scale; a button or Escape ends in
 * Answer, which restores the scale and runs the callback on yes. One global reference marks the
 * open dialog, and Open, Answer, OnDestroy and the key hook all consult it.
 */
#include "game/screens/ConfirmDialog.h"

#include <glm/glm.hpp>

#include "engine/core/Application.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "game/content/LanguageMgr.h"

using namespace engine;

HS_REGISTER_COMPONENT(ConfirmDialog);

namespace {
Ref<ConfirmDialog> g_current;
// Zero means no hook is installed yet; TakeBackKey tests this.
int g_backHook = 0;

// Simplified Chinese, traditional Chinese, English.
std::string Localised(const char* zh, const char* tw, const char* en) {
  switch (LanguageMgr::instance().language) {
    case LanguageType::ZH_TW: return tw;
    case LanguageType::English: return en;
    default: return zh;
  }
}

RectTransform* RectOf(GameObject* go) {
  auto* rt = go->GetComponent<RectTransform>();
  return rt ? rt : go->AddComponent<RectTransform>();
}

// Both anchors sit at the parent's centre, so `at` is an offset from there and `size` is the full
// size in canvas units.
GameObject* Child(GameObject* parent, const char* name, glm::vec2 size, glm::vec2 at) {
  GameObject* go = GameObject::Create(name, &parent->transform());
  RectTransform* rt = RectOf(go);
  rt->SetAnchorMin({0.5f, 0.5f});
  rt->SetAnchorMax({0.5f, 0.5f});
  rt->SetSizeDelta(size);
  rt->SetAnchoredPosition(at);
  return go;
}

Text* Label(GameObject* parent, const std::string& text, int size) {
  GameObject* go = GameObject::Create("Text", &parent->transform());
  RectOf(go)->Stretch();
  auto* t = go->AddComponent<Text>();
  t->SetText(text);
  t->fontSize = size;
  t->alignment = TextAnchor::MiddleCenter;
  // The label covers its whole parent, so as a raycast target it would take the touches meant for
  // the button under it.
  t->raycastTarget = false;
  return t;
}

Button* MakeButton(GameObject* parent, const char* name, const std::string& caption, glm::vec2 at, glm::vec4 colour) {
  GameObject* go = Child(parent, name, {300, 110}, at);
  go->AddComponent<Image>()->SetColor(colour);
  Label(go, caption, 44);
  return go->AddComponent<Button>();
}

// One press does one thing, in this order: answer no to an open dialog, offer the press to the
// back handler, and only if that returns false ask about quitting.
void OnBackKey() {
  if (!Input::GetKeyDown(KeyCode::Escape)) return;
  if (ConfirmDialog* open = ConfirmDialog::Current()) {
    open->Answer(false);  // back closes the question
    return;
  }
  if (ConfirmDialog::RunBackHandler()) return;
  ConfirmDialog::Open(ConfirmDialog::QuitQuestion(), [] { Application::Quit(); });
}
}  // namespace

std::string ConfirmDialog::QuitQuestion() { return Localised("确定退出游戏吗？", "確定退出遊戲嗎？", "Quit the game?"); }
std::string ConfirmDialog::LeaveMatchQuestion() {
  return Localised("确定离开本局吗？", "確定離開本局嗎？", "Leave the match?");
}

ConfirmDialog* ConfirmDialog::Current() { return g_current.Get(); }

ConfirmDialog* ConfirmDialog::Open(const std::string& question, std::function<void()> onYes) {
  // The old dialog must be answered before the time scale is read below. With a scale of 1, it
  // restores 1 and the new dialog saves 1; otherwise the new one would save 0 and leave the game
  // frozen after its answer.
  if (ConfirmDialog* old = Current()) old->Answer(false);
  GameObject* root = GameObject::Create("ConfirmDialog");
  RectOf(root);
  auto* canvas = root->AddComponent<Canvas>();
  canvas->scaleWithScreenSize = true;
  canvas->referenceResolution = {1920, 1080};
  canvas->matchWidthOrHeight = 1;  // the panel sits in the middle: keep it the same size on wide screens
  canvas->sortingOrder = 30000;    // above every form and the match HUD
  auto* dialog = root->AddComponent<ConfirmDialog>();
  dialog->m_onYes = std::move(onYes);
  dialog->m_timeScale = Time::timeScale;
  Time::timeScale = 0;
  dialog->Build(question);
  g_current = dialog;
  return dialog;
}

void ConfirmDialog::Build(const std::string& question) {
  GameObject* root = gameObject();
  // The dim covers the whole screen and takes every touch meant for what lies under it.
  GameObject* dim = GameObject::Create("dim", &root->transform());
  RectOf(dim)->Stretch();
  dim->AddComponent<Image>()->SetColor({0, 0, 0, 0.6f});
  GameObject* panel = Child(root, "panel", {900, 460}, {0, 0});
  panel->AddComponent<Image>()->SetColor({0.16f, 0.18f, 0.24f, 0.96f});
  GameObject* q = Child(panel, "question", {820, 200}, {0, 90});
  txt_question = Label(q, question, 52);
  // Buttons 300 wide at x -180 and 180 leave a gap of 60 between them.
  btn_yes = MakeButton(panel, "btn_yes", Localised("确定", "確定", "OK"), {-180, -130}, {0.85f, 0.45f, 0.2f, 1});
  btn_no = MakeButton(panel, "btn_no", Localised("取消", "取消", "Cancel"), {180, -130}, {0.35f, 0.4f, 0.5f, 1});
  // The listeners capture a Ref and test it, so a click that finds it empty does nothing.
  Ref<ConfirmDialog> self(this);
  btn_yes->onClick.AddListener([self] {
    if (self) self->Answer(true);
  });
  btn_no->onClick.AddListener([self] {
    if (self) self->Answer(false);
  });
}

void ConfirmDialog::Answer(bool yes) {
  // Moved into a local so the callback no longer depends on this object, which is destroyed before
  // it runs.
  std::function<void()> then = yes ? std::move(m_onYes) : nullptr;
  m_onYes = nullptr;
  // Cleared before Destroy, so OnDestroy sees another or no current dialog and leaves the time
  // scale alone.
  if (g_current.Get() == this) g_current.Reset();
  Time::timeScale = m_timeScale;
  Destroy(gameObject());
  // Runs last, so a callback that opens another dialog finds no current one and saves the restored
  // time scale, not 0.
  if (then) then();
}

void ConfirmDialog::OnDestroy() {
  // Gone with its scene while open: play goes on under the next one.
  if (g_current.Get() == this) {
    g_current.Reset();
    Time::timeScale = m_timeScale;
  }
}

void ConfirmDialog::TakeBackKey() {
  g_escapeQuits = false;
  // Repeated calls keep the single hook; a second one would handle the same press twice.
  if (!g_backHook) g_backHook = FrameHooks::Add(FramePhase::PreUpdate, [] { OnBackKey(); });
}
