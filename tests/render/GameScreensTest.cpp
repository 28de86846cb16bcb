// The game itself in a window: the main screen with its six mode buttons and the menu bar, and a
// match frame with floor, walls, characters and the HUD clock.  Checked by pixels at the places
// the UI and scene say things are: an element counts as drawn when hiding it changes the pixels
// of its own rectangle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "app/FormShot.h"
#include "app/GameSetup.h"
#include "tests/render/GameWindowFixture.h"
#include "app/MatchRun.h"
#include "app/Options.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/platform/WindowPlatform.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screenshot.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "game/backend/GameData.h"
#include "game/content/NamedSprite.h"
#include "game/match/battle/Battle.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/view/CameraFollow.h"
#include "game/screens/RolePreview.h"
#include "game/screens/UiModel.h"
#include "game/screens/UiStack.h"
#include "game/shell/Game.h"
#include "game/startup/StartUp.h"

using namespace engine;

namespace {

constexpr int kW = 1280, kH = 720;

struct ScreenRect {
  int x0, y0, x1, y1;
  int area() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
};

ScreenRect RectOf(GameObject* go) {
  auto* rt = go->GetComponent<RectTransform>();
  glm::vec3 c[4];
  rt->GetWorldCorners(c);
  float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
  float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
  return {std::max(0, int(x0) + 2), std::max(0, int(y0) + 2), std::min(kW, int(x1) - 2), std::min(kH, int(y1) - 2)};
}

// Share of the rectangle's pixels that differ between two frames.
float Changed(const Texture& a, const Texture& b, ScreenRect r) {
  if (r.area() <= 0) return 0;
  int n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) n += a.GetPixel(x, kH - 1 - y) != b.GetPixel(x, kH - 1 - y);
  return float(n) / float(r.area());
}

// How many different colours the rectangle holds: a flat placeholder square has one or two (its
// edge blended), a drawn picture or a label over a plate many.
int Colours(const Texture& shot, ScreenRect r) {
  std::set<std::uint32_t> seen;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) seen.insert(shot.GetPixel(x, kH - 1 - y) >> 8);
  return int(seen.size());
}

// The part of `go`'s rectangle that its list masks leave in view.
ScreenRect VisibleRectOf(GameObject* go) {
  ScreenRect r = RectOf(go);
  for (Transform* t = go->transform().parent(); t; t = t->parent())
    if (t->gameObject()->GetComponent<RectMask2D>()) {
      ScreenRect m = RectOf(t->gameObject());
      r = {std::max(r.x0, m.x0), std::max(r.y0, m.y0), std::min(r.x1, m.x1), std::min(r.y1, m.y1)};
    }
  return r;
}

// Every image that names its sprite in the template found it.
void ExpectNamedSpritesFound(GameObject* root) {
  for (auto* named : root->GetComponentsInChildren<NamedSprite>()) {
    auto* image = named->gameObject()->GetComponent<Image>();
    EXPECT_TRUE(named->applied() && image && image->sprite)
        << named->gameObject()->name << " lacks its sprite \"" << named->spriteName << "\"";
  }
}

class GameScreens : public GameWindowTest {
 protected:
  GameScreens() : GameWindowTest("hs_game_") {}
  std::shared_ptr<Texture> Frame() {
    m_window->PumpEvents();
    Engine::Frame(1.0f / 30);
    auto shot = RenderSystem::Get().ReadScreen();
    if (const char* dir = std::getenv("HS_RENDER_TEST_DUMP"))
      WritePng(*shot, std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                          "_" + std::to_string(++m_frames) + ".png");
    m_window->Present();
    return shot;
  }
  // How much of `go`'s rectangle changes when it is hidden.
  float DrawnShare(GameObject* go) {
    auto with = Frame();
    go->SetActive(false);
    auto without = Frame();
    go->SetActive(true);
    return Changed(*with, *without, RectOf(go));
  }

  void ExpectViewHeld(const char* mode, bool firstPerson);
  int m_frames = 0;
};

