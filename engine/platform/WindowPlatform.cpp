/*
 * Chooses between a window and headless play, then runs the window through SDL: GL context,
 * renderer, input and sound. Init builds these in order of dependence and hooks rendering and
 * audio polling into the engine's frame phases; Shutdown takes them down again, hooks first. In
 * each frame PumpEvents feeds input and life-cycle changes, FrameTime stamps the start of the
 * frame, and Present uses that stamp to pace it. Going to the background sets the application's
 * paused flag, on which the frame loop calls IdleWhilePaused instead of running frames.
 */
#include "engine/platform/WindowPlatform.h"

#include <SDL.h>

#include <cstdlib>
#include <thread>

#include "engine/audio/NullMixer.h"
#include "engine/audio/SdlMixer.h"
#include "engine/core/Application.h"
#include "engine/core/FrameHooks.h"
#include "engine/core/Log.h"
#include "engine/input/SdlInputFeed.h"
#include "engine/platform/HeadlessPlatform.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screenshot.h"

namespace engine {

namespace {
// A variable that is set but empty counts as unset.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
}  // namespace

bool WindowAvailable() { return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("SDL_VIDEODRIVER"); }

std::unique_ptr<WindowPlatform> CreateWindowPlatform(const WindowOptions& options) {
  return std::make_unique<WindowPlatform>(options);
}

// On failure the result carries a message and no platform: a screenshot combined with headless, or
// a screenshot whose window cannot open. Without a screenshot, a missing display or a failed Init
// falls back to headless play and sets fellBackToHeadless, so the caller can tell this from a
// requested headless run.
GamePlatform OpenGamePlatform(const GamePlatformRequest& req) {
  GamePlatform out;
  out.frames = req.frames;
  auto headless = [&] {
    auto p = std::make_unique<HeadlessPlatform>();  // its own default screen size
    p->Init();
    out.platform = std::move(p);
    out.window = nullptr;
  };
  if (req.headless) {
    if (!req.screenshot.empty()) {
      out.message = "hideseek: --screenshot needs a window; it cannot be combined with --headless";
      return out;
    }
    headless();
    return out;
  }
  const bool shot = !req.screenshot.empty();
  if (!WindowAvailable()) {
    if (!shot) {
      out.message = "hideseek: no display found; playing headless with --autoplay";
      out.fellBackToHeadless = true;
      headless();
      return out;
    }
    // Must happen before Init, because SDL picks its video driver when the video subsystem starts.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);  // a real GL context without any X server
  }
  WindowOptions opts = req.window;
  if (shot) {
    opts.targetFrameRate = 0;          // no need to pace frames nobody watches
    opts.fixedFrameTime = 1.0f / 30;   // the game's own frame rate: N frames are N/30 s of play
  }
  auto w = CreateWindowPlatform(opts);
  if (!w->Init()) {
    if (shot) {
      out.message = "hideseek: cannot open a window for the screenshot: " + w->error();
      return out;
    }
    out.message = "hideseek: cannot open a window (" + w->error() + "); playing headless with --autoplay";
    out.fellBackToHeadless = true;
    headless();
    return out;
  }
  if (shot) {
    // RunFrames takes 0 as no limit, so a screenshot run needs a positive count; the picture is
    // then taken on the last of those frames.
    if (out.frames <= 0) out.frames = 1;
    w->ScreenshotAtFrame(req.screenshot, out.frames);
  }
  // Taken before the move, which leaves w empty. out.window is a plain pointer into the object
  // that out.platform owns.
  out.window = w.get();
  out.platform = std::move(w);
  return out;
}

WindowPlatform::WindowPlatform(WindowOptions options) : m_options(std::move(options)) {}

// Harmless after an explicit Shutdown(), since each step there tests what is still held.
WindowPlatform::~WindowPlatform() { Shutdown(); }

std::string WindowPlatform::glVersion() const { return RenderSystem::Get().glVersion(); }

bool WindowPlatform::Init() {
  if (m_window) return true;
  // A phone going to the background is handled by our own loop (no frames while paused), so
  // SDL must not block inside its event pump there: the loop has to see the event to save.
  SDL_SetHint(SDL_HINT_ANDROID_BLOCK_ON_PAUSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    m_error = std::string("SDL video: ") + SDL_GetError();
    Log::Error(m_error);
    return false;
  }
  // From here on Shutdown() has a subsystem to quit, even if a later step of Init fails.
  m_videoInit = true;
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (m_options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (m_options.hidden) flags |= SDL_WINDOW_HIDDEN;
  // OpenGL ES 3.0 first (the phone's API), desktop GL 3.3 core otherwise.
  struct Attempt {
    int profile, major, minor;
    bool es;
  } attempts[] = {{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true}, {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}};
  // Each attempt needs its own window, because SDL applies the GL attributes when the window is
  // created. A window whose context fails is therefore destroyed before the next profile is tried.
  for (const Attempt& a : attempts) {
    if ((m_options.api == WindowOptions::Api::Es && !a.es) || (m_options.api == WindowOptions::Api::Core && a.es))
      continue;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    m_window = SDL_CreateWindow(m_options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                m_options.width, m_options.height, flags);
    if (!m_window) continue;
    m_context = SDL_GL_CreateContext(m_window);
    if (m_context) {
      m_es = a.es;
      break;
    }
    SDL_DestroyWindow(m_window);
    m_window = nullptr;
  }
  if (!m_window || !m_context) {
    // The SDL error is read before Shutdown(), whose own SDL calls could replace it.
    m_error = std::string("no OpenGL ES 3.0 or GL 3.3 context: ") + SDL_GetError();
    Log::Error(m_error);
    Shutdown();
    return false;
  }
  SDL_GL_MakeCurrent(m_window, m_context);
  SDL_GL_SetSwapInterval(m_options.vsync ? 1 : 0);
  // With high DPI allowed, the drawable size in pixels can exceed the window size: a 800x600
  // window may have 1600x1200 pixels. The renderer gets the pixels; input gets both sizes.
  SDL_GL_GetDrawableSize(m_window, &m_width, &m_height);
  auto& rs = RenderSystem::Get();
  rs.SetScreenSize(m_width, m_height);
  std::string err;
  if (!rs.Init(reinterpret_cast<RenderSystem::ProcLoader>(&SDL_GL_GetProcAddress), m_es, &err)) {
    m_error = "renderer: " + err;
    Log::Error(m_error);
    Shutdown();
    return false;
  }
  m_input = std::make_unique<SdlInputFeed>();
  int ww, wh;
  SDL_GetWindowSize(m_window, &ww, &wh);
  m_input->SetSizes(m_width, m_height, ww, wh);
  m_renderHook = FrameHooks::Add(FramePhase::Render, [] { RenderSystem::Get().RenderFrame(); });

  // Sound is optional: a failure here is logged and Init still succeeds.
  if (m_options.audio) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      m_audioInit = true;
      std::string aerr;
      if (auto mixer = SdlMixer::Open(&aerr)) {
        SdlMixer* raw = mixer.get();
        AudioMixer::Set(std::move(mixer));
        m_pollHook = FrameHooks::Add(FramePhase::PreUpdate, [raw] {
          // The hook can outlive the mixer if another one is set, so raw is only compared here and
          // used only while it is still the current mixer.
          if (&AudioMixer::Get() == raw) raw->Poll();
        });
      } else {
        Log::Warning("audio: " + aerr + "; playing silently");
      }
    } else {
      Log::Warning(std::string("audio: ") + SDL_GetError() + "; playing silently");
    }
  }
  // A platform that is already current keeps its place.
  if (!Platform::Current()) Platform::SetCurrent(this);
  Log::Debug("window " + std::to_string(m_width) + "x" + std::to_string(m_height) + ", " + rs.glVersion());
  return true;
}

