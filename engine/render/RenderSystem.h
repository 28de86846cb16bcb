#pragma once
// The renderer: draws every enabled camera (lower depth first) with the mesh renderers, blob
// shadows, particle billboards and the UI canvas it sees, then the UI overlay; counts draw calls.
// It runs in the frame loop's Render phase once the window platform has made a GL context.
#include <glm/glm.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Texture.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/DrawList.h"

namespace engine {

class Camera;
class Component;
class UiRenderer;

// Low: blob shadows under characters, no shadow map (slow phones).  High: the light's shadow map.
enum class RenderQuality { Low = 0, High = 1 };

struct RenderStats {
  int shadowCasters = 0;  // draws into the shadow map (counted in drawCalls too)
  int drawCalls = 0;
  int triangles = 0;
  int cameras = 0;
  int uiDrawCalls = 0;
  int staticBatches = 0;
  int culled = 0;
};

// A camera-facing quad of a particle system.
struct Billboard {
  glm::vec3 position{0};
  glm::vec2 size{1, 1};
  float rotation = 0;  // degrees about the view axis
  glm::vec4 color{1};
  glm::vec4 uv{0, 0, 1, 1};
};
struct BillboardBatch {
  std::shared_ptr<Texture> texture;  // null: a soft round dot
  int layer = 0;
  bool additive = false;
  std::vector<Billboard> items;
};

class RenderSystem {
 public:
  static RenderSystem& Get();

  using ProcLoader = void* (*)(const char*);
  // Loads GL through `loader` and builds the shaders; false with `error` on failure.
  bool Init(ProcLoader loader, bool es, std::string* error);
  // Frees GPU objects (call before the context goes away).
  void Shutdown();
  bool ready() const { return m_ready; }
  const std::string& glVersion() const { return m_glVersion; }
  const std::string& glRenderer() const { return m_glRenderer; }
  // Bumped for every new context: GPU handles cached in assets from an older one are remade.
  std::uint64_t contextGeneration() const { return m_context; }

  void SetScreenSize(int w, int h);
  int screenWidth() const { return m_screenW; }
  int screenHeight() const { return m_screenH; }

  // The whole frame to the screen (Render phase).
  void RenderFrame();
  // One camera into `target` (null: the screen), with the camera's effects applied.
  void RenderCamera(Camera& camera, RenderTexture* target);
  // The UI draw list into `target` (null: the screen).
  void DrawUi(RenderTexture* target);

  // Where the UI's draw list comes from: the UI system's frame list unless a source is set
  // (tests draw lists of their own).
  using UiSource = std::function<void(DrawList&)>;
  void SetUiSource(UiSource source) { m_uiSource = std::move(source); }
  bool hasUiSource() const { return bool(m_uiSource); }
  // Particle systems hand their billboards over through collectors.
  using BillboardCollector = std::function<void(std::vector<BillboardBatch>&)>;
  int AddBillboardCollector(BillboardCollector c);
  void RemoveBillboardCollector(int id);

  // Full-screen effects that are not CameraEffect subclasses (game components the engine cannot
  // see): `run` is tried on every enabled component of a rendering camera's object and returns
  // true when it took the component (and wrote `destination`, null meaning the screen).
  using EffectRunner = std::function<bool(Component& component, RenderTexture& source, RenderTexture* destination)>;
  using EffectMatcher = std::function<bool(Component& component)>;
  void RegisterEffect(EffectMatcher matches, EffectRunner run);

  // Full-screen pass: `material` selects the program by its shader (the bloom shader's passes
  // 0-3, otherwise a copy); `source` binds as "_MainTex".  Null destination: the screen.
  void Blit(Texture* source, RenderTexture* destination, Material* material = nullptr, int pass = -1);

  // Reads the screen (default framebuffer) into a texture, rows top first.
  std::shared_ptr<Texture> ReadScreen(bool rgb = true);

  const RenderStats& lastFrameStats() const { return m_last; }
  const RenderStats& currentStats() const { return m_stats; }
  void CountDraw(int triangles) {
    ++m_stats.drawCalls;
    m_stats.triangles += triangles;
  }