// Whether the figure `model` has finished dissolving in (it appears through a dissolve whenever it
// is shown).
bool DissolvedIn(GameObject* model) {
  for (auto* r : model->GetComponentsInChildren<MeshRenderer>())
    for (auto& m : r->sharedMaterials)
      if (m && m->GetFloat("_DisslveAmount", -1) > -1) return false;
  return true;
}

bool ContentInstalled() {
  return std::filesystem::exists(std::string(HS_SHARE_DIR) + "/builtin/Scenes/Main.json");
}

}  // namespace

TEST_F(GameScreens, MainScreenShowsTheSixModeButtonsAndTheMenuBar) {
  if (!ContentInstalled()) GTEST_SKIP() << "the game's content is not installed in " << HS_SHARE_DIR;
  ASSERT_TRUE(StartGame(m_options));
  ASSERT_TRUE(SceneManager::LoadSceneNow(0));
  const char* buttons[] = {"btn_random", "btn_escape", "btn_butcher", "btn_multiplay", "btn_singleton", "btn_hide"};
  auto mainShown = [&] {
    GameObject* login = GameObject::Find("LoginForm");
    GameObject* b = GameObject::Find("btn_random");
    return b && b->activeInHierarchy() && !(login && login->activeInHierarchy());
  };
  ASSERT_TRUE(RunUntil(mainShown, 900)) << "the main screen never came up";
  RunUntil([] { return false; }, 10);  // let tweens settle
  for (const char* name : buttons) {
    SCOPED_TRACE(name);
    GameObject* b = GameObject::Find(name);
    ASSERT_TRUE(b);
    ScreenRect r = RectOf(b);
    EXPECT_GT(r.area(), 2000) << "the button lies on screen";
    EXPECT_GT(DrawnShare(b), 0.5f) << "the button's pixels are drawn";
  }
  // The character beside the mode buttons is its real model, drawn by its own camera (measured
  // once it has dissolved in).
  GameObject* model = GameObject::Find("model");
  auto* preview = model->GetComponent<RolePreview>();
  ASSERT_TRUE(preview && preview->model()) << "the main screen's character is not the real model";
  ASSERT_TRUE(RunUntil([&] { return DissolvedIn(preview->model()); }, 300)) << "the figure never dissolved in";
  auto withFigure = Frame();
  preview->model()->SetActive(false);
  Frame();  // the screen shows the figure's texture of the frame before
  auto withoutFigure = Frame();
  preview->model()->SetActive(true);
  const float figure = Changed(*withFigure, *withoutFigure, RectOf(model));
  EXPECT_GT(figure, 0.04f) << "hiding the model changes its picture";
  EXPECT_LT(figure, 0.9f) << "the model stands on a clear background, not a filled box";
  // The character is part of the main screen's layer: a form opened over it covers it.  Under
  // the sign-in calendar's opaque panel (nothing on it moves), hiding the model changes no
  // pixel of its place.
  ASSERT_TRUE(UiStack::Instance && UiStack::Instance->Push("SignInForm"));
  Frame();
  auto underForm = Frame();
  preview->model()->SetActive(false);
  Frame();
  auto underFormWithout = Frame();
  preview->model()->SetActive(true);
  EXPECT_EQ(Changed(*underForm, *underFormWithout, RectOf(model)), 0.0f) << "the character is drawn over the open form";
  UiStack::Instance->Clear();
  Frame();
  GameObject* menu = GameObject::Find("MenuForm");
  ASSERT_TRUE(menu);
  // The bar: its children (buttons, coins, name) drawn over the top of the screen.
  auto with = Frame();
  menu->SetActive(false);
  auto without = Frame();
  menu->SetActive(true);
  EXPECT_GT(Changed(*with, *without, {0, kH - 80, kW, kH}), 0.2f);
}