// Drains the whole queue even after SDL_QUIT, so later events still reach the input. Life-cycle
// events stop at HandleLifeCycle, while resize events update the sizes first and are then passed
// on as well.
bool WindowPlatform::PumpEvents() {
  if (!m_window) return false;
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) open = false;
    if (HandleLifeCycle(e)) continue;
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)) {
      SDL_GL_GetDrawableSize(m_window, &m_width, &m_height);
      RenderSystem::Get().SetScreenSize(m_width, m_height);
      int ww, wh;
      SDL_GetWindowSize(m_window, &ww, &wh);
      m_input->SetSizes(m_width, m_height, ww, wh);
    }
    m_input->Handle(e);
  }
  return open;
}

float WindowPlatform::FrameTime() {
  auto now = std::chrono::steady_clock::now();
  // Stamped before the early returns because Present() measures its budget from here, whichever
  // way the frame time is chosen.
  m_frameStart = now;
  if (m_options.fixedFrameTime > 0) return m_options.fixedFrameTime;
  // With no earlier frame to measure from, the nominal length is used: 1/targetFrameRate, or 1/60
  // s when no rate is set.
  if (m_first) {
    m_first = false;
    m_last = now;
    return m_options.targetFrameRate > 0 ? 1.0f / float(m_options.targetFrameRate) : 1.0f / 60.0f;
  }
  float dt = std::chrono::duration<float>(now - m_last).count();
  m_last = now;
  // A stall (window dragged, debugger) must not turn into one huge step.
  return std::clamp(dt, 0.0f, 0.25f);
}

