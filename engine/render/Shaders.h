#pragma once
// GLSL programs of the renderer, compiled for the running context (ES 3.0 or GL 3.3 core).
#include <cstdint>
#include <string>
#include <unordered_map>

namespace engine {

class ShaderProgram {
 public:
  ShaderProgram() = default;
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  // Compiles the bodies (without a version line); attribute i is bound to the i-th name of
  // `attributes` (comma separated).  False with the log in `error`.
  bool Build(const std::string& name, const char* vertex, const char* fragment, const char* attributes,
             std::string* error);
  void Use() const;
  int Uniform(const char* name);  // -1 when the program has no such uniform
  std::uint32_t id() const { return m_id; }
  const std::string& name() const { return m_name; }

 private:
  std::uint32_t m_id = 0;
  std::string m_name;
  std::unordered_map<std::string, int> m_uniforms;
};

namespace shaders {
// Lit or unlit surface (rigid or skinned) with shadows, fog, an optional dissolve and alpha.
extern const char* kSurfaceVs;
extern const char* kSurfaceFs;
// Depth-only shadow casters (rigid or skinned), drawn from the light.
extern const char* kShadowVs;
extern const char* kShadowFs;
// The sky gradient behind everything.
extern const char* kSkyVs;
extern const char* kSkyFs;
// World-space quads with per-vertex colour: particles (texture) and blob shadows (radial falloff).
extern const char* kSpriteVs;
extern const char* kSpriteFs;
// Screen-space UI quads and glyphs, clipped per vertex.
extern const char* kUiVs;
extern const char* kUiFs;
// Full-screen passes.
extern const char* kBlitVs;
extern const char* kCopyFs;
extern const char* kBloomPrefilterFs;
extern const char* kBloomDownFs;
extern const char* kBloomUpFs;
extern const char* kBloomCombineFs;
}  // namespace shaders

}  // namespace engine