// The main screen's character in a second window (a new GL context, as after a context loss on a
// phone): its meshes and textures are made again in the new context and the figure is drawn as in
// the first.  Measured once the figure has dissolved in (it appears through a dissolve whenever
// it is shown; half dissolved it is scattered pixels).
TEST_F(GameScreens, CharacterPreviewIsDrawnAgainInANewContext) {
  if (!ContentInstalled()) GTEST_SKIP() << "the game's content is not installed in " << HS_SHARE_DIR;
  // The share of the character's rectangle its figure covers.
  auto figure = [&](float* share) {
    ASSERT_TRUE(StartGame(m_options));
    ASSERT_TRUE(SceneManager::LoadSceneNow(0));
    ASSERT_TRUE(RunUntil([] {
      GameObject* b = GameObject::Find("btn_random");
      GameObject* login = GameObject::Find("LoginForm");
      return b && b->activeInHierarchy() && !(login && login->activeInHierarchy());
    }, 900));
    GameObject* model = GameObject::Find("model");
    ASSERT_TRUE(model);
    auto* preview = model->GetComponent<RolePreview>();
    ASSERT_TRUE(preview && preview->model());
    ASSERT_TRUE(RunUntil([&] { return DissolvedIn(preview->model()); }, 300)) << "the figure never dissolved in";
    auto with = Frame();
    preview->model()->SetActive(false);
    Frame();
    auto without = Frame();
    preview->model()->SetActive(true);
    *share = Changed(*with, *without, RectOf(model));
  };
  float first = 0, second = 0;
  figure(&first);
  if (HasFatalFailure()) return;
  // A new window and context; the content (meshes, textures) stays loaded in the process.
  TearDownGame();
  m_gameSetUp = false;
  Engine::ResetForTests();
  m_window->Shutdown();
  OpenWindow();
  if (HasFatalFailure()) return;
  figure(&second);
  EXPECT_GT(first, 0.04f);
  EXPECT_GT(second, 0.04f) << "the figure is missing in the new context";
  // The figure turns slowly: its pose differs a little between the two measurements.
  EXPECT_NEAR(second, first, 0.1f) << "the figure changed between contexts";
}

TEST_F(GameScreens, MatchFrameShowsFloorWallsCharactersAndTheClock) {
  if (!ContentInstalled()) GTEST_SKIP() << "the game's content is not installed in " << HS_SHARE_DIR;
  m_options.mode = "escape";
  // A fixed seed: where the hider starts decides the view, and some corners of a furnished
  // house show little more than a shelf.
  m_options.seed = 7;
  m_options.seedGiven = true;
  ASSERT_TRUE(StartGame(m_options));
  StartUp::InitContent();
  ASSERT_TRUE(SceneManager::LoadSceneNow(1));
  RunUntil([] { return false; }, 90);
  Camera* cam = Camera::main();
  ASSERT_TRUE(cam);
  // The 3D view alone (the main camera into a target), with and without groups of renderers.
  auto target = std::make_shared<RenderTexture>(kW, kH, 24);
  auto view = [&] {
    cam->targetTexture = target;
    cam->Render();
    cam->targetTexture = nullptr;
    return target->ReadPixels(0, 0, kW, kH);
  };
  auto share = [&](const std::vector<Renderer*>& group) {
    auto with = view();
    for (auto* r : group) r->SetEnabled(false);
    auto without = view();
    for (auto* r : group) r->SetEnabled(true);
    return Changed(*with, *without, {0, 0, kW, kH});
  };
  std::vector<Renderer*> floor, walls, characters;
  for (Renderer* r : Renderer::All()) {
    // Parts of a model hang under its node ("floor", "walls"): the nearest such name counts.
    for (Transform* t = &r->transform(); t; t = t->parent()) {
      const std::string& n = t->gameObject()->name;
      if (n == "floor") floor.push_back(r);
      if (n.rfind("wall", 0) == 0) walls.push_back(r);
      if (n == "floor" || n.rfind("wall", 0) == 0) break;
    }
    for (Transform* t = &r->transform(); t; t = t->parent())
      if (t->gameObject()->GetComponent("PlayerBase")) {
        characters.push_back(r);
        break;
      }
  }
  ASSERT_FALSE(floor.empty());
  ASSERT_FALSE(walls.empty());
  ASSERT_FALSE(characters.empty());
  EXPECT_GT(share(floor), 0.1f) << "the floor fills a good part of the view";
  EXPECT_GT(share(walls), 0.02f) << "walls are in view";
  EXPECT_GT(share(characters), 0.001f) << "at least one character is in view";
  // The HUD clock: a "m:ss" text whose pixels vanish when it is hidden.
  Text* clock = nullptr;
  std::regex pattern(R"(\d+:\d\d)");
  for (Text* t : GameObject::Find("Canvas")->GetComponentsInChildren<Text>())
    if (std::regex_match(t->text, pattern)) clock = t;
  ASSERT_TRUE(clock) << "no clock text on the HUD";
  EXPECT_GT(DrawnShare(clock->gameObject()), 0.05f) << "the clock's glyphs are drawn";
  // No HUD button is a blank square: each shows a drawn icon or a label over its plate.
  GameObject* hud = GameObject::Find("BattleForm");
  ASSERT_TRUE(hud);
  ExpectNamedSpritesFound(hud);
  auto hudShot = Frame();
  int buttons = 0;
  for (auto* b : hud->GetComponentsInChildren<Button>()) {
    ScreenRect r = RectOf(b->gameObject());
    if (!b->gameObject()->activeInHierarchy() || r.area() < 400) continue;
    ++buttons;
    EXPECT_GT(Colours(*hudShot, r), 12) << b->gameObject()->name << " is blank";
  }
  EXPECT_GE(buttons, 4) << "the hider's jump, camera, home and emoji buttons are on screen";
  const RenderStats& stats = RenderSystem::Get().lastFrameStats();
  RecordProperty("draw_calls", stats.drawCalls);
  RecordProperty("ui_draw_calls", stats.uiDrawCalls);
  EXPECT_LE(stats.drawCalls, 150);

  // The settlement over the match: its stars, result picture and buttons are drawn.
  ASSERT_TRUE(UiStack::Instance && UiStack::Instance->Push("SettleForm"));
  RunUntil([] { return false; }, 15);
  GameObject* settle = GameObject::Find("SettleForm");
  ASSERT_TRUE(settle);
  ExpectNamedSpritesFound(settle);
  auto settleShot = Frame();
  for (const char* name : {"xing0", "xing4", "btn_return", "btn_double", "btn_next"}) {
    GameObject* go = nullptr;
    for (auto* t : settle->GetComponentsInChildren<RectTransform>())
      if (t->gameObject()->name == name) go = t->gameObject();
    ASSERT_TRUE(go) << name;
    EXPECT_GT(Colours(*settleShot, RectOf(go)), 12) << name << " is drawn as a picture";
  }
}

