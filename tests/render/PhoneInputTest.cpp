// The window as a phone uses it: several fingers at once on the match HUD (the joystick thumb,
// the view thumb and a tap on strike, all acting in the same frames), fingers that leave the
// window, touches cancelled by the system, finger ids reused; and the life cycle (background:
// no frames, sound paused, preferences written; foreground: the game goes on without a jump).
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/GameSetup.h"
#include "tests/render/GameWindowFixture.h"
#include "app/Options.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/NullMixer.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/WindowPlatform.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "game/match/hud/BattleForm.h"
#include "game/match/view/CameraFollow.h"
#include "game/match/view/JoystickController.h"
#include "game/startup/StartUp.h"

using namespace engine;

namespace {

constexpr int kW = GameWindowTest::kW, kH = GameWindowTest::kH;

// A finger event at a place given in window fractions, top-left origin (as SDL reports them).
void PushFinger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  e.tfinger.pressure = 1;
  SDL_PushEvent(&e);
}

void PushAppEvent(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
}

JoystickController* Joystick() {
  GameObject* canvas = GameObject::Find("Canvas");
  return canvas ? canvas->GetComponentInChildren<JoystickController>(true) : nullptr;
}

class PhoneWindow : public GameWindowTest {
 protected:
  PhoneWindow() : GameWindowTest("hs_phone_") {}
  void TearDown() override {
    Application::SetPaused(false);
    GameWindowTest::TearDown();
  }
  void Frame() { Step(); }
  // The middle of a control, in window fractions with a top-left origin.
  static glm::vec2 CentreOf(GameObject* go) {
    glm::vec3 c[4];
    go->GetComponent<RectTransform>()->GetWorldCorners(c);
    glm::vec2 mid = (glm::vec2(c[0]) + glm::vec2(c[2])) * 0.5f;
    return {mid.x / kW, 1.0f - mid.y / kH};
  }
  // Into a butcher match (the local player hunts) until the strike button can be pressed.
  void StartHunting() {
    m_options.mode = "butcher";
    ASSERT_TRUE(StartGame(m_options));
    StartUp::InitContent();
    ASSERT_TRUE(SceneManager::LoadSceneNow(1));
    ASSERT_TRUE(RunUntil(
        [] {
          BattleForm* f = BattleForm::Instance.Get();
          return f && f->btn_attack && f->btn_attack->gameObject()->activeInHierarchy() && f->btn_attack->interactable &&
                 Joystick() && CameraFollow::Instance;
        },
        2400))
        << "the strike button never became pressable";
    m_strikes = 0;
    BattleForm::Instance->btn_attack->onClick.AddListener([this] { ++m_strikes; });
  }
  int m_strikes = 0;
};

bool ContentInstalled() { return std::filesystem::exists(std::string(HS_SHARE_DIR) + "/builtin/Scenes/Main.json"); }

}  // namespace