  // One directional light and ambient for lit materials.
  glm::vec3 lightDirection = glm::normalize(glm::vec3(0.35f, -0.8f, 0.45f));
  glm::vec3 lightColor{0.75f, 0.72f, 0.68f};
  glm::vec3 ambient{0.42f, 0.44f, 0.48f};
  // Merge static props into one buffer per material (on by default).  A merged buffer of more
  // than kBatchPieceTriangles is cut into pieces of kBatchPieceSize metres square on the ground, so
  // the camera culls the pieces it does not see.
  bool staticBatching = true;
  static constexpr int kBatchPieceTriangles = 4096;
  static constexpr float kBatchPieceSize = 10;

  // The sky gradient, drawn behind cameras that clear to the sky (CameraClearFlags::Skybox).
  glm::vec3 skyZenith{0.30f, 0.50f, 0.82f};
  glm::vec3 skyHorizon{0.78f, 0.85f, 0.92f};
  glm::vec3 skyGround{0.42f, 0.42f, 0.40f};
  // Distance fog towards the horizon colour: none nearer than fogStart, all of it at fogEnd
  // (fogEnd <= fogStart turns it off).
  float fogStart = 30, fogEnd = 90;
  // The shadow map: texels a side, metres covered around the camera's focus.
  int shadowMapSize = 768;
  float shadowRadius = 15;
  // A rigid shadow caster whose transform has not changed for this many frames is drawn into the
  // kept shadow depth with the static ones (redrawn only when that set changes), not every frame.
  static constexpr int kStillCasterFrames = 15;

  // The stored quality preference ("GraphicsQuality": 0 low, 1 high; high by default).
  static constexpr const char* kQualityKey = "GraphicsQuality";
  RenderQuality quality() const;
  void SetQuality(RenderQuality q);  // stored, so the next start keeps it

  // Render scale: the cameras that draw to the screen render the 3D scene at this fraction of
  // the screen's width and height, stretched (linear) to the screen under the full-size UI, as
  // phone games do to spare pixel shading.  Each quality has its own, stored next to the quality
  // ("RenderScaleLow", "RenderScaleHigh"); without a stored one, the quality's default.
  static constexpr float kMinRenderScale = 0.25f;
  static float DefaultRenderScale(RenderQuality q) { return q == RenderQuality::Low ? 0.5f : 0.7f; }
  static const char* RenderScaleKey(RenderQuality q) { return q == RenderQuality::Low ? "RenderScaleLow" : "RenderScaleHigh"; }
  float renderScale() const;  // of the current quality, within [kMinRenderScale, 1]
  void SetRenderScale(float scale);  // for the current quality, clamped into that range and stored

  // Renderer internals shared with the UI drawer.
  std::uint32_t TextureHandle(Texture* tex);  // uploads when needed; the white texture for null
  void BindTarget(RenderTexture* target, int& w, int& h);
  bool EnsureTarget(RenderTexture& rt);
  void ReleaseTarget(RenderTexture& rt);
  UiRenderer& ui();

  struct Impl;

 private:
  RenderSystem();
  ~RenderSystem();
  bool m_ready = false;
  std::uint64_t m_context = 0;
  int m_screenW = 1280, m_screenH = 720;
  std::string m_glVersion, m_glRenderer;
  UiSource m_uiSource;
  std::vector<std::pair<int, BillboardCollector>> m_collectors;
  std::vector<std::pair<EffectMatcher, EffectRunner>> m_effects;
  int m_nextCollector = 1;
  RenderStats m_stats, m_last;
  std::unique_ptr<Impl> m_impl;
  int m_frame = 0;
  friend class RenderTexture;
};

// Game-facing names for the renderer's services.
class Graphics {
 public:
  static void Blit(Texture* source, RenderTexture* destination, Material* material = nullptr, int pass = -1) {
    RenderSystem::Get().Blit(source, destination, material, pass);
  }
};

class SystemInfo {
 public:
  // Full-screen effects need a running renderer with render targets.
  static bool supportsImageEffects() { return RenderSystem::Get().ready(); }
};

// Built-in shader names the renderer knows.
class Shader {
 public:
  // Whether the renderer has a program for this shader name.
  static bool IsSupported(const std::string& name);
  // The bloom shader with its four passes; any shader name containing "Bloom" selects it.
  static constexpr const char* kBloom = "Hidden/CustomBloom";
  static bool IsBloom(const std::string& name) { return name.find("Bloom") != std::string::npos; }
};

}  // namespace engine