TEST_F(GameScreens, TilesFormsAndTheirPicturesAreDrawnNotFlatSquares) {
  if (!ContentInstalled()) GTEST_SKIP() << "the game's content is not installed in " << HS_SHARE_DIR;
  ASSERT_TRUE(StartGame(m_options));
  ASSERT_TRUE(SceneManager::LoadSceneNow(0));
  auto ready = [&] {
    GameObject* login = GameObject::Find("LoginForm");
    const GameData& gd = GameData::Instance();
    return GameObject::Find("btn_random") && !(login && login->activeInHierarchy()) && gd.signData && gd.turntableData;
  };
  ASSERT_TRUE(RunUntil(ready, 900)) << "the main screen never came up";
  RunUntil([] { return false; }, 10);
  ExpectNamedSpritesFound(GameObject::Find("MainCanvas"));
  auto shot = Frame();
  for (const char* name : {"btn_sign", "btn_task", "btn_choujiang", "btn_prop", "btn_duanwei", "btn_award", "btn_gold",
                           "btn_role", "model", "btn_yiwen", "btn_shezhi"}) {
    GameObject* go = GameObject::Find(name);
    ASSERT_TRUE(go) << name;
    EXPECT_GT(Colours(*shot, RectOf(go)), 12) << name << " is drawn as a picture";
  }
  for (const char* form : {"SignInForm", "GiftForm", "TaskForm", "DanForm", "RoleForm", "MessageForm", "SettingForm",
                           "PropForm", "PopupForm"}) {
    SCOPED_TRACE(form);
    ASSERT_TRUE(UiStack::Instance->Push(form));
    RunUntil([] { return false; }, 15);
    GameObject* top = GameObject::Find(form);
    ASSERT_TRUE(top);
    ExpectNamedSpritesFound(top);
    auto formShot = Frame();
    for (auto* b : top->GetComponentsInChildren<Button>()) {
      ScreenRect r = VisibleRectOf(b->gameObject());
      if (!b->gameObject()->activeInHierarchy() || r.area() < 400) continue;
      auto* image = b->gameObject()->GetComponent<Image>();
      if (image && image->color.a < 0.05f) continue;  // a see-through hit area over a text link
      EXPECT_GT(Colours(*formShot, r), 12) << b->gameObject()->name << " is blank";
    }
    UiStack::Instance->Clear();
    RunUntil([] { return false; }, 3);
  }
}