TEST_F(PhoneWindow, ThreeFingersMoveTurnAndStrikeInTheSameFrames) {
  if (!ContentInstalled()) GTEST_SKIP() << "the game's content is not installed in " << HS_SHARE_DIR;
  StartHunting();
  JoystickController* stick = Joystick();
  CameraFollow* view = CameraFollow::Instance.Get();
  glm::vec2 strike = CentreOf(BattleForm::Instance->btn_attack->gameObject());
  const float yaw0 = view->mX;

  // Three thumbs come down in one frame: the joystick's, the view's and a tap on strike.
  PushFinger(SDL_FINGERDOWN, 101, 0.12f, 0.80f);
  PushFinger(SDL_FINGERDOWN, 102, 0.62f, 0.30f);
  PushFinger(SDL_FINGERDOWN, 103, strike.x, strike.y);
  Frame();
  EXPECT_EQ(Input::touchCount(), 3);
  // Next frame: the joystick thumb pushes right, the view thumb drags left, the tap lifts.
  PushFinger(SDL_FINGERMOTION, 101, 0.17f, 0.80f);
  PushFinger(SDL_FINGERMOTION, 102, 0.55f, 0.30f);
  PushFinger(SDL_FINGERUP, 103, strike.x, strike.y);
  Frame();
  EXPECT_TRUE(stick->isMove) << "the joystick follows its thumb";
  EXPECT_GE(stick->touchId, 0);
  EXPECT_NE(view->mX, yaw0) << "the view turns with the other thumb";
  EXPECT_NE(view->touchId, stick->touchId) << "each thumb drives one control";
  EXPECT_EQ(m_strikes, 1) << "the tap on strike struck, while both thumbs were held";

  // The view thumb slides off the window and lifts there: it lets go, the joystick does not.
  PushFinger(SDL_FINGERMOTION, 102, 1.25f, 0.30f);
  PushFinger(SDL_FINGERUP, 102, 1.25f, 0.30f);
  Frame();
  Frame();
  EXPECT_EQ(view->touchId, -1) << "a finger lifted outside the window is released";
  EXPECT_TRUE(stick->isMove);
  EXPECT_EQ(Input::touchCount(), 1);

  // The system takes the screen (focus lost): the held thumb is cancelled, the joystick lets go.
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&lost);
  Frame();
  Frame();
  EXPECT_FALSE(stick->isMove) << "a cancelled touch releases the joystick";
  EXPECT_EQ(Input::touchCount(), 0);

  // The same finger id again after its release is a new touch that the joystick takes anew.
  PushFinger(SDL_FINGERDOWN, 101, 0.12f, 0.80f);
  Frame();
  PushFinger(SDL_FINGERMOTION, 101, 0.18f, 0.78f);
  Frame();
  EXPECT_TRUE(stick->isMove) << "a reused finger id starts a fresh touch";
  PushFinger(SDL_FINGERUP, 101, 0.18f, 0.78f);
  Frame();
  Frame();
  EXPECT_FALSE(stick->isMove);
  EXPECT_EQ(m_strikes, 1) << "no stray strike from the other fingers";
}

TEST_F(PhoneWindow, BackgroundStopsTheGameSavesAndForegroundGoesOnWithoutAJump) {
  AudioMixer::Set(std::make_unique<NullMixer>());
  auto clip = std::make_shared<AudioClip>();
  clip->frequency = 8000;
  clip->channels = 1;
  clip->samples.assign(8000 * 10, 0);  // ten seconds
  int music = AudioMixer::Get().Play(clip, true, 1.0f);
  int pausedByGame = AudioMixer::Get().Play(clip, true, 1.0f);
  AudioMixer::Get().Pause(pausedByGame);
  ASSERT_TRUE(AudioMixer::Get().IsPlaying(music));

  PlayerPrefs::Open((m_dir / "prefs.json").string());
  PlayerPrefs::SetInt("music_volume", 7);  // pending until the end of a frame or a save
  int pauses = 0, resumes = 0;
  int listener = Application::AddPauseListener([&](bool paused) { ++(paused ? pauses : resumes); });

  for (int i = 0; i < 3; ++i) Frame();
  const long long framesBefore = Time::frameCount;

  PushAppEvent(SDL_APP_WILLENTERBACKGROUND);
  PushAppEvent(SDL_APP_DIDENTERBACKGROUND);
  // The foreground comes back from another thread a while later, as the system would.
  std::thread later([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PushAppEvent(SDL_APP_WILLENTERFOREGROUND);
    PushAppEvent(SDL_APP_DIDENTERFOREGROUND);
  });
  // While away: no frame runs, the sound is paused, the preferences are on disk.
  bool sawPaused = false;
  for (int i = 0; i < 200 && !sawPaused; ++i) {
    m_window->PumpEvents();
    if (Application::isPaused()) sawPaused = true;
  }
  ASSERT_TRUE(sawPaused);
  EXPECT_FALSE(AudioMixer::Get().IsPlaying(music));
  EXPECT_TRUE(AudioMixer::Get().suspended());
  {
    std::ifstream in(m_dir / "prefs.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("music_volume"), std::string::npos) << "preferences are written on pause: " << text;
  }
  // The frame loop idles through the pause and runs its two frames once back.
  long long ran = RunFrames(*m_window, 2);
  later.join();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(Time::frameCount, framesBefore + 2) << "no frame ran in the background";
  EXPECT_LT(Time::unscaledDeltaTime, 0.1f) << "the time away is not one long frame";
  EXPECT_FALSE(Application::isPaused());
  EXPECT_TRUE(AudioMixer::Get().IsPlaying(music)) << "the music goes on";
  EXPECT_TRUE(AudioMixer::Get().IsPaused(pausedByGame)) << "a voice the game paused stays paused";
  EXPECT_EQ(pauses, 1);
  EXPECT_EQ(resumes, 1);
  Application::RemovePauseListener(listener);
}
