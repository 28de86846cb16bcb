// Draws CustomBloom's pass plan with the renderer: the camera renders into a source target, the
// plan's steps run as full-screen passes of the bloom material, the last one writes the
// destination.  Installed at start-up; headless runs have no renderer and never call it.
#include <memory>
#include <vector>

#include "engine/render/RenderSystem.h"
#include "game/screens/CustomBloom.h"

namespace {

bool DrawBloom(engine::Component& c, engine::RenderTexture& source, engine::RenderTexture* destination) {
  auto& bloom = static_cast<CustomBloom&>(c);
  if (!bloom.material) return false;
  engine::Material& m = *bloom.material;
  CustomBloom::Plan plan = bloom.Prepare(source.width, source.height);
  std::vector<std::shared_ptr<engine::RenderTexture>> temps;
  for (glm::ivec2 size : plan.temporaries) temps.push_back(engine::RenderTexture::GetTemporary(size.x, size.y, 0));
  auto target = [&](int index) -> engine::RenderTexture* {
    if (index == CustomBloom::kSource) return &source;
    if (index == CustomBloom::kDestination) return destination;
    return index >= 0 && index < int(temps.size()) ? temps[size_t(index)].get() : nullptr;
  };
  for (const CustomBloom::Step& step : plan.steps) {
    if (step.bloomTex != CustomBloom::kNoTexture && step.bloomTex >= 0 && step.bloomTex < int(temps.size()))
      m.SetTexture("_BloomTex", temps[size_t(step.bloomTex)]);
    engine::Graphics::Blit(target(step.from), target(step.to), &m, step.pass);
  }
  m.textures.erase("_BloomTex");  // do not keep a pooled target alive through the material
  for (auto& t : temps) engine::RenderTexture::ReleaseTemporary(t);
  return true;
}

struct Install {
  Install() {
    CustomBloom::s_supportsImageEffects = [] { return engine::SystemInfo::supportsImageEffects(); };
    CustomBloom::s_shaderSupported = [](const std::string& shader) { return engine::Shader::IsSupported(shader); };
    engine::RenderSystem::Get().RegisterEffect(
        [](engine::Component& c) { return dynamic_cast<CustomBloom*>(&c) != nullptr; }, DrawBloom);
  }
} s_install;

}  // namespace
