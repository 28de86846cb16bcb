/*
 * Compiles and links GLSL programs, and holds the source text for surfaces, shadow depth, sky,
 * sprites, UI and full-screen passes. The sources carry no #version line: Compile puts a header
 * for desktop GL or ES in front of each stage, so the kind of context must be known before Build
 * runs. Build ties attribute names to locations by their order in a list, and Uniform then finds
 * and remembers uniform locations by name. Names in the sources are therefore a contract with the
 * code that feeds them.
 */
#include "engine/render/Shaders.h"

#include <sstream>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/GlApi.h"

namespace engine {

// An id of 0 means nothing was linked. The Loaded check avoids calling a GL function when GL is
// not loaded.
ShaderProgram::~ShaderProgram() {
  if (m_id && gl::Loaded()) gl::DeleteProgram(m_id);
}

namespace {
// The #version line has to come first in the source, so this text goes before any define in the
// body. ES fragment shaders have no default float precision and would not compile without the
// precision line.
std::string Header(bool fragment) {
  std::string h = gl::IsEs() ? "#version 300 es\n" : "#version 330 core\n";
  if (fragment || gl::IsEs()) h += "precision highp float;\n";
  return h;
}

// Returns the shader, which the caller must delete, or 0 after copying the driver's log to `error`
// (which may be null). Variant defines such as HS_LOW_QUALITY must already be in `body`, as the
// header adds none.
GLuint Compile(GLenum type, const char* body, std::string* error) {
  std::string src = Header(type == GL_FRAGMENT_SHADER) + body;
  GLuint s = gl::CreateShader(type);
  const char* p = src.c_str();
  gl::ShaderSource(s, 1, &p, nullptr);
  gl::CompileShader(s);
  GLint ok = 0;
  gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    gl::GetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    if (error) *error = log;
    gl::DeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

// `attributes` is a comma-separated list whose order sets the locations: "aPos,aUv,aColor" gives
// 0, 1 and 2. Names are not trimmed, so a space after a comma would become part of the name and
// miss the attribute. On failure the shader objects made so far are deleted and m_id is not left
// holding a broken program.
bool ShaderProgram::Build(const std::string& name, const char* vertex, const char* fragment, const char* attributes,
                          std::string* error) {
  m_name = name;
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return false;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    gl::DeleteShader(vs);
    return false;
  }
  m_id = gl::CreateProgram();
  gl::AttachShader(m_id, vs);
  gl::AttachShader(m_id, fs);
  std::stringstream ss(attributes);
  std::string attr;
  // Bindings take effect only at link time, so this must stay before LinkProgram.
  for (GLuint i = 0; std::getline(ss, attr, ','); ++i) gl::BindAttribLocation(m_id, i, attr.c_str());
  gl::LinkProgram(m_id);
  // While attached, the shaders are only marked for deletion; GL frees them along with the
  // program. Deleting them here covers both link outcomes.
  gl::DeleteShader(vs);
  gl::DeleteShader(fs);
  GLint ok = 0;
  gl::GetProgramiv(m_id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    gl::GetProgramInfoLog(m_id, sizeof log - 1, nullptr, log);
    if (error) *error = log;
    gl::DeleteProgram(m_id);
    // Back to 0, so the destructor does not delete the same program again.
    m_id = 0;
    return false;
  }
  return true;
}

void ShaderProgram::Use() const { gl::UseProgram(m_id); }

// Asks GL once per name and caches the answer, including -1 for a uniform that is absent or
// optimised out. GL ignores values set at location -1, so callers can set uniforms that a variant
// lacks.
int ShaderProgram::Uniform(const char* name) {
  auto it = m_uniforms.find(name);
  if (it != m_uniforms.end()) return it->second;
  int loc = gl::GetUniformLocation(m_id, name);
  m_uniforms.emplace(name, loc);
  return loc;
}

namespace shaders {

// Skinning: each joint is an affine matrix sent as three rows (mat3x4), so 64 joints take 192
// uniform vectors and fit the 256 every ES 3.0 device offers.
#define HS_SKINNING_GLSL                                                                   \
  "in vec3 aPos; in vec3 aNormal; in vec2 aUv; in vec4 aColor; in vec4 aJoints; in vec4 aWeights;\n" \
  "uniform int uSkinned; uniform mat3x4 uJoints[64];\n"                                    \
  "mat3x4 skinMatrix() {\n"                                                                \
  "  return uJoints[int(aJoints.x)] * aWeights.x + uJoints[int(aJoints.y)] * aWeights.y +\n" \
  "         uJoints[int(aJoints.z)] * aWeights.z + uJoints[int(aJoints.w)] * aWeights.w;\n" \
  "}\n"                                                                                    \
  "void skinned(out vec4 p, out vec3 n) {\n"                                               \
  "  p = vec4(aPos, 1.0); n = aNormal;\n"                                                  \
  "  if (uSkinned != 0) { mat3x4 s = skinMatrix(); p = vec4(p * s, 1.0); n = vec4(n, 0.0) * s; }\n" \
  "}\n"

// Skins, then moves to world space, then projects. In skinned() the vector stands left of the
// mat3x4, so each result component is a dot product with one stored row; the normal's w of 0 drops
// the translation. Joint weights are not normalised here and must sum to 1. uShadowMatrix has to
// end in the 0..1 range, since the fragment stage uses the result directly as map coordinates and
// depth. With uFog (30, 90) a vertex 60 away gets fog 0.5. vLight exists only under
// HS_LOW_QUALITY, so defining it for the fragment stage alone breaks the link.
const char* kSurfaceVs = HS_SKINNING_GLSL R"(
uniform mat4 uViewProj; uniform mat4 uModel; uniform mat4 uShadowMatrix; uniform float uShadowNormalOffset;
uniform vec3 uCamPos; uniform vec2 uFog;
out vec3 vNormal; out vec2 vUv; out vec3 vWorld; out vec4 vColor; out vec4 vShadow; out float vFog;
#ifdef HS_LOW_QUALITY
// Low quality lights per vertex: the fragments only multiply.
uniform int uLit; uniform vec3 uLightDir; uniform vec3 uLightColor; uniform vec3 uAmbient; uniform float uMetallic;
out vec3 vLight;
#endif
void main() {
  vec4 p; vec3 n;
  skinned(p, n);
  vec4 w = uModel * p;
  vWorld = w.xyz;
  vNormal = mat3(uModel) * n;
  vUv = aUv;
  vColor = aColor;
  // Looked up a texel or so out along the normal: a surface does not shadow itself (acne), and
  // the depth bias can stay small enough that shadows stay attached to their casters.
  vShadow = uShadowMatrix * vec4(w.xyz + normalize(vNormal) * uShadowNormalOffset, 1.0);
  // Fog by vertex: surfaces are cut into cells small enough for it to stay smooth.
  vFog = uFog.y > uFog.x ? clamp((distance(w.xyz, uCamPos) - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0) : 0.0;
#ifdef HS_LOW_QUALITY
  vLight = vec3(1.0);
  if (uLit != 0) vLight = uAmbient + uLightColor * max(dot(normalize(vNormal), -uLightDir), 0.0) * (1.0 - 0.5 * uMetallic);
#endif
  gl_Position = uViewProj * w;
}
)";

// Lit surfaces: ambient + the directional light (shadowed through a 2-tap PCF of the shadow
// map when one is on) + a small highlight from "_Glossiness" / "_Metallic", then distance fog.
// Built a second time with HS_LOW_QUALITY defined (in both stages): no shadow map, no
// highlight, light by vertex.
// The dissolve is compiled in only with HS_DISSOLVE: a shader that may discard makes software
// rasterisers test depth after shading, so everything else uses the variant without it.
// Dissolve: "_DisslveAmount" runs from 3 (gone) to -1 (whole); the surface is cut where a
// fixed noise lies below (amount + 1) / 4, with a glowing rim at the cut.
const char* kSurfaceFs = R"(
in vec3 vNormal; in vec2 vUv; in vec3 vWorld; in vec4 vColor; in vec4 vShadow; in float vFog;
uniform vec4 uColor; uniform sampler2D uTex; uniform int uTextured;
uniform float uDissolve; uniform vec3 uEmission; uniform vec3 uFogColor;
#ifdef HS_LOW_QUALITY
in vec3 vLight;
#else
uniform int uLit; uniform vec3 uLightDir; uniform vec3 uLightColor; uniform vec3 uAmbient;
uniform float uGloss; uniform float uMetallic; uniform vec3 uCamPos;
uniform int uShadows; uniform highp sampler2DShadow uShadowMap; uniform float uShadowTexel; uniform float uShadowDepthBias;
#endif
out vec4 fragColor;
float hash(vec3 p) { p = fract(p * 0.3183099 + 0.1); p *= 17.0; return fract(p.x * p.y * p.z * (p.x + p.y + p.z)); }
float noise(vec3 x) {
  vec3 i = floor(x); vec3 f = fract(x); f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(hash(i), hash(i + vec3(1,0,0)), f.x), mix(hash(i + vec3(0,1,0)), hash(i + vec3(1,1,0)), f.x), f.y),
             mix(mix(hash(i + vec3(0,0,1)), hash(i + vec3(1,0,1)), f.x), mix(hash(i + vec3(0,1,1)), hash(i + vec3(1,1,1)), f.x), f.y), f.z);
}
#ifndef HS_LOW_QUALITY
float lightVisible(float facing) {
  if (uShadows == 0) return 1.0;
  vec3 s = vShadow.xyz / vShadow.w;
  if (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
  // A small slope-scaled depth bias on top of the normal offset (in the map's depth units).
  float bias = uShadowDepthBias * (1.0 + 2.0 * (1.0 - facing));
  float d = s.z - bias;
  // Two linearly filtered comparisons half a texel apart on a diagonal: the map's texel steps
  // blur into a soft edge at half the cost of four.
  vec2 h = vec2(0.5 * uShadowTexel, -0.5 * uShadowTexel);
  return 0.5 * (texture(uShadowMap, vec3(s.xy - h, d)) + texture(uShadowMap, vec3(s.xy + h, d)));
}
#endif
void main() {
  vec4 c = uColor * vColor;
  if (uTextured != 0) c *= texture(uTex, vUv);  // untextured surfaces skip the fetch
#ifdef HS_DISSOLVE
  if (uDissolve > -1.0) {
    float t = (uDissolve + 1.0) / 4.0;
    float n = noise(vWorld * 6.0) * 0.75 + noise(vWorld * 17.0) * 0.25;
    if (n < t) discard;
    if (n < t + 0.04) c.rgb = mix(c.rgb, vec3(1.0, 0.55, 0.1), 0.85);
  }
#endif
#ifdef HS_LOW_QUALITY
  c.rgb *= vLight;
#else
  if (uLit != 0) {
    vec3 n = normalize(vNormal);
    float facing = dot(n, -uLightDir);
    float d = max(facing, 0.0);
    float vis = d > 0.0 ? lightVisible(facing) : 0.0;
    vec3 base = c.rgb;
    c.rgb = base * (uAmbient + uLightColor * d * vis * (1.0 - 0.5 * uMetallic));
    if (uGloss > 0.0 && d > 0.0) {
      vec3 h = normalize(normalize(uCamPos - vWorld) - uLightDir);
      float spec = pow(max(dot(n, h), 0.0), mix(8.0, 96.0, uGloss)) * uGloss * vis;
      c.rgb += uLightColor * spec * mix(vec3(0.06), base, uMetallic);
    }
  }
#endif
  c.rgb += uEmission;
  c.rgb = mix(c.rgb, uFogColor, vFog);
  fragColor = c;
}
)";

// Shadow casters: depth only, from the light.
const char* kShadowVs = HS_SKINNING_GLSL R"(
uniform mat4 uViewProj; uniform mat4 uModel;
void main() {
  vec4 p; vec3 n;
  skinned(p, n);
  gl_Position = uViewProj * (uModel * p);
}
)";
// The depth comes from rasterisation; the constant colour carries no information.
const char* kShadowFs = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// The sky: a full-screen gradient from the horizon colour to the zenith colour by view height,
// drawn last of the opaque scene at the far plane so the depth test skips covered pixels.
const char* kSkyVs = R"(
uniform mat4 uInvViewProj;
out vec3 vDir;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vec4 near = uInvViewProj * vec4(p, -1.0, 1.0);
  vDir = far.xyz / far.w - near.xyz / near.w;
  gl_Position = vec4(p, 0.999999, 1.0);  // just inside the far plane: behind everything drawn
}
)";
// h is the sine of the view's elevation. The zenith colour is reached at h = 1 / 1.4, about 46
// degrees up, and the ground colour at h = -0.25, about 14 degrees down. The 0.6 power makes the
// sky leave the horizon colour quickly: at h = 0.357 the mix is already 0.66. Both branches give
// the horizon colour at h = 0, so there is no seam.
const char* kSkyFs = R"(
in vec3 vDir;
uniform vec3 uZenith; uniform vec3 uHorizon; uniform vec3 uGround;
out vec4 fragColor;
void main() {
  float h = normalize(vDir).y;
  vec3 c = h >= 0.0 ? mix(uHorizon, uZenith, pow(min(h * 1.4, 1.0), 0.6)) : mix(uHorizon, uGround, min(-h * 4.0, 1.0));
  fragColor = vec4(c, 1.0);
}
)";