void WindowPlatform::Present() {
  if (!m_window) return;
  ++m_presented;
  // Presents are counted from 1. The picture is taken before the swap, since the back buffer's
  // contents are undefined afterwards.
  if (!m_shotPath.empty() && m_presented == m_shotFrame) {
    m_shotWritten = SaveScreenshot(m_shotPath);
    if (m_shotWritten) Log::Debug("screenshot written: " + m_shotPath);
  }
  SDL_GL_SwapWindow(m_window);
  // With vsync the swap does the waiting. Otherwise the rest of the budget is slept away: at 50
  // frames per second it is 20 ms, so a frame that took 12 ms sleeps about 8 ms. A late frame does
  // not sleep.
  if (!m_options.vsync && m_options.targetFrameRate > 0) {
    auto budget = std::chrono::duration<double>(1.0 / m_options.targetFrameRate);
    auto spent = std::chrono::steady_clock::now() - m_frameStart;
    if (spent < budget) std::this_thread::sleep_for(budget - spent);
  }
}

// Returns true for events that are fully dealt with here, so PumpEvents does not pass them to the
// input. A repeated background or foreground event changes nothing, because the paused flag is
// tested first.
bool WindowPlatform::HandleLifeCycle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_APP_WILLENTERBACKGROUND:
      if (Application::isPaused()) return true;
      // Fingers on the screen are cancelled, sound stops, stored preferences are written.
      m_input->ReleaseAll();
      AudioMixer::Get().SuspendAll();
      Application::SetPaused(true);
      Log::Debug("window: paused (background)");
      return true;
    case SDL_APP_DIDENTERFOREGROUND:
      if (!Application::isPaused()) return true;
      Application::SetPaused(false);
      AudioMixer::Get().ResumeSuspended();
      m_first = true;  // the time spent away is no frame time
      Log::Debug("window: resumed (foreground)");
      return true;
    case SDL_APP_DIDENTERBACKGROUND:
    case SDL_APP_WILLENTERFOREGROUND:
    case SDL_APP_LOWMEMORY:
      return true;
    case SDL_APP_TERMINATING:
      Application::Quit();
      return true;
    default:
      return false;
  }
}

// Given a null event pointer, SDL leaves the event in the queue, so the next PumpEvents still sees
// the return to the foreground. The 50 ms limit lets the loop recheck for a quit.
void WindowPlatform::IdleWhilePaused() { SDL_WaitEventTimeout(nullptr, 50); }

void WindowPlatform::ScreenshotAtFrame(const std::string& path, long long frame) {
  m_shotPath = path;
  // Counted against m_presented, so a frame number that has already passed is never captured.
  m_shotFrame = frame < 1 ? 1 : frame;
  m_shotWritten = false;
}

// The order matters: hooks go first so that no frame phase calls into a closed renderer or mixer,
// the mixer closes before the audio subsystem, and the renderer shuts down while its GL context
// still exists. Init also calls this after a partial start, so each step checks its own handle or
// flag.
void WindowPlatform::Shutdown() {
  if (m_renderHook) FrameHooks::Remove(m_renderHook);
  if (m_pollHook) FrameHooks::Remove(m_pollHook);
  m_renderHook = m_pollHook = 0;
  if (m_audioInit) {
    AudioMixer::Set(std::make_unique<NullMixer>());  // closes the SDL mixer
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_audioInit = false;
  }
  if (m_context) {
    RenderSystem::Get().Shutdown();
    SDL_GL_DeleteContext(m_context);
    m_context = nullptr;
  }
  if (m_window) SDL_DestroyWindow(m_window);
  m_window = nullptr;
  m_input.reset();
  if (m_videoInit) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  m_videoInit = false;
  // Another platform that has become current is left in place.
  if (Platform::Current() == this) Platform::SetCurrent(nullptr);
}

}  // namespace engine