// --form NAME: the form comes up over the main screen by itself, on top of the stack and drawn;
// a name that is no form is refused, naming the forms there are.
TEST_F(GameScreens, FormOptionOpensTheNamedFormOverTheMainScreen) {
  if (!ContentInstalled()) GTEST_SKIP() << "the game's content is not installed in " << HS_SHARE_DIR;
  ASSERT_TRUE(StartGame(m_options));
  EXPECT_EQ(FormProblem("TaskForm"), "");
  const std::string refused = FormProblem("NoSuchForm");
  EXPECT_NE(refused.find("\"NoSuchForm\""), std::string::npos) << refused;
  EXPECT_NE(refused.find("SignInForm"), std::string::npos) << "the message lists the forms: " << refused;
  EXPECT_NE(FormProblem("Main"), "") << "a scene is no form";
  EXPECT_NE(FormProblem(""), "");
  OpenFormOnMainScreen("TaskForm");
  ASSERT_TRUE(SceneManager::LoadSceneNow(0));
  auto formUp = [] {
    GameObject* f = GameObject::Find("TaskForm");
    return f && f->activeInHierarchy();
  };
  ASSERT_TRUE(RunUntil(formUp, 900)) << "the form never opened";
  RunUntil([] { return false; }, 15);
  ASSERT_TRUE(UiStack::Instance);
  EXPECT_EQ(UiStack::Instance->count(), 1) << "opened once";
  GameObject* form = GameObject::Find("TaskForm");
  EXPECT_EQ(UiStack::Instance->top()->gameObject(), form) << "on top of the stack";
  EXPECT_TRUE(GameObject::Find("btn_random")->activeInHierarchy()) << "over the main screen";
  EXPECT_GT(DrawnShare(form), 0.3f) << "the form is drawn over the screen";
}

// --view first|third: whatever side the match gives the player, the camera stays on the
// player's own character at the distance of that view.  Each mode is asked for the view its
// player side does not play in.
void GameScreens::ExpectViewHeld(const char* mode, bool firstPerson) {
  m_options.seed = 7;
  m_options.seedGiven = true;
  m_options.mode = mode;
  ASSERT_TRUE(StartGame(m_options));
  StartUp::InitContent();
  int hook = KeepMatchView(firstPerson);
  ASSERT_TRUE(SceneManager::LoadSceneNow(1));
  RunUntil([] { return false; }, 180);  // 6 s: the match sets its own views as it starts
  FrameHooks::Remove(hook);
  Battle* b = Battle::Instance.Get();
  CameraFollow* cf = CameraFollow::Instance.Get();
  ASSERT_TRUE(b && cf && b->mPlayer);
  EXPECT_EQ(cf->target.Get(), b->mPlayer.Get());
  EXPECT_EQ(cf->Is1st, firstPerson);
  Camera* cam = Camera::main();
  ASSERT_TRUE(cam);
  const float away = glm::distance(cam->transform().position(), b->mPlayer->transform().position());
  if (firstPerson) EXPECT_LT(away, 1.5f) << "the camera is at the character's head";
  else EXPECT_GT(away, 2.0f) << "the camera stands back from the character";
}

TEST_F(GameScreens, ViewOptionPutsAHiderInFirstPerson) {
  if (!ContentInstalled()) GTEST_SKIP() << "the game's content is not installed in " << HS_SHARE_DIR;
  ExpectViewHeld("escape", true);
}

TEST_F(GameScreens, ViewOptionPutsAHunterInThirdPerson) {
  if (!ContentInstalled()) GTEST_SKIP() << "the game's content is not installed in " << HS_SHARE_DIR;
  ExpectViewHeld("butcher", false);
}