// There is no model matrix: the corners must arrive in world space, already turned and sized.
const char* kSpriteVs = R"(
in vec3 aPos; in vec2 aUv; in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv; out vec4 vColor;
void main() { vUv = aUv; vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";

// With uBlob set the texture is not read and the UVs draw a round dot. r is 0 at the quad's centre
// and 1 at the middle of each side, so the corners are fully clear. The cubic smooths the falloff:
// r = 0.5 gives alpha 0.5, r = 0.75 about 0.16.
const char* kSpriteFs = R"(
in vec2 vUv; in vec4 vColor;
uniform sampler2D uTex; uniform int uBlob;
out vec4 fragColor;
void main() {
  if (uBlob != 0) {
    float r = length(vUv * 2.0 - 1.0);
    float a = clamp(1.0 - r, 0.0, 1.0);
    fragColor = vec4(vColor.rgb, vColor.a * a * a * (3.0 - 2.0 * a));
  } else {
    fragColor = vColor * texture(uTex, vUv);
  }
}
)";

// aClip is a rectangle (min x, min y, max x, max y) and aHole a centre and radius, both in the
// units of aPos. As they travel per vertex, shapes with different clips can share a draw. All
// vertices of a triangle need the same values, or interpolation would bend the edges.
const char* kUiVs = R"(
in vec2 aPos; in vec2 aUv; in vec4 aColor; in vec4 aClip; in vec3 aHole;
uniform mat4 uProj;
out vec2 vUv; out vec4 vColor; out vec4 vClip; out vec2 vPos; out vec3 vHole;
void main() {
  vUv = aUv; vColor = aColor; vClip = aClip; vPos = aPos; vHole = aHole;
  gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";

// Outside the clip only alpha becomes 0, so hiding the pixel depends on alpha blending. A negative
// hole radius means no hole. With radius 50, alpha is 0 up to 48 from the centre, half at 49 and
// full from 50 outwards.
const char* kUiFs = R"(
in vec2 vUv; in vec4 vColor; in vec4 vClip; in vec2 vPos; in vec3 vHole;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  // Clipping without discard keeps the software rasteriser on its fast path.
  vec2 inside = step(vClip.xy, vPos) * step(vPos, vClip.zw);
  vec4 c = vColor * texture(uTex, vUv);
  c.a *= inside.x * inside.y;
  if (vHole.z >= 0.0) c.a *= smoothstep(vHole.z - 2.0, vHole.z, distance(vPos, vHole.xy));
  fragColor = c;
}
)";

