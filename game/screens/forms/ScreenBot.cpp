/*
 * Plays the game unattended: accepts the consent prompt, waits for the login, optionally tours the
 * screens, plays the requested matches and quits. Run is the routine that Start launches; it
 * awaits TapAndWait and Wait, which poll the forms, GameData and the scene index until a condition
 * holds. These routines return no result, so Fail records a timeout in m_failed, and callers must
 * test that after an await before going on. The static s_exitCode keeps the outcome.
 */
#include "game/screens/forms/ScreenBot.h"

#include <chrono>

#include <cstdio>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "game/backend/GameData.h"
#include "game/match/battle/Battle.h"
#include "game/match/bot/MatchBot.h"
#include "game/screens/UiStack.h"
#include "game/screens/forms/FormUtil.h"
#include "game/screens/forms/GetForm.h"
#include "game/screens/forms/GiftForm.h"
#include "game/screens/forms/LoginForm.h"
#include "game/screens/forms/MainForm.h"
#include "game/screens/forms/SettingForm.h"
#include "game/screens/forms/SettleForm.h"
#include "game/screens/forms/SignInForm.h"
#include "game/shell/EventNameDef.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(ScreenBot);

namespace {

// Null when there is no stack and also when the stack is empty; stackEmpty in TryScreens relies on
// that.
UiModel* Top() {
  UiStack* s = UiStack::Instance.Get();
  return s ? s->top() : nullptr;
}
template <class T>
T* TopAs() {
  return dynamic_cast<T*>(Top());
}

// `root` names a scene object ("MainForm", "MenuForm") or is "top" for the top form.
engine::GameObject* Root(const std::string& root) {
  if (root == "top") {
    UiModel* f = Top();
    return f ? f->gameObject() : nullptr;
  }
  return engine::GameObject::Find(root);
}

engine::Button* FindButton(const std::string& root, const std::string& path) {
  return forms::Get<engine::Button>(Root(root), path);
}

// Null is accepted, so a button lookup that failed simply counts as not clickable yet. A button
// that MainForm has greyed out fails the last test.
bool Clickable(engine::Button* b) {
  return b && b->gameObject()->activeInHierarchy() && b->isActiveAndEnabled() && b->IsInteractable();
}

MainForm* Main() {
  engine::GameObject* go = engine::GameObject::Find("MainForm");
  return go ? go->GetComponent<MainForm>() : nullptr;
}

}  // namespace

ScreenBot* ScreenBot::Install(const ScreenBotOptions& options) {
  auto* go = engine::GameObject::Create("ScreenBot");
  // Run spans loads of scenes 0 and 1, so the object that carries the routine must survive them.
  engine::DontDestroyOnLoad(go);
  auto* bot = go->AddComponent<ScreenBot>();
  // Setting the options after AddComponent works because Start, their first reader, runs on the
  // bot's first frame.
  bot->m_options = options;
  Instance = bot;
  s_exitCode = 0;
  return bot;
}

void ScreenBot::Start() {
  if (m_options.matchBot) {
    m_sceneHook = engine::SceneManager::AddSceneLoaded([](int index) {
      if (index == 1) MatchBot::Install();
    });
    // Scene 1 may be loading already (the hook is added on the bot's first frame).
    if (engine::SceneManager::ActiveSceneIndex() == 1 && !engine::GameObject::Find("MatchBot")) MatchBot::Install();
    if (!m_options.matchLine) m_options.matchLine = [] { return MatchBot::LastReport().Line(ModeName(Game::mode)); };
  }
  StartCoroutine(Run());
}

void ScreenBot::OnDestroy() {
  if (m_sceneHook) engine::SceneManager::RemoveSceneLoaded(m_sceneHook);
  m_sceneHook = 0;
}