// Needs no vertex buffer: drawing three vertices gives one triangle at (-1,-1), (3,-1) and (-1,3),
// which covers the whole target without a diagonal seam. The part on screen has UVs from 0 to 1.
const char* kBlitVs = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha is copied too. When source and target sizes differ, the source texture's filter decides
// how the stretch looks.
const char* kCopyFs = R"(
in vec2 vUv; uniform sampler2D uTex; out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv); }
)";

// Pass 0: a 4-tap box down-sample keeping only what is brighter than "_Threshold".
const char* kBloomPrefilterFs = R"(
in vec2 vUv; uniform sampler2D uTex; uniform vec2 uTexel; uniform float uThreshold; out vec4 fragColor;
void main() {
  vec4 o = uTexel.xyxy * vec4(-1.0, -1.0, 1.0, 1.0);
  vec3 c = (texture(uTex, vUv + o.xy).rgb + texture(uTex, vUv + o.zy).rgb +
            texture(uTex, vUv + o.xw).rgb + texture(uTex, vUv + o.zw).rgb) * 0.25;
  float b = max(c.r, max(c.g, c.b));
  float k = max(b - uThreshold, 0.0) / max(b, 1e-4);
  fragColor = vec4(c * k, 1.0);
}
)";

// Pass 1: a 4-tap box down-sample.
const char* kBloomDownFs = R"(
in vec2 vUv; uniform sampler2D uTex; uniform vec2 uTexel; out vec4 fragColor;
void main() {
  vec4 o = uTexel.xyxy * vec4(-1.0, -1.0, 1.0, 1.0);
  fragColor = vec4((texture(uTex, vUv + o.xy).rgb + texture(uTex, vUv + o.zy).rgb +
                    texture(uTex, vUv + o.xw).rgb + texture(uTex, vUv + o.zw).rgb) * 0.25, 1.0);
}
)";

// Pass 2: a tent up-sample of the smaller level added to "_BloomTex" (the down level of this size).
const char* kBloomUpFs = R"(
in vec2 vUv; uniform sampler2D uTex; uniform sampler2D uBloomTex; uniform vec2 uTexel; out vec4 fragColor;
void main() {
  vec4 o = uTexel.xyxy * vec4(-0.5, -0.5, 0.5, 0.5);
  vec3 up = (texture(uTex, vUv + o.xy).rgb + texture(uTex, vUv + o.zy).rgb +
             texture(uTex, vUv + o.xw).rgb + texture(uTex, vUv + o.zw).rgb) * 0.25;
  fragColor = vec4(up + texture(uBloomTex, vUv).rgb, 1.0);
}
)";

// Pass 3: the source plus "_BloomTex" scaled by "_Intensity".
const char* kBloomCombineFs = R"(
in vec2 vUv; uniform sampler2D uTex; uniform sampler2D uBloomTex; uniform float uIntensity; out vec4 fragColor;
void main() {
  vec4 s = texture(uTex, vUv);
  fragColor = vec4(s.rgb + texture(uBloomTex, vUv).rgb * uIntensity, s.a);
}
)";

}  // namespace shaders
}  // namespace engine