void ScreenBot::Print(const std::string& line) {
  if (m_options.print) {
    m_options.print(line);
  } else {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

void ScreenBot::Fail(const std::string& what) {
  // The first failure is kept as the cause; later ones that may follow from it are dropped.
  if (m_failed) return;
  m_failed = true;
  s_exitCode = 1;
  GameLogger::LogError("autoplay: " + what);
  Print("autoplay failed: " + what);
}

// Returns false only when the button is not clickable. A tap that reaches the button is queued as
// input and may take effect after the return, so callers wait for its result.
bool ScreenBot::Tap(engine::Button* button) {
  if (!Clickable(button)) return false;
  engine::RectTransform* rt = button->gameObject()->GetComponent<engine::RectTransform>();
  if (!rt) {
    button->Press();
    return true;
  }
  glm::vec3 c[4];
  rt->GetWorldCorners(c);
  // Corners 0 and 2 are opposite: (100, 40) and (300, 100) give the centre (200, 70).
  glm::vec2 centre{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
  auto hits = engine::Canvas::RaycastAll(centre);
  // The topmost hit must lead to this button, as it would for a finger.
  bool reaches = false;
  if (!hits.empty()) {
    // The hit may be a label or picture inside the button; the lookup goes up to the object that
    // handles the click, which is then compared with the button.
    engine::GameObject* h = engine::ExecuteEvents::GetEventHandler<engine::IPointerClickHandler>(hits.front().gameObject);
    reaches = h == button->gameObject();
  }
  if (reaches) {
    engine::Input::QueueTap(centre);
  } else {
    GameLogger::LogWarning("autoplay: \"" + button->gameObject()->name + "\" is covered; pressing it directly");
    button->Press();
  }
  return true;
}

// The arguments are taken by value because the routine runs on across frames and a reference could
// dangle. The condition is tested before the first pause, so one that already holds costs no
// frame.
engine::Routine ScreenBot::Wait(std::function<bool()> cond, float seconds, std::string what) {
  double until = engine::Time::unscaledTime + seconds;
  // Headless frames run faster than real time while backend replies take real time: a screen
  // step gives up only once its time has passed in both (a match is judged in game time alone).
  bool realToo = seconds <= m_options.stepTimeout;
  auto realUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  while (!cond()) {
    // unscaledTime runs on while timeScale is 0, so a paused game cannot hold up the timeout.
    if (engine::Time::unscaledTime > until && (!realToo || std::chrono::steady_clock::now() > realUntil)) {
      Fail("timed out waiting for " + what);
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

engine::Routine ScreenBot::TapAndWait(std::string form, std::string path, std::function<bool()> cond,
                                      std::string what) {
  // The button is looked up again at each poll, since its form may not exist yet when the wait
  // begins.
  co_await Wait([&] { return Clickable(FindButton(form, path)); }, m_options.stepTimeout, "\"" + path + "\"");
  if (m_failed) co_return;
  Tap(FindButton(form, path));
  co_await Wait(cond, m_options.stepTimeout, what);
}

// Each part closes what it opened, because the next one starts from a button of the main screen or
// the menu. Having nothing to sign, claim or spin is printed and is no failure.
engine::Routine ScreenBot::TryScreens() {
  const float t = m_options.stepTimeout;
  auto topIs = [](const char* name) {
    return [name] {
      UiModel* f = Top();
      return f && f->gameObject()->name == name;
    };
  };
  auto stackEmpty = [] { return Top() == nullptr; };
  // This lambda is itself a routine and reads its captures through the lambda object, so
  // closeReward must stay alive until the await is over; as a local of this routine it does.
  auto closeReward = [&]() -> engine::Routine {
    co_await Wait([] { return TopAs<GetForm>() != nullptr; }, t + 10, "the reward popup");
    if (m_failed) co_return;
    co_await engine::NextFrame{};
    co_await TapAndWait("top", "bg", [] { return TopAs<GetForm>() == nullptr; }, "the reward popup to close");
  };

  // Sign-in: sign today's day.
  co_await TapAndWait("MainForm", "GameObject/btn_sign", topIs("SignInForm"), "the sign-in form");
  if (m_failed) co_return;
  co_await Wait([] { return GameData::Instance().signData.has_value(); }, t, "the sign-in calendar");
  if (m_failed) co_return;
  if (auto* form = TopAs<SignInForm>()) {
    engine::Button* today = nullptr;
    // The status text is compared literally, so a change of the wording shown in the slots would
    // make this report nothing to sign.
    for (auto& slot : form->itemInfos)
      if (slot.status && slot.status->text == "可打卡" && Clickable(slot.btn.Get())) today = slot.btn.Get();
    if (today) {
      Tap(today);
      co_await closeReward();
      if (m_failed) co_return;
      Print("screens: signed in");
    } else {
      Print("screens: nothing to sign today");
    }
  }
  co_await TapAndWait("top", "bg/btn_close", stackEmpty, "the sign-in form to close");
  if (m_failed) co_return;

  // Online reward: claim it when it is claimable now.
  if (Clickable(FindButton("MainForm", "GameObject/btn_award"))) {
    Tap(FindButton("MainForm", "GameObject/btn_award"));
    co_await closeReward();
    if (m_failed) co_return;
    co_await Wait([] { return !Clickable(FindButton("MainForm", "GameObject/btn_award")) || GameData::Instance().OnlineTime == 0; },
                  t, "the next online reward");
    Print("screens: online reward claimed");
  } else {
    Print("screens: no online reward to claim");
  }

  // The wheel: one spin when it is ready.
  co_await TapAndWait("MainForm", "GameObject/btn_choujiang", topIs("GiftForm"), "the wheel");
  if (m_failed) co_return;
  co_await engine::NextFrame{};
  if (Clickable(FindButton("top", "img_bg/btn_choujiang"))) {
    Tap(FindButton("top", "img_bg/btn_choujiang"));
    co_await closeReward();
    if (m_failed) co_return;
    Print("screens: wheel spun");
  } else {
    Print("screens: the wheel is cooling down");
  }
  co_await TapAndWait("top", "img_bg/btn_return", stackEmpty, "the wheel to close");
  if (m_failed) co_return;

  // Settings: music off and on again, then back.
  co_await TapAndWait("MenuForm", "zoom/btn_shezhi", topIs("SettingForm"), "the settings form");
  if (m_failed) co_return;
  co_await engine::NextFrame{};
  // Needs btn_off to be clickable once the form is open. Each switch counts as done when the
  // opposite button can be clicked, and the second tap restores the first state.
  co_await TapAndWait("top", "bg/img_yinyue/btn_off", [] { return Clickable(FindButton("top", "bg/img_yinyue/btn_on")); },
                      "the music switch");
  if (m_failed) co_return;
  co_await TapAndWait("top", "bg/img_yinyue/btn_on", [] { return Clickable(FindButton("top", "bg/img_yinyue/btn_off")); },
                      "the music switch");
  if (m_failed) co_return;
  co_await TapAndWait("top", "btn_return", stackEmpty, "the settings form to close");
  if (m_failed) co_return;
  Print("screens: settings used");
}

engine::Routine ScreenBot::Run() {
  const float t = m_options.stepTimeout;
  // Indexed by the value of Mode, so the order must match the enum: 1 taps Image/btn_escape.
  static const char* kModeButtons[] = {"Image/btn_random",    "Image/btn_escape",    "Image/btn_butcher",
                                       "Image/btn_multiplay", "Image/btn_singleton", "Image/btn_hide"};

  // Consent (first run only), then the login form closes by itself once logged in.
  co_await Wait([] { return TopAs<LoginForm>() != nullptr || Main() != nullptr; }, t, "the login form");
  if (!m_failed) {
    co_await engine::NextFrame{};
    if (LoginForm* login = TopAs<LoginForm>()) {
      if (login->obj_prompt && login->obj_prompt->activeInHierarchy()) {
        co_await TapAndWait("top", "Panel/btn_yes", [] {
          LoginForm* l = TopAs<LoginForm>();
          return !l || l->isLoading;
        }, "the loading bar");
        Print("consent: accepted");
      }
    }
  }
  if (!m_failed)
    co_await Wait([] { return TopAs<LoginForm>() == nullptr && Main() != nullptr && !Game::UserId.empty(); }, t,
                  "the login");
  if (!m_failed) Print("login: uid=" + Game::UserId + " level=" + std::to_string(Game::level));
  // The follow-up fetches of the login (online reward state last of all).
  if (!m_failed) co_await Wait([] { return GameData::Instance().signData && GameData::Instance().turntableData; }, t,
                               "the player's records");
  if (!m_failed && m_options.screens) co_await TryScreens();

  // The first match from the main screen; the next ones from the settlement.
  if (!m_failed) {
    int m = static_cast<int>(m_options.mode);
    co_await TapAndWait("MainForm", kModeButtons[m], [] { return engine::SceneManager::ActiveSceneIndex() == 1; },
                        "the match scene");
  }
  while (!m_failed && m_played < m_options.matches) {
    co_await Wait([] { return TopAs<SettleForm>() != nullptr; }, m_options.matchTimeout, "the end of the match");
    if (m_failed) break;
    co_await engine::NextFrame{};  // the settlement's first frame reads the result
    co_await engine::NextFrame{};
    ++m_played;
    Battle* battle = Battle::Instance.Get();
    bool win = battle && battle->WinOrFail;
    bool last = m_played >= m_options.matches;
    if (m_options.matchLine) Print(m_options.matchLine());
    // Put together before the tap, because leaving the settlement may replace the Battle these
    // values come from.
    std::string line = "match " + std::to_string(m_played) + "/" + std::to_string(m_options.matches) + " mode=" +
                       ModeName(Game::mode) + " camp=" + std::to_string(battle ? battle->PlayerCamp : 0) +
                       " result=" + (win ? "win" : "loss") +
                       " clock=" + std::to_string(battle ? battle->clockElapsed() : 0) + "s";
    // With 3 matches, the first two taps go to btn_next and expect scene 1; the third goes to
    // btn_return and expects scene 0. Scene 1 is active already during the settlement, so for a
    // next match it is the closed SettleForm that shows the step was made.
    int want = last ? 0 : 1;
    // Cleared so that the record printed below cannot be the amount of an earlier match.
    SettleForm::s_lastMoney = 0;
    co_await TapAndWait("top", last ? "btn_return" : "btn_next",
                        [want] { return TopAs<SettleForm>() == nullptr && engine::SceneManager::ActiveSceneIndex() == want; },
                        last ? "the main scene" : "the next match");
    // The settlement leaves only once the backend has answered the record it posted.
    if (!m_options.matchLine)
      Print(line + " level=" + std::to_string(Game::level) +
            " record=" + (m_failed ? std::string("none") : std::to_string(SettleForm::s_lastMoney)));
  }

  // The balance as the backend has it now (the records credited coins), then quit.
  if (!m_failed) {
    bool refreshed = false;
    MyEventHandler h(this, 1, [&](const MyEventHandler::Args&) { refreshed = true; });
    // Registered before the request so that a quick reply is not missed. The handler refers to the
    // local refreshed, so it must be removed before this block ends; Wait also returns on a
    // timeout, so UnRegist is reached then too.
    EventDispatcher::instance().Regist(EventNameDef::Balance_Change, h);
    GameData::Instance().GetUserData();
    co_await Wait([&] { return refreshed; }, t, "the balance");
    EventDispatcher::instance().UnRegist(EventNameDef::Balance_Change, h);
  }
  // Reached after a failure as well, so the game quits either way and s_exitCode tells the two
  // apart.
  Print("session balance=" + std::to_string(Game::balance()) + " level=" + std::to_string(Game::level));
  m_finished = true;
  engine::Application::Quit();
}
