/*
 * Draws the world through OpenGL. RenderFrame orders the live cameras, gives scene cameras a
 * smaller target when the render scale is below 1, and hands each to RenderCamera, which refreshes
 * static batches and the shadow map, then draws opaque items, batches, sky, blob shadows,
 * transparent items, particles, UI and camera effects in that order. Meshes and textures are
 * uploaded when first drawn and stamped with their version and the context generation, so an edit
 * or a new context leads to a new upload. Init must succeed before anything draws, and Shutdown
 * must run while the context still exists.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/GlApi.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ShadowMap.h"
#include "engine/render/Shaders.h"
#include "engine/render/UiRenderer.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {

// What a material asks of the surface program.
struct SurfaceState {
  bool transparent = false;
  bool additive = false;
  bool lit = true;
  bool twoSided = false;
  // -1 means the material does not dissolve; any value above it selects the program that may
  // discard pixels.
  float dissolve = -1;
  glm::vec4 color{1};
  glm::vec3 emission{0};
  float gloss = 0, metallic = 0;
  // Borrowed from the material, so a state must not outlive it.
  Texture* texture = nullptr;
};

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Works the state out from parts of the shader's name and a few properties. "Unlit/Transparent"
// gives blended and unlit, and a name with both "Particles" and "Additive" gives blended, additive
// and unlit. The match is case-sensitive. A null material gives the defaults: opaque, lit, white.
SurfaceState StateOf(const Material* m) {
  SurfaceState s;
  if (!m) return s;
  const std::string& sh = m->shader;
  s.transparent = m->renderQueue >= 3000 || Contains(sh, "Transparent") || Contains(sh, "Alpha") ||
                  Contains(sh, "Fade") || Contains(sh, "Particles");
  s.additive = Contains(sh, "Additive");
  s.lit = !(Contains(sh, "Unlit") || Contains(sh, "Particles") || Contains(sh, "UI"));
  // Without "_Cull" the value is 2 and back faces are culled; only 0 makes a surface two-sided.
  s.twoSided = m->GetFloat("_Cull", 2) == 0;
  auto it = m->floats.find("_DisslveAmount");
  // A material that has this key goes to the dissolving program even at 0; one without it stays at
  // -1.
  if (it != m->floats.end()) s.dissolve = it->second;
  s.color = m->GetColor("_Color", glm::vec4(1));
  s.emission = glm::vec3(m->GetColor("_EmissionColor", glm::vec4(0)));
  s.gloss = std::clamp(m->GetFloat("_Glossiness", 0), 0.0f, 1.0f);
  s.metallic = std::clamp(m->GetFloat("_Metallic", 0), 0.0f, 1.0f);
  auto t = m->textures.find("_MainTex");
  if (t != m->textures.end() && t->second) s.texture = t->second.get();
  return s;
}

// Context 2 and version 5 pack into 2 * 2^40 + 5. Versions must stay below 2^40 or they would run
// into the context part.
constexpr std::uint64_t kGenShift = 40;  // GPU versions carry the context generation above this bit
// The light's box reaches this many metres along the light both ways.
constexpr float kShadowDepth = 60;
// Shadow look-ups: offset along the surface normal, and the depth bias, in shadow-map texels.
constexpr float kShadowNormalOffsetTexels = 1.2f;
constexpr float kShadowDepthBiasTexels = 0.5f;

}  // namespace

// Holds the GL objects the render system itself owns in one context. Init and Shutdown swap the
// whole struct, so no handle is carried from one context to the next.
struct RenderSystem::Impl {
  // The surface program by quality (0 low, 1 high) and whether it can dissolve.
  ShaderProgram surface[2][2];
  ShaderProgram shadowCaster, sky, sprite, uiProg, copy, bloom[4];
  ShadowMap shadow;
  // A single white texel bound wherever a texture is missing, so each draw has something to
  // sample.
  GLuint white = 0;
  // Holds no attributes. Full-screen triangles take their corners from the vertex number, yet a
  // core profile still needs a vertex array bound to draw.
  GLuint emptyVao = 0;
  GLuint spriteVao = 0, spriteVbo = 0;
  std::vector<float> spriteVerts;
  std::unique_ptr<UiRenderer> ui;

  // Several static renderers merged into one buffer with vertices already in world space. The
  // batch shares ownership of its material, so the material lives as long as the batch.
  struct StaticBatch {
    std::shared_ptr<Material> material;
    int layer = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    int indexCount = 0;
    bool castShadows = false;
    Bounds bounds;
  };
  std::vector<StaticBatch> batches;
  // Per shadow caster (by instance id): its transform's version and for how many frames it has
  // stayed that; forgotten once the caster is no longer drawn.
  struct CasterHistory {
    std::uint64_t version = 0;
    int stillFrames = 0;
    // The frame that last looked at this caster. It keeps several cameras in one frame from
    // counting it as still more than once.
    int seenFrame = 0;
  };
  std::unordered_map<int, CasterHistory> casterHistory;
  // What the batches were built from: the renderer generation, a fingerprint of transforms and
  // ids, and the number of static renderers. If any of them differs, the batches are rebuilt.
  std::uint64_t batchGeneration = 0, batchVersions = 0;
  size_t batchCount = 0;

  // Leaves the remembered generation and counts as they are, so a caller must rebuild the batches
  // or drop the whole Impl; otherwise the empty list would pass for current.
  void FreeBatches() {
    for (auto& b : batches) {
      gl::DeleteVertexArrays(1, &b.vao);
      gl::DeleteBuffers(1, &b.vbo);
      gl::DeleteBuffers(1, &b.ibo);
    }
    batches.clear();
  }
};

RenderSystem::RenderSystem() : m_impl(std::make_unique<Impl>()) {}
RenderSystem::~RenderSystem() = default;

RenderSystem& RenderSystem::Get() {
  static RenderSystem* s = new RenderSystem();  // outlives static destructors of assets
  return *s;
}

// Valid only once Init has created the UI renderer, and no longer after Shutdown.
UiRenderer& RenderSystem::ui() { return *m_impl->ui; }

namespace {
// Buffers from an earlier context are left alone, because their numbers may by now name other
// objects in the current one.
void ReleaseMesh(Mesh& m) {
  auto& rs = RenderSystem::Get();
  if (!rs.ready() || (m.gpuVersion >> kGenShift) != rs.contextGeneration()) return;
  gl::DeleteVertexArrays(1, &m.gpuVao);
  gl::DeleteBuffers(1, &m.gpuVbo);
  gl::DeleteBuffers(1, &m.gpuIbo);
  m.gpuVao = m.gpuVbo = m.gpuIbo = 0;
}
}  // namespace

// Loads the entry points, compiles each program, and makes the shared objects and the UI renderer.
// The first failure returns false with the reason in `error`; m_ready is set only at the end,
// after every step has worked.
bool RenderSystem::Init(ProcLoader loader, bool es, std::string* error) {
  const char* missing = nullptr;
  gl::SetEs(es);
  if (!gl::Load(loader, &missing)) {
    if (error) *error = std::string("GL entry point missing: ") + (missing ? missing : "?");
    return false;
  }
  // Raising the generation makes every handle from an earlier context stale at once, without
  // visiting the meshes and textures that hold them.
  ++m_context;
  m_impl = std::make_unique<Impl>();
  auto* ver = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
  auto* ren = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
  m_glVersion = ver ? ver : "";
  m_glRenderer = ren ? ren : "";
  std::string err;
  Impl& I = *m_impl;
  // The variants are the same sources with defines put in front; the last one stacks both. GLSL
  // wants #version before such lines, so the stored sources cannot carry one themselves. These
  // strings must outlive the loop below, as the table keeps pointers into them.
  const std::string lowFs = std::string("#define HS_LOW_QUALITY\n") + shaders::kSurfaceFs;
  const std::string lowVs = std::string("#define HS_LOW_QUALITY\n") + shaders::kSurfaceVs;
  const std::string dissolveFs = std::string("#define HS_DISSOLVE\n") + shaders::kSurfaceFs;
  const std::string lowDissolveFs = std::string("#define HS_DISSOLVE\n") + lowFs;
  // `attrs` names the vertex inputs in the same order as the sizes passed to FloatAttributes:
  // position 3, normal 3, uv 2, colour 4, joints 4, weights 4. Change both together.
  struct P {
    ShaderProgram* p;
    const char *name, *vs, *fs, *attrs;
  } progs[] = {
      {&I.surface[1][0], "surface", shaders::kSurfaceVs, shaders::kSurfaceFs, "aPos,aNormal,aUv,aColor,aJoints,aWeights"},
      {&I.surface[0][0], "surface (low quality)", lowVs.c_str(), lowFs.c_str(), "aPos,aNormal,aUv,aColor,aJoints,aWeights"},
      {&I.surface[1][1], "surface (dissolving)", shaders::kSurfaceVs, dissolveFs.c_str(), "aPos,aNormal,aUv,aColor,aJoints,aWeights"},
      {&I.surface[0][1], "surface (low quality, dissolving)", lowVs.c_str(), lowDissolveFs.c_str(),
       "aPos,aNormal,aUv,aColor,aJoints,aWeights"},
      {&I.shadowCaster, "shadow caster", shaders::kShadowVs, shaders::kShadowFs, "aPos,aNormal,aUv,aColor,aJoints,aWeights"},
      {&I.sky, "sky", shaders::kSkyVs, shaders::kSkyFs, ""},
      {&I.sprite, "sprite", shaders::kSpriteVs, shaders::kSpriteFs, "aPos,aUv,aColor"},
      {&I.uiProg, "ui", shaders::kUiVs, shaders::kUiFs, "aPos,aUv,aColor,aClip,aHole"},
      {&I.copy, "copy", shaders::kBlitVs, shaders::kCopyFs, ""},
      {&I.bloom[0], "bloom prefilter", shaders::kBlitVs, shaders::kBloomPrefilterFs, ""},
      {&I.bloom[1], "bloom down", shaders::kBlitVs, shaders::kBloomDownFs, ""},
      {&I.bloom[2], "bloom up", shaders::kBlitVs, shaders::kBloomUpFs, ""},
      {&I.bloom[3], "bloom combine", shaders::kBlitVs, shaders::kBloomCombineFs, ""},
  };
  for (auto& p : progs) {
    if (!p.p->Build(p.name, p.vs, p.fs, p.attrs, &err)) {
      if (error) *error = std::string("shader ") + p.name + ": " + err;
      return false;
    }
  }
  gl::GenTextures(1, &I.white);
  gl::BindTexture(GL_TEXTURE_2D, I.white);
  const std::uint8_t px[4] = {255, 255, 255, 255};
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // The default minifying filter expects mip levels; with a single level the texture would count
  // as incomplete and sample as black.
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl::GenVertexArrays(1, &I.emptyVao);
  gl::GenVertexArrays(1, &I.spriteVao);
  gl::GenBuffers(1, &I.spriteVbo);
  gl::BindVertexArray(I.spriteVao);
  gl::BindBuffer(GL_ARRAY_BUFFER, I.spriteVbo);
  // Nine floats a vertex: position, uv and colour. The blob and billboard code writes the same
  // layout and divides by 9 to count vertices.
  gl::FloatAttributes({3, 2, 4});
  gl::BindVertexArray(0);
  I.ui = std::make_unique<UiRenderer>();
  if (!I.ui->Init(I.uiProg, &err)) {
    if (error) *error = "ui: " + err;
    return false;
  }
  // Pixel rows are tightly packed, without padding to GL's default of four bytes.
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  SetMeshReleaser(ReleaseMesh);
  // The pointer gets a deleter that does nothing, since the fonts belong to the UI renderer.
  // Shutdown therefore clears it before that renderer goes.
  if (I.ui->hasFonts()) TextMetrics::Set(std::shared_ptr<TextMetrics>(&I.ui->fonts(), [](TextMetrics*) {}));
  m_ready = true;
  Log::Debug("renderer: " + m_glVersion + " on " + m_glRenderer);
  return true;
}

// The order matters: the target pool is emptied while m_ready is still true, because ReleaseTarget
// deletes GL objects only then, and the text metrics are dropped before the fonts they point to.
void RenderSystem::Shutdown() {
  if (!m_ready) return;
  RenderTexture::ClearPool();
  TextMetrics::Set(nullptr);
  m_impl->FreeBatches();
  m_impl->shadow.Release();
  if (m_impl->ui) m_impl->ui->Shutdown();
  gl::DeleteTextures(1, &m_impl->white);
  gl::DeleteVertexArrays(1, &m_impl->emptyVao);
  gl::DeleteVertexArrays(1, &m_impl->spriteVao);
  gl::DeleteBuffers(1, &m_impl->spriteVbo);
  m_impl = std::make_unique<Impl>();  // programs die here, while the context still exists
  m_ready = false;
}

// At least 1 each way, so sizes worked out from it never reach zero.
void RenderSystem::SetScreenSize(int w, int h) {
  m_screenW = std::max(1, w);
  m_screenH = std::max(1, h);
}

// Returns the id to pass to RemoveBillboardCollector. Ids count upwards and are not handed out
// again, so a late removal cannot hit a newer collector.
int RenderSystem::AddBillboardCollector(BillboardCollector c) {
  m_collectors.push_back({m_nextCollector, std::move(c)});
  return m_nextCollector++;
}

// Registration order matters: for each component, RenderCamera takes the first matcher that
// accepts it.
void RenderSystem::RegisterEffect(EffectMatcher matches, EffectRunner run) {
  m_effects.push_back({std::move(matches), std::move(run)});
}

void RenderSystem::RemoveBillboardCollector(int id) {
  std::erase_if(m_collectors, [id](auto& e) { return e.first == id; });
}

// ------------------------------------------------------------------ textures and targets

std::uint32_t RenderSystem::TextureHandle(Texture* tex) {
  // Null textures, targets that cannot be made and pixels that cannot be had all give the white
  // texel. An upload changes the current 2D binding, so callers bind the returned handle
  // afterwards.
  if (!tex) return m_impl->white;
  if (auto* rt = dynamic_cast<RenderTexture*>(tex)) {
    EnsureTarget(*rt);
    return rt->m_color ? rt->m_color : m_impl->white;
  }
  if (!tex->Realize()) return m_impl->white;
  // The handle is current only if both the texture's version and the context match.
  std::uint64_t want = tex->version | (m_context << kGenShift);
  if (tex->gpuHandle && tex->gpuVersion == want) return tex->gpuHandle;
  // An edited texture keeps its GL object and gets new contents; one from an earlier context needs
  // a new object, as its old number means nothing here.
  bool fresh = !tex->gpuHandle || (tex->gpuVersion >> kGenShift) != m_context;
  GLuint id = fresh ? 0 : tex->gpuHandle;
  if (fresh) gl::GenTextures(1, &id);
  gl::BindTexture(GL_TEXTURE_2D, id);
  // Rows are stored top first; GL wants the bottom row first so v = 0 is the bottom.
  std::vector<std::uint8_t> flipped(tex->pixels.size());
  // Four bytes a pixel. With a height of 4, output row 0 takes source row 3.
  const size_t row = size_t(tex->width) * 4;
  for (int y = 0; y < tex->height; ++y)
    std::memcpy(&flipped[size_t(y) * row], &tex->pixels[size_t(tex->height - 1 - y) * row], row);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width, tex->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  gl::LinearClampParameters();
  tex->gpuHandle = id;
  tex->gpuVersion = want;
  return id;
}

// Makes the target's GL objects if this context has none yet and returns whether it can be drawn
// to. Creating one ends with framebuffer 0 bound, so BindTarget binds the target after this call.
bool RenderSystem::EnsureTarget(RenderTexture& rt) {
  if (!m_ready || rt.width <= 0 || rt.height <= 0) return false;
  // Width and height are read only on creation; a target that changes size must go through
  // ReleaseTarget first.
  if (rt.m_fbo && rt.m_context == m_context) return true;
  // Numbers from an earlier context are dropped without deleting, since here they could name
  // something else.
  rt.m_fbo = rt.m_color = rt.m_depthRb = 0;
  rt.m_context = m_context;
  gl::GenTextures(1, &rt.m_color);
  gl::BindTexture(GL_TEXTURE_2D, rt.m_color);
  // Null pixels reserve storage only; the contents are undefined until something clears or draws
  // over them.
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rt.width, rt.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl::LinearClampParameters();
  gl::GenFramebuffers(1, &rt.m_fbo);
  gl::BindFramebuffer(GL_FRAMEBUFFER, rt.m_fbo);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt.m_color, 0);
  if (rt.depth > 0) {
    gl::GenRenderbuffers(1, &rt.m_depthRb);
    gl::BindRenderbuffer(GL_RENDERBUFFER, rt.m_depthRb);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, rt.width, rt.height);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rt.m_depthRb);
  }
  GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Log::Error("render target " + std::to_string(rt.width) + "x" + std::to_string(rt.height) + " is incomplete");
    // Clears the handles as well, so the next use tries again instead of taking the broken target
    // for a finished one.
    ReleaseTarget(rt);
    return false;
  }
  return true;
}

// Deletes only in the context that made the objects, but zeroes the handles in either case, so
// calling it twice does no harm.
void RenderSystem::ReleaseTarget(RenderTexture& rt) {
  if (m_ready && rt.m_context == m_context) {
    if (rt.m_fbo) gl::DeleteFramebuffers(1, &rt.m_fbo);
    if (rt.m_color) gl::DeleteTextures(1, &rt.m_color);
    if (rt.m_depthRb) gl::DeleteRenderbuffers(1, &rt.m_depthRb);
  }
  rt.m_fbo = rt.m_color = rt.m_depthRb = 0;
}

// Binds the target, or the screen when it is null or cannot be made. `w` and `h` report what was
// really bound, so callers should size the viewport from them and not from the target they asked
// for.
void RenderSystem::BindTarget(RenderTexture* target, int& w, int& h) {
  if (target && EnsureTarget(*target)) {
    gl::BindFramebuffer(GL_FRAMEBUFFER, target->m_fbo);
    w = target->width;
    h = target->height;
  } else {
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    w = m_screenW;
    h = m_screenH;
  }
}

// ------------------------------------------------------------------ meshes

namespace {
// Vertex layout of every mesh: position, normal, uv, colour; skinned meshes add four joint slots
// and their weights.
void Upload(Mesh& m, std::uint64_t context) {
  std::uint64_t want = m.version | (context << kGenShift);
  if (m.gpuVao && m.gpuVersion == want) return;
  // A new version of the same mesh reuses its buffers and replaces only their contents.
  if (!m.gpuVao || (m.gpuVersion >> kGenShift) != context) {
    gl::GenVertexArrays(1, &m.gpuVao);
    gl::GenBuffers(1, &m.gpuVbo);
    gl::GenBuffers(1, &m.gpuIbo);
  }
  // Weights are checked too because the loop reads both arrays by vertex index. Skinned vertices
  // take 12 + 8 = 20 floats.
  const bool skinned = m.skinned() && m.boneWeights.size() == m.vertices.size();
  std::vector<float> data;
  data.reserve(m.vertices.size() * (skinned ? 20 : 12));
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    // Arrays shorter than the vertex list are filled in: normal up, uv zero, colour white. Each
    // vertex thus has its full set of floats, which the fixed stride needs.
    glm::vec3 n = i < m.normals.size() ? m.normals[i] : glm::vec3(0, 1, 0);
    glm::vec2 t = i < m.uv.size() ? m.uv[i] : glm::vec2(0);
    glm::vec4 c = i < m.colors.size() ? m.colors[i] : glm::vec4(1);
    data.insert(data.end(), {m.vertices[i].x, m.vertices[i].y, m.vertices[i].z, n.x, n.y, n.z, t.x, t.y, c.r, c.g, c.b, c.a});
    if (skinned) {
      const glm::vec4 &j = m.boneIndices[i], &w = m.boneWeights[i];
      data.insert(data.end(), {j.x, j.y, j.z, j.w, w.x, w.y, w.z, w.w});
    }
  }
  gl::BindVertexArray(m.gpuVao);
  gl::BindBuffer(GL_ARRAY_BUFFER, m.gpuVbo);
  gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
  // The index buffer binding is stored in the vertex array, so it has to be bound while that array
  // is. The draw code later binds the vertex array alone.
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpuIbo);
  gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.triangles.size() * 4), m.triangles.data(), GL_STATIC_DRAW);
  if (skinned)
    gl::FloatAttributes({3, 3, 2, 4, 4, 4});
  else
    gl::FloatAttributes({3, 3, 2, 4});
  gl::BindVertexArray(0);
  m.gpuVersion = want;
}

// A merged batch (12 floats a vertex, position first) cut into pieces by the ground cell each
// triangle's centre falls in, each piece with only the vertices it uses; one piece when the batch
// is small.
using BatchPiece = std::pair<std::vector<float>, std::vector<std::uint32_t>>;
// A small batch is moved out, which leaves the caller's vectors empty; a big one is only read.
// Triangles are not split, so a piece can reach beyond its cell, and its bounds must come from its
// vertices.
std::vector<BatchPiece> Pieces(std::vector<float>& data, std::vector<std::uint32_t>& idx) {
  std::vector<BatchPiece> out;
  if (idx.size() / 3 <= size_t(RenderSystem::kBatchPieceTriangles)) {
    out.emplace_back(std::move(data), std::move(idx));
    return out;
  }
  auto at = [&](std::uint32_t v) { return glm::vec3(data[size_t(v) * 12], data[size_t(v) * 12 + 1], data[size_t(v) * 12 + 2]); };
  std::map<std::pair<int, int>, std::vector<std::uint32_t>> cells;
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    glm::vec3 c = (at(idx[t]) + at(idx[t + 1]) + at(idx[t + 2])) / 3.0f;
    // floor and not a plain cast: a centre just below 0 belongs to cell -1, while truncation would
    // give 0 and make the cells round the origin twice as wide.
    auto& cell = cells[{int(std::floor(c.x / RenderSystem::kBatchPieceSize)), int(std::floor(c.z / RenderSystem::kBatchPieceSize))}];
    cell.insert(cell.end(), {idx[t], idx[t + 1], idx[t + 2]});
  }
  std::vector<std::uint32_t> remap(data.size() / 12);
  for (auto& [cell, tris] : cells) {
    BatchPiece piece;
    // The numbering starts afresh for each cell, so a vertex used in two cells is stored in both.
    // For indices 7, 9, 7 the piece stores two vertices and the indices 0, 1, 0.
    std::fill(remap.begin(), remap.end(), UINT32_MAX);
    for (std::uint32_t v : tris) {
      if (remap[v] == UINT32_MAX) {
        remap[v] = std::uint32_t(piece.first.size() / 12);
        piece.first.insert(piece.first.end(), data.begin() + std::ptrdiff_t(v) * 12, data.begin() + std::ptrdiff_t(v) * 12 + 12);
      }
      piece.second.push_back(remap[v]);
    }
    out.push_back(std::move(piece));
  }
  return out;
}

struct Plane {
  glm::vec4 p;
};
// Frustum planes of a view-projection matrix (GL clip space).
void FrustumPlanes(const glm::mat4& vp, glm::vec4 out[6]) {
  // After transposing, t[i] is row i of the matrix. Clip space keeps points with -w <= x <= w, so
  // row 3 plus row 0 is zero or more on the inner side of the left plane. The planes face inwards
  // and are not normalised, which is enough for the sign test in Visible.
  glm::mat4 t = glm::transpose(vp);
  out[0] = t[3] + t[0];
  out[1] = t[3] - t[0];
  out[2] = t[3] + t[1];
  out[3] = t[3] - t[1];
  out[4] = t[3] + t[2];
  out[5] = t[3] - t[2];
}
// `r` is how far the box reaches along the plane normal, so the test asks whether even its nearest
// corner lies outside. With plane (1, 0, 0, 0), centre x = -2 and half size 1, the sum is -1 and
// the box is culled. A box near an edge of the frustum may pass while out of view, which only
// costs a draw.
bool Visible(const glm::vec4 planes[6], const Bounds& b) {
  glm::vec3 c = b.center(), e = b.extents();
  for (int i = 0; i < 6; ++i) {
    glm::vec3 n(planes[i]);
    float r = e.x * std::abs(n.x) + e.y * std::abs(n.y) + e.z * std::abs(n.z);
    if (glm::dot(n, c) + planes[i].w + r < 0) return false;
  }
  return true;
}

// Callers read the game object, the mesh and the material list without further checks, so they
// must filter with this first.
bool ActiveRenderer(Renderer* r) {
  return r->IsAlive() && r->gameObject() && r->isActiveAndEnabled() && r->drawMesh() && !r->sharedMaterials.empty();
}
}  // namespace

// Any stored value other than Low reads as High.
RenderQuality RenderSystem::quality() const {
  return PlayerPrefs::GetInt(kQualityKey, int(RenderQuality::High)) == int(RenderQuality::Low) ? RenderQuality::Low
                                                                                              : RenderQuality::High;
}

void RenderSystem::SetQuality(RenderQuality q) { PlayerPrefs::SetInt(kQualityKey, int(q)); }

namespace {
float ClampRenderScale(float s) {
  // NaN and nonsense fall back to full size rather than to a blur.
  return std::isfinite(s) && s > 0 ? std::clamp(s, RenderSystem::kMinRenderScale, 1.0f) : 1.0f;
}
}  // namespace

// Each quality level has its own key, so switching quality brings back the scale chosen for that
// level. The stored value is clamped on reading as well as on writing.
float RenderSystem::renderScale() const {
  RenderQuality q = quality();
  return ClampRenderScale(PlayerPrefs::GetFloat(RenderScaleKey(q), DefaultRenderScale(q)));
}

void RenderSystem::SetRenderScale(float scale) { PlayerPrefs::SetFloat(RenderScaleKey(quality()), ClampRenderScale(scale)); }

namespace {
// Sets the skinning uniforms of `program` for a renderer (off for rigid ones).
void BindSkin(ShaderProgram& program, Renderer* r, std::vector<glm::mat4>& joints, std::vector<float>& rows) {
  // `program` must be the one in use, because uniforms go to the current program. `joints` and
  // `rows` are scratch space that callers keep between draws to save allocations.
  auto* skin = dynamic_cast<SkinnedMeshRenderer*>(r);
  if (!skin || !skin->skinning()) {
    // Has to be switched off explicitly: uniforms keep their value, and a rigid mesh drawn after a
    // character would otherwise be skinned.
    gl::Uniform1i(program.Uniform("uSkinned"), 0);
    return;
  }
  skin->ComputeJointMatrices(joints);
  // No more than the first 64 joints are sent.
  size_t n = std::min(joints.size(), size_t(64));
  // Twelve floats a joint. glm indexes by column first, so the translation in column 3 lands at
  // offsets 3, 7 and 11.
  rows.resize(n * 12);
  // Three rows of each affine matrix (the shader's mat3x4 columns).
  for (size_t i = 0; i < n; ++i)
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) rows[i * 12 + size_t(row) * 4 + size_t(col)] = joints[i][col][row];
  gl::Uniform1i(program.Uniform("uSkinned"), 1);
  gl::UniformMatrix3x4fv(program.Uniform("uJoints"), GLsizei(n), GL_FALSE, rows.data());
}

// Floors and other flat sheets would fill the whole shadow map and shade nothing.
bool Flat(const Bounds& b) { return b.max.y - b.min.y < 0.02f; }

// One opaque material is enough for the whole mesh to cast; empty slots do not count.
bool CastsShadow(Renderer* r) {
  if (!r->castShadows) return false;
  for (auto& m : r->sharedMaterials)
    if (m && !StateOf(m.get()).transparent && !StateOf(m.get()).additive) return true;
  return false;
}
}  // namespace

// ------------------------------------------------------------------ frame

namespace {
// Every playing particle system of the world, one batch each (soft round dots).
void CollectParticleSystems(std::vector<BillboardBatch>& out) {
  World::Get().ForEachActive([&](Component* c) {
    auto* ps = dynamic_cast<ParticleSystem*>(c);
    if (!ps || !ps->IsAlive() || ps->particleCount() == 0 || !ps->gameObject()) return;
    BillboardBatch b;
    b.layer = ps->gameObject()->layer;
    b.items.reserve(ps->particles().size());
    for (const Particle& p : ps->particles())
      b.items.push_back({ps->WorldPosition(p), glm::vec2(p.size), p.rotation, p.color, {0, 0, 1, 1}});
    out.push_back(std::move(b));
  });
}
}  // namespace

void RenderSystem::RenderFrame() {
  if (!m_ready) return;
  // Keeps the finished frame's counts before the new ones start from zero.
  m_last = m_stats;
  m_stats = {};
  ++m_frame;
  RenderTexture::ReleaseUnusedTemporaries();
  std::vector<Camera*> cams;
  for (Camera* c : Camera::allCameras())
    if (c->IsAlive() && c->isActiveAndEnabled()) cams.push_back(c);
  // Cameras with a texture go first, so screen cameras can show that texture in the same frame.
  // The stable sort leaves cameras of equal depth in the order they were listed.
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) {
    if (bool(a->targetTexture) != bool(b->targetTexture)) return bool(a->targetTexture);  // targets first
    return a->depth < b->depth;
  });
  // glClear obeys the colour mask, depth mask and scissor box, so all three are reset in case an
  // earlier draw left them narrowed.
  auto clear = [this](RenderTexture* target) {
    int w, h;
    BindTarget(target, w, h);
    gl::Viewport(0, 0, w, h);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_SCISSOR_TEST);
    gl::ClearColor(0, 0, 0, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  };
  clear(nullptr);
  // The screen's scene cameras draw into a smaller target when the render scale asks for it;
  // it is stretched onto the screen before any UI is drawn, so the UI stays sharp.
  const float scale = renderScale();
  std::shared_ptr<RenderTexture> scene;
  bool sceneOpen = false;
  if (scale < 1) {
    // A small target is worth making only if some screen camera draws no UI.
    for (Camera* c : cams)
      if (!c->targetTexture && !c->drawsUi()) sceneOpen = true;
    if (sceneOpen) {
      // A 1280 x 720 screen at scale 0.75 gives a 960 x 540 target.
      scene = RenderTexture::GetTemporary(std::max(1, int(std::lround(float(m_screenW) * scale))),
                                          std::max(1, int(std::lround(float(m_screenH) * scale))), 24);
      // If the target cannot be made, the cameras draw straight to the screen at full size.
      sceneOpen = EnsureTarget(*scene);
      if (sceneOpen) clear(scene.get());
    }
  }
  // Once the UI is on the screen, later scene cameras draw straight to it (over the UI).
  auto closeScene = [&] {
    // The flag makes this run once at most, whether the first UI camera or the end of the loop
    // calls it.
    if (!sceneOpen) return;
    Blit(scene.get(), nullptr);
    sceneOpen = false;
  };
  bool uiDrawn = false;
  // With cameras scene, UI, scene, the first draws into the small target, that is stretched onto
  // the screen just before the second, and the third draws straight to the screen.
  for (Camera* c : cams) {
    if (c->targetTexture) {
      RenderCamera(*c, c->targetTexture.get());
      continue;
    }
    if (c->drawsUi()) closeScene();
    RenderCamera(*c, sceneOpen ? scene.get() : nullptr);
    if (c->drawsUi()) uiDrawn = true;
  }
  closeScene();
  if (scene) RenderTexture::ReleaseTemporary(scene);
  // When no screen camera drew the UI, it goes on top of the finished screen here.
  if (!uiDrawn) DrawUi(nullptr);
}

// Draws one camera into `target`, or the screen when that is null. The steps share GL state and
// depend on their order: each pass relies on the depth and colour left by the ones before it.
void RenderSystem::RenderCamera(Camera& camera, RenderTexture* target) {
  if (!m_ready) return;
  ++m_stats.cameras;
  Impl& I = *m_impl;
  // Effects on the camera: render into a temporary target first, then let them write the result.
  struct Effect {
    Component* component;
    int runner;  // -1: a CameraEffect
  };
  // Collected in component order, which is also the order they run in.
  std::vector<Effect> effects;
  if (camera.gameObject())
    for (auto& c : camera.gameObject()->components()) {
      if (!c->IsAlive() || !c->enabled()) continue;
      if (dynamic_cast<CameraEffect*>(c.get())) {
        effects.push_back({c.get(), -1});
        continue;
      }
      for (size_t k = 0; k < m_effects.size(); ++k)
        if (m_effects[k].first(*c)) {
          effects.push_back({c.get(), int(k)});
          // One runner per component: the first match wins.
          break;
        }
    }
  std::shared_ptr<RenderTexture> effectSource;
  RenderTexture* drawTarget = target;
  int fullW = target ? target->width : m_screenW, fullH = target ? target->height : m_screenH;
  // The scene then goes into a temporary the size of the real destination, with a depth buffer
  // since it is drawn with depth testing.
  if (!effects.empty()) {
    effectSource = RenderTexture::GetTemporary(fullW, fullH, 24);
    drawTarget = effectSource.get();
  }
  int w, h;
  BindTarget(drawTarget, w, h);
  // The camera's rect is in fractions of the target: (0.5, 0, 0.5, 1) on 1280 x 720 gives a
  // viewport at 640, 0 of 640 x 720. The scissor box repeats it because glClear ignores the
  // viewport and would wipe other cameras' parts.
  int vx = int(camera.rect.x * w), vy = int(camera.rect.y * h);
  int vw = std::max(1, int(camera.rect.z * w + 0.5f)), vh = std::max(1, int(camera.rect.w * h + 0.5f));
  gl::Viewport(vx, vy, vw, vh);
  gl::Enable(GL_SCISSOR_TEST);
  gl::Scissor(vx, vy, vw, vh);
  gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl::DepthMask(GL_TRUE);
  switch (camera.clearFlags) {
    // A skybox camera clears to the background colour too; its sky is drawn later, and the depth
    // must be reset either way.
    case CameraClearFlags::Skybox:
    case CameraClearFlags::SolidColor:
      gl::ClearColor(camera.backgroundColor.r, camera.backgroundColor.g, camera.backgroundColor.b,
                     camera.backgroundColor.a);
      gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Depth:
      gl::Clear(GL_DEPTH_BUFFER_BIT);
      break;
    case CameraClearFlags::Nothing:
      break;
  }
  gl::Disable(GL_SCISSOR_TEST);

  glm::mat4 view = camera.worldToCameraMatrix();
  glm::mat4 proj = camera.projectionMatrix();
  glm::mat4 vp = proj * view;
  glm::vec4 planes[6];
  FrustumPlanes(vp, planes);
  glm::vec3 camPos = camera.transform().position();

  // High quality draws with the shadow map (if the driver gave one); low quality with the
  // cheaper program and blob shadows.
  const bool highQuality = quality() == RenderQuality::High && shadowMapSize > 0;
  gl::Enable(GL_DEPTH_TEST);
  // Equal depth has to pass, since the sky lies on the far plane, where the cleared depth already
  // is.
  gl::DepthFunc(GL_LEQUAL);
  gl::FrontFace(GL_CW);  // the z mirror turns the engine's front faces clockwise
  gl::CullFace(GL_BACK);
  gl::Enable(GL_CULL_FACE);
  gl::Disable(GL_BLEND);

  // Two programs of the quality: [0] for most surfaces, [1] for dissolving ones (it may discard).
  ShaderProgram* programs[2] = {&I.surface[highQuality ? 1 : 0][0], &I.surface[highQuality ? 1 : 0][1]};
  // Locations differ between the two programs, so they are looked up once for each here and not by
  // name for every item.
  struct SurfaceUniforms {
    int model, color, lit, dissolve, emission, gloss, metallic, textured, skinned;
  } locs[2];
  // Uniforms belong to a program, so both get the camera-wide values now and drawing can switch
  // freely. Shadows start off and are turned on only once the shadow map has been drawn.
  for (int k = 0; k < 2; ++k) {
    ShaderProgram& p = *programs[k];
    p.Use();
    gl::UniformMatrix4fv(p.Uniform("uViewProj"), 1, GL_FALSE, &vp[0][0]);
    gl::Uniform3f(p.Uniform("uLightDir"), lightDirection.x, lightDirection.y, lightDirection.z);
    gl::Uniform3f(p.Uniform("uLightColor"), lightColor.x, lightColor.y, lightColor.z);
    gl::Uniform3f(p.Uniform("uAmbient"), ambient.x, ambient.y, ambient.z);
    gl::Uniform1i(p.Uniform("uTex"), 0);
    gl::Uniform1i(p.Uniform("uShadowMap"), 1);
    gl::Uniform3f(p.Uniform("uCamPos"), camPos.x, camPos.y, camPos.z);
    gl::Uniform3f(p.Uniform("uFogColor"), skyHorizon.r, skyHorizon.g, skyHorizon.b);
    gl::Uniform2f(p.Uniform("uFog"), fogStart, fogEnd);
    gl::Uniform1i(p.Uniform("uShadows"), 0);
    gl::Uniform1i(p.Uniform("uSkinned"), 0);
    locs[k] = {p.Uniform("uModel"), p.Uniform("uColor"),    p.Uniform("uLit"),      p.Uniform("uDissolve"),
               p.Uniform("uEmission"), p.Uniform("uGloss"), p.Uniform("uMetallic"), p.Uniform("uTextured"),
               p.Uniform("uSkinned")};
  }
  int current = 0;  // the bound one of `programs`
  programs[0]->Use();
  gl::ActiveTexture(GL_TEXTURE0);
  std::vector<glm::mat4> jointScratch;
  std::vector<float> jointRows;

  // These mirror the GL state so that applyState changes only what differs. Code that touches
  // blending, culling or depth writes directly must put the state back or update the flags.
  bool blending = false, culling = true, depthWrite = true;
  // Sets blending, depth writes, culling and the material uniforms for the next draws. The
  // uniforms go to locs[current], so the right program has to be selected first.
  auto applyState = [&](const SurfaceState& s) {
    bool wantBlend = s.transparent || s.additive;
    if (wantBlend != blending) {
      wantBlend ? gl::Enable(GL_BLEND) : gl::Disable(GL_BLEND);
      blending = wantBlend;
    }
    if (wantBlend) {
      if (s.additive)
        gl::BlendFunc(GL_SRC_ALPHA, GL_ONE);
      else
        gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Depth writes should be the opposite of blending, so equal flags mean a change is due: both
    // true turns writes off, both false turns them on.
    if (depthWrite == wantBlend) {
      gl::DepthMask(wantBlend ? GL_FALSE : GL_TRUE);
      depthWrite = !wantBlend;
    }
    // The same test for culling, which should be the opposite of two-sided.
    if (culling == s.twoSided) {
      s.twoSided ? gl::Disable(GL_CULL_FACE) : gl::Enable(GL_CULL_FACE);
      culling = !s.twoSided;
    }
    const SurfaceUniforms& u = locs[current];
    gl::Uniform4f(u.color, s.color.r, s.color.g, s.color.b, s.color.a);
    gl::Uniform1i(u.lit, s.lit ? 1 : 0);
    gl::Uniform1f(u.dissolve, s.dissolve);
    gl::Uniform3f(u.emission, s.emission.r, s.emission.g, s.emission.b);
    gl::Uniform1f(u.gloss, s.gloss);
    gl::Uniform1f(u.metallic, s.metallic);
    gl::Uniform1i(u.textured, s.texture ? 1 : 0);
    gl::BindTexture(GL_TEXTURE_2D, TextureHandle(s.texture));
  };

  // Static props: merged per material and layer, rebuilt when the set or a transform changes.
  const auto& all = Renderer::All();
  if (staticBatching) {
    // Folds each static renderer's transform version and id into one number, so moving one forces
    // a rebuild. A mesh edited in place does not change it; such an edit needs Renderer::Touch.
    std::uint64_t versions = 0;
    size_t count = 0;
    for (Renderer* r : all)
      if (r->isStatic && ActiveRenderer(r)) {
        versions = versions * 1315423911u + r->transform().version() + std::uint64_t(r->GetInstanceID());
        ++count;
      }
    if (I.batchGeneration != Renderer::Generation() || I.batchVersions != versions || I.batchCount != count) {
      I.FreeBatches();
      // The layer is part of the key because cameras accept or skip a batch by its layer. A
      // renderer with two opaque materials enters two groups.
      std::map<std::pair<Material*, int>, std::vector<Renderer*>> groups;
      // The group keys are raw pointers; this map holds the matching owners, which the batches
      // take over.
      std::map<std::pair<Material*, int>, std::shared_ptr<Material>> keep;
      for (Renderer* r : all) {
        if (!r->isStatic || !ActiveRenderer(r)) continue;
        for (auto& m : r->sharedMaterials) {
          // Blended surfaces must be sorted by distance for each camera, so they stay single
          // items. The item loop below uses the same test the other way round, which keeps a slot
          // from being drawn twice.
          if (!m || StateOf(m.get()).transparent) continue;
          auto key = std::make_pair(m.get(), r->gameObject()->layer);
          groups[key].push_back(r);
          keep[key] = m;
        }
      }
      for (auto& [key, list] : groups) {
        Impl::StaticBatch b;
        b.material = keep[key];
        b.layer = key.second;
        std::vector<float> data;
        std::vector<std::uint32_t> idx;
        b.bounds = {glm::vec3(1e30f), glm::vec3(-1e30f)};
        for (Renderer* r : list) {
          // One casting renderer makes the whole batch cast.
          b.castShadows = b.castShadows || r->castShadows;
          auto mesh = r->drawMesh();
          const glm::mat4& m = r->transform().localToWorldMatrix();
          // The inverse transpose keeps normals at right angles to the surface under uneven
          // scaling, where the plain matrix would tilt them.
          glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(m)));
          // Shifts the mesh's indices past the vertices already merged: after a first mesh of 24
          // vertices, index 5 of the next becomes 29.
          std::uint32_t base = std::uint32_t(data.size() / 12);
          for (size_t i = 0; i < mesh->vertices.size(); ++i) {
            glm::vec3 p = glm::vec3(m * glm::vec4(mesh->vertices[i], 1));
            glm::vec3 n = glm::normalize(nm * (i < mesh->normals.size() ? mesh->normals[i] : glm::vec3(0, 1, 0)));
            glm::vec2 t = i < mesh->uv.size() ? mesh->uv[i] : glm::vec2(0);
            glm::vec4 c = i < mesh->colors.size() ? mesh->colors[i] : glm::vec4(1);
            data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y, c.r, c.g, c.b, c.a});
            b.bounds.min = glm::min(b.bounds.min, p);
            b.bounds.max = glm::max(b.bounds.max, p);
          }
          // A mirrored transform turns the winding over.
          bool mirrored = glm::determinant(glm::mat3(m)) < 0;
          // A mirrored triangle 0, 1, 2 is stored as 0, 2, 1, so its front stays in front. An
          // incomplete last triangle is dropped.
          for (size_t i = 0; i + 2 < mesh->triangles.size(); i += 3) {
            idx.push_back(base + mesh->triangles[i]);
            idx.push_back(base + mesh->triangles[i + (mirrored ? 2 : 1)]);
            idx.push_back(base + mesh->triangles[i + (mirrored ? 1 : 2)]);
          }
        }
        // A big batch goes in pieces by ground cell, so the camera culls what it does not see of
        // it (a whole house's furniture is one mesh); a small one stays whole.
        for (auto& [pieceData, pieceIdx] : Pieces(data, idx)) {
          Impl::StaticBatch piece = b;
          // Measured again for each piece, since the bounds of the whole batch would make every
          // piece as hard to cull as the batch.
          piece.bounds = {glm::vec3(1e30f), glm::vec3(-1e30f)};
          for (size_t v = 0; v < pieceData.size(); v += 12) {
            glm::vec3 p(pieceData[v], pieceData[v + 1], pieceData[v + 2]);
            piece.bounds.min = glm::min(piece.bounds.min, p);
            piece.bounds.max = glm::max(piece.bounds.max, p);
          }
          gl::GenVertexArrays(1, &piece.vao);
          gl::GenBuffers(1, &piece.vbo);
          gl::GenBuffers(1, &piece.ibo);
          gl::BindVertexArray(piece.vao);
          gl::BindBuffer(GL_ARRAY_BUFFER, piece.vbo);
          gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(pieceData.size() * sizeof(float)), pieceData.data(), GL_STATIC_DRAW);
          gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, piece.ibo);
          gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(pieceIdx.size() * 4), pieceIdx.data(), GL_STATIC_DRAW);
          gl::FloatAttributes({3, 3, 2, 4});
          gl::BindVertexArray(0);
          piece.indexCount = int(pieceIdx.size());
          I.batches.push_back(std::move(piece));
        }
      }
      // Drawing order: upright pieces tallest first, then sheets smallest first (a rug before the
      // floor under it, the ground last), so what covers a sheet is drawn before it.
      std::stable_sort(I.batches.begin(), I.batches.end(), [](const Impl::StaticBatch& a, const Impl::StaticBatch& b) {
        glm::vec3 ea = a.bounds.max - a.bounds.min, eb = b.bounds.max - b.bounds.min;
        // Less than 0.1 high counts as a sheet. A 2 x 1 rug (area 2) is drawn before a 10 x 10
        // floor (area 100).
        bool fa = ea.y < 0.1f, fb = eb.y < 0.1f;
        if (fa != fb) return fb;
        return fa ? ea.x * ea.z < eb.x * eb.z : ea.y > eb.y;
      });
      I.batchGeneration = Renderer::Generation();
      I.batchVersions = versions;
      I.batchCount = count;
    }
  }

  // The light's shadow map: every opaque caster the light sees near the camera's focus.
  bool shadowsOn = false;
  if (highQuality) {
    std::string err;
    if (I.shadow.Ensure(shadowMapSize, &err)) {
      shadowsOn = true;
      // The box moves in steps of a tenth of its radius, so the static casters' depth is drawn
      // again only when it has moved (or the batches or the camera's layers changed).
      glm::vec3 focus = camPos + camera.transform().forward() * (shadowRadius * 0.6f);
      // With a shadow radius of 20, the focus lies 12 ahead of the camera and the step is 2.
      I.shadow.Fit(lightDirection, focus, shadowRadius, kShadowDepth, shadowRadius * 0.1f);
      gl::Disable(GL_CULL_FACE);  // thin and open shapes cast from both sides
      I.shadowCaster.Use();
      const glm::mat4& lvp = I.shadow.lightViewProj();
      gl::UniformMatrix4fv(I.shadowCaster.Uniform("uViewProj"), 1, GL_FALSE, &lvp[0][0]);
      const int sModel = I.shadowCaster.Uniform("uModel");
      glm::vec4 lightPlanes[6];
      FrustumPlanes(lvp, lightPlanes);
      const glm::mat4 identity(1);
      // Batch vertices are already in world space and carry no joints. drawCaster overwrites the
      // model matrix, which is why the batches must be drawn before the single casters.
      gl::UniformMatrix4fv(sModel, 1, GL_FALSE, &identity[0][0]);
      gl::Uniform1i(I.shadowCaster.Uniform("uSkinned"), 0);
      // Casters this frame: the ones that have stood still long enough go into the kept depth with
      // the static batches; the others (skinned ones, anything that moved lately) every frame.
      std::vector<Renderer*> moving, still;
      // A fingerprint of what the kept depth contains: the batches and the camera's layer mask,
      // then each still caster with its transform and mesh. When it changes, the kept depth is
      // drawn again.
      std::uint64_t stamp = (I.batchGeneration * 1315423911u + I.batchVersions) * 2654435761u + I.batchCount * 40503u +
                            std::uint32_t(camera.cullingMask);
      for (Renderer* r : all) {
        if ((staticBatching && r->isStatic) || !ActiveRenderer(r) || !camera.SeesLayer(r->gameObject()->layer) ||
            !CastsShadow(r) || Flat(r->worldBounds()) || !Visible(lightPlanes, r->worldBounds()))
          continue;
        // A caster seen for the first time gets an empty entry here.
        Impl::CasterHistory& h = I.casterHistory[r->GetInstanceID()];
        const std::uint64_t version = r->transform().version();
        // Moving sets the count back to 0; the caster is drawn every frame until it has stayed put
        // for kStillCasterFrames frames.
        if (h.version != version) {
          h.version = version;
          h.stillFrames = 0;
        } else if (h.seenFrame != m_frame) {
          ++h.stillFrames;  // once a frame, however many cameras look
        }
        h.seenFrame = m_frame;
        auto* skin = dynamic_cast<SkinnedMeshRenderer*>(r);
        auto mesh = r->drawMesh();
        // Skinned casters count as moving even when their own transform rests, because their bones
        // move the skin without changing that transform's version.
        if ((skin && skin->skinning()) || h.stillFrames < kStillCasterFrames) {
          moving.push_back(r);
          continue;
        }
        still.push_back(r);
        // Mixing in the mesh's address and version catches a mesh that was swapped or edited while
        // its object stood still.
        stamp = (stamp ^ (std::uint64_t(std::uint32_t(r->GetInstanceID())) * 2654435761u + version)) * 1099511628211u +
                reinterpret_cast<std::uintptr_t>(mesh.get()) + mesh->version;
      }
      // Drops entries not seen in this frame or the last: at frame 10 an entry from frame 8 goes
      // and one from frame 9 stays. Last frame's must stay, as a later camera this frame may still
      // look at them.
      std::erase_if(I.casterHistory, [&](const auto& e) { return e.second.seenFrame + 1 < m_frame; });
      auto drawCaster = [&](Renderer* r) {
        auto mesh = r->drawMesh();
        // The shadow pass may be the first to draw a mesh, so it uploads as the main pass does.
        Upload(*mesh, m_context);
        gl::BindVertexArray(mesh->gpuVao);
        const glm::mat4& model = r->transform().localToWorldMatrix();
        gl::UniformMatrix4fv(sModel, 1, GL_FALSE, &model[0][0]);
        BindSkin(I.shadowCaster, r, jointScratch, jointRows);
        gl::DrawElements(GL_TRIANGLES, GLsizei(mesh->triangles.size()), GL_UNSIGNED_INT, nullptr);
        CountDraw(int(mesh->triangles.size() / 3));
        ++m_stats.shadowCasters;
      };
      // With neither batching nor still casters there is no kept depth to start from, and
      // BeginCasters is told so.
      const bool kept = staticBatching || !still.empty();
      if (kept && !I.shadow.StaticCurrent(stamp)) {
        I.shadow.BeginStaticCasters();
        if (staticBatching)
          for (auto& b : I.batches) {
            if (!camera.SeesLayer(b.layer) || !b.castShadows || Flat(b.bounds) || !Visible(lightPlanes, b.bounds)) continue;
            gl::BindVertexArray(b.vao);
            gl::DrawElements(GL_TRIANGLES, b.indexCount, GL_UNSIGNED_INT, nullptr);
            CountDraw(b.indexCount / 3);
            ++m_stats.shadowCasters;
          }
        for (Renderer* r : still) drawCaster(r);
        I.shadow.EndStaticCasters(stamp);
      }
      I.shadow.BeginCasters(kept);
      for (Renderer* r : moving) drawCaster(r);
      gl::BindVertexArray(0);
      gl::Enable(GL_CULL_FACE);
      // The shadow map drew with its own framebuffer and viewport, so the camera's are put back.
      // Culling was switched on again just above, as the `culling` flag expects.
      BindTarget(drawTarget, w, h);
      gl::Viewport(vx, vy, vw, vh);
      glm::mat4 tm = I.shadow.textureMatrix();
      // With radius 20 and a map of 2048, a texel covers 40 / 2048, about 0.0195 m, and the normal
      // offset of 1.2 texels is about 0.023 m.
      const float texelMetres = 2 * shadowRadius / float(shadowMapSize);
      for (ShaderProgram* p : programs) {
        p->Use();
        gl::UniformMatrix4fv(p->Uniform("uShadowMatrix"), 1, GL_FALSE, &tm[0][0]);
        gl::Uniform1i(p->Uniform("uShadows"), 1);
        gl::Uniform1f(p->Uniform("uShadowTexel"), I.shadow.texel());
        gl::Uniform1f(p->Uniform("uShadowNormalOffset"), kShadowNormalOffsetTexels * texelMetres);
        // Stored depth runs from 0 to 1 over the box's full length of 2 * 60 = 120 m, so the bias
        // in metres is divided by that.
        gl::Uniform1f(p->Uniform("uShadowDepthBias"), kShadowDepthBiasTexels * texelMetres / (2 * kShadowDepth));
      }
      programs[current]->Use();
      // The shadow map stays on unit 1 for the whole camera. Unit 0 is made active again because
      // applyState binds its textures to whichever unit is active.
      gl::ActiveTexture(GL_TEXTURE1);
      gl::BindTexture(GL_TEXTURE_2D, I.shadow.depthTexture());
      gl::ActiveTexture(GL_TEXTURE0);
    } else {
      Log::Warning("renderer: no shadow map (" + err + "); blob shadows instead");
      // Setting the size to 0 keeps later cameras from trying again and sends them to the low
      // quality programs. This camera goes on with its shadows off and draws the blobs.
      shadowMapSize = 0;
    }
  }

  // One material slot of one renderer. The pointers are borrowed, so the mesh and material must
  // stay owned elsewhere until this call has drawn them.
  struct Item {
    Renderer* r;
    Material* m;
    Mesh* mesh;
    float dist;
    SurfaceState s;
  };
  std::vector<Item> opaque, transparent;
  for (Renderer* r : all) {
    if (!ActiveRenderer(r) || !camera.SeesLayer(r->gameObject()->layer)) continue;
    Bounds wb = r->worldBounds();
    auto mesh = r->drawMesh();
    bool batched = staticBatching && r->isStatic;
    bool visible = Visible(planes, wb);
    // Counted per camera, so one renderer can add several to the statistic.
    if (!visible) {
      ++m_stats.culled;
      continue;
    }
    float d = glm::length(wb.center() - camPos);
    for (auto& m : r->sharedMaterials) {
      SurfaceState s = StateOf(m.get());
      // Opaque slots of static renderers are already in the batches.
      if (batched && !s.transparent) continue;
      (s.transparent ? transparent : opaque).push_back({r, m.get(), mesh.get(), d, s});
    }
  }
  // Near to far, so the depth test spares the shading of what lies behind; dissolving ones last.
  std::sort(opaque.begin(), opaque.end(), [](const Item& a, const Item& b) {
    // Besides the depth order, this groups the items by program, so the opaque list switches
    // programs once at most.
    bool ad = a.s.dissolve > -1, bd = b.s.dissolve > -1;
    if (ad != bd) return bd;
    return a.dist < b.dist;
  });
  // Far to near: blending mixes with what is already there, so the things behind must be drawn
  // first.
  std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.dist > b.dist; });

  // Material uniforms belong to a program: switching programs forgets the last material.
  auto useProgram = [&](int k, Material*& lastMat) {
    if (k == current) return;
    programs[k]->Use();
    current = k;
    lastMat = nullptr;
  };
  // Goes from the widest state to the narrowest: program, material, mesh, then the object's matrix
  // and joints. `lastMat` and `lastMesh` let neighbouring items with the same material or mesh
  // skip that step.
  auto drawItem = [&](const Item& it, Material*& lastMat, Mesh*& lastMesh) {
    useProgram(it.s.dissolve > -1 ? 1 : 0, lastMat);
    if (it.m != lastMat) {
      applyState(it.s);
      lastMat = it.m;
    }
    if (it.mesh != lastMesh) {
      Upload(*it.mesh, m_context);
      gl::BindVertexArray(it.mesh->gpuVao);
      lastMesh = it.mesh;
    }
    const glm::mat4& model = it.r->transform().localToWorldMatrix();
    gl::UniformMatrix4fv(locs[current].model, 1, GL_FALSE, &model[0][0]);
    BindSkin(*programs[current], it.r, jointScratch, jointRows);
    // A negative determinant, such as a scale of (-1, 1, 1), turns the winding over. The front
    // face is flipped for this draw only, as later draws expect clockwise.
    bool mirrored = glm::determinant(glm::mat3(model)) < 0;
    if (mirrored) gl::FrontFace(GL_CCW);
    gl::DrawElements(GL_TRIANGLES, GLsizei(it.mesh->triangles.size()), GL_UNSIGNED_INT, nullptr);
    if (mirrored) gl::FrontFace(GL_CW);
    CountDraw(int(it.mesh->triangles.size() / 3));
  };
  Material* lastMat = nullptr;
  Mesh* lastMesh = nullptr;
  for (auto& it : opaque) drawItem(it, lastMat, lastMesh);

  // The static batches after the props and characters standing on them, in the order built above.
  if (staticBatching) {
    // Batch vertices are already in world space.
    const glm::mat4 identity(1);
    for (auto& b : I.batches) {
      if (!camera.SeesLayer(b.layer) || !Visible(planes, b.bounds)) continue;
      SurfaceState s = StateOf(b.material.get());
      useProgram(s.dissolve > -1 ? 1 : 0, lastMat);
      gl::UniformMatrix4fv(locs[current].model, 1, GL_FALSE, &identity[0][0]);
      // A character drawn before may have left skinning on, and batches have no joint data.
      gl::Uniform1i(locs[current].skinned, 0);
      applyState(s);
      gl::BindVertexArray(b.vao);
      gl::DrawElements(GL_TRIANGLES, b.indexCount, GL_UNSIGNED_INT, nullptr);
      CountDraw(b.indexCount / 3);
      ++m_stats.staticBatches;
    }
    // The batches changed the material uniforms and the bound vertex array, so the next item has
    // to set both again.
    lastMat = nullptr;
    lastMesh = nullptr;
  }

  // The sky after the opaque scene, on the far plane: only pixels nothing covers are shaded.
  if (camera.clearFlags == CameraClearFlags::Skybox) {
    // The flags are not updated here because the state they describe is put back after the sky.
    if (blending) gl::Disable(GL_BLEND);
    if (culling) gl::Disable(GL_CULL_FACE);
    gl::DepthMask(GL_FALSE);
    I.sky.Use();
    glm::mat4 inv = glm::inverse(vp);
    gl::UniformMatrix4fv(I.sky.Uniform("uInvViewProj"), 1, GL_FALSE, &inv[0][0]);
    gl::Uniform3f(I.sky.Uniform("uZenith"), skyZenith.r, skyZenith.g, skyZenith.b);
    gl::Uniform3f(I.sky.Uniform("uHorizon"), skyHorizon.r, skyHorizon.g, skyHorizon.b);
    gl::Uniform3f(I.sky.Uniform("uGround"), skyGround.r, skyGround.g, skyGround.b);
    // One triangle without vertex data covers the whole viewport.
    gl::BindVertexArray(I.emptyVao);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::BindVertexArray(0);
    CountDraw(1);
    if (blending) gl::Enable(GL_BLEND);
    if (culling) gl::Enable(GL_CULL_FACE);
    if (depthWrite) gl::DepthMask(GL_TRUE);
    // Uniform values stay with their program, so the camera-wide ones set at the start still hold.
    programs[current]->Use();
    lastMat = nullptr;
    lastMesh = nullptr;
  }

  // Blob shadows: one batch of soft discs just above the ground.
  auto& sv = I.spriteVerts;
  // Scratch space shared with the billboards below; clearing it keeps the memory for reuse.
  sv.clear();
  for (BlobShadow* b : BlobShadow::All()) {
    if (shadowsOn) break;  // the shadow map draws the real thing
    if (!b->IsAlive() || !b->isActiveAndEnabled() || !camera.SeesLayer(b->gameObject()->layer)) continue;
    glm::vec3 p = b->transform().position();
    // Lifted 2 cm so the disc does not flicker against ground at the same depth.
    float y = (b->followGround ? p.y : b->groundY) + 0.02f;
    float r = b->radius;
    glm::vec4 col{0, 0, 0, b->opacity};
    glm::vec3 c[4] = {{p.x - r, y, p.z - r}, {p.x - r, y, p.z + r}, {p.x + r, y, p.z + r}, {p.x + r, y, p.z - r}};
    glm::vec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Two triangles, 0 1 2 and 0 2 3, share the diagonal: six vertices of nine floats, so 54
    // floats a disc.
    for (int k : {0, 1, 2, 0, 2, 3})
      sv.insert(sv.end(), {c[k].x, c[k].y, c[k].z, uv[k].x, uv[k].y, col.r, col.g, col.b, col.a});
  }
  gl::BindVertexArray(0);
  if (!sv.empty()) {
    I.sprite.Use();
    gl::UniformMatrix4fv(I.sprite.Uniform("uViewProj"), 1, GL_FALSE, &vp[0][0]);
    gl::Uniform1i(I.sprite.Uniform("uBlob"), 1);
    gl::Uniform1i(I.sprite.Uniform("uTex"), 0);
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_CULL_FACE);
    gl::BindVertexArray(I.spriteVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, I.spriteVbo);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sv.size() * sizeof(float)), sv.data(), GL_STREAM_DRAW);
    gl::DrawArrays(GL_TRIANGLES, 0, GLsizei(sv.size() / 9));
    CountDraw(int(sv.size() / 9 / 3));
    gl::BindVertexArray(0);
    // The blob state is recorded and not undone: transparent items come next, and applyState
    // changes only what they need differently.
    blending = true;
    depthWrite = false;
    culling = false;
    programs[current]->Use();
  }

  lastMat = nullptr;
  lastMesh = nullptr;
  for (auto& it : transparent) drawItem(it, lastMat, lastMesh);
  gl::BindVertexArray(0);

  // Particles: camera-facing quads, one draw per batch.
  std::vector<BillboardBatch> batches;
  CollectParticleSystems(batches);
  // Collectors add their batches after the world's particle systems and are called once for each
  // camera drawn.
  for (auto& [id, c] : m_collectors) c(batches);
  if (!batches.empty()) {
    glm::vec3 right = camera.transform().right(), up = camera.transform().up();
    I.sprite.Use();
    gl::UniformMatrix4fv(I.sprite.Uniform("uViewProj"), 1, GL_FALSE, &vp[0][0]);
    gl::Uniform1i(I.sprite.Uniform("uTex"), 0);
    gl::Enable(GL_BLEND);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_CULL_FACE);
    gl::BindVertexArray(I.spriteVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, I.spriteVbo);
    for (auto& b : batches) {
      if (b.items.empty() || !camera.SeesLayer(b.layer)) continue;
      sv.clear();
      for (auto& p : b.items) {
        // The rotation is in degrees and turns the quad within the camera's plane. At 90 the
        // cosine is 0 and the sine 1, so the width runs along `up` and the height along minus
        // `right`.
        float a = glm::radians(p.rotation), cs = std::cos(a), sn = std::sin(a);
        glm::vec3 rx = (right * cs + up * sn) * (p.size.x * 0.5f), ry = (up * cs - right * sn) * (p.size.y * 0.5f);
        glm::vec3 c[4] = {p.position - rx - ry, p.position - rx + ry, p.position + rx + ry, p.position + rx - ry};
        // The item's uv holds a rectangle: x, y is one corner and z, w the opposite one, so an
        // item can show part of a texture.
        glm::vec2 uv[4] = {{p.uv.x, p.uv.y}, {p.uv.x, p.uv.w}, {p.uv.z, p.uv.w}, {p.uv.z, p.uv.y}};
        for (int k : {0, 1, 2, 0, 2, 3})
          sv.insert(sv.end(), {c[k].x, c[k].y, c[k].z, uv[k].x, uv[k].y, p.color.r, p.color.g, p.color.b, p.color.a});
      }
      // Without a texture, the program draws its own round blob.
      gl::Uniform1i(I.sprite.Uniform("uBlob"), b.texture ? 0 : 1);
      gl::BindTexture(GL_TEXTURE_2D, TextureHandle(b.texture.get()));
      if (b.additive)
        gl::BlendFunc(GL_SRC_ALPHA, GL_ONE);
      else
        gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(sv.size() * sizeof(float)), sv.data(), GL_STREAM_DRAW);
      gl::DrawArrays(GL_TRIANGLES, 0, GLsizei(sv.size() / 9));
      CountDraw(int(sv.size() / 9 / 3));
    }
    gl::BindVertexArray(0);
  }
  // Depth writes go back on because clearing the depth buffer obeys the mask. The other switches
  // are left off for the UI and full-screen passes, and the next camera sets its own.
  gl::DepthMask(GL_TRUE);
  gl::Disable(GL_BLEND);
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_CULL_FACE);

  // Drawn before the effects and into the same target, so the effects also change this camera's
  // UI.
  if (camera.drawsUi()) DrawUi(drawTarget);

  if (!effects.empty()) {
    // Chain: each effect reads the previous result; the last writes the real destination.
    std::shared_ptr<RenderTexture> src = effectSource;
    // With three effects the image goes from the source to temporary A, from A to temporary B, and
    // from B to the target.
    for (size_t i = 0; i < effects.size(); ++i) {
      bool last = i + 1 == effects.size();
      // No depth buffer, as these targets only pass an image along.
      std::shared_ptr<RenderTexture> dst = last ? nullptr : RenderTexture::GetTemporary(fullW, fullH, 0);
      RenderTexture* out = last ? target : dst.get();
      if (effects[i].runner < 0) {
        // The cast holds because runner -1 is recorded only after the dynamic_cast to CameraEffect
        // succeeded.
        static_cast<CameraEffect*>(effects[i].component)->OnRenderImage(*src, out);
      } else if (!m_effects[size_t(effects[i].runner)].second(*effects[i].component, *src, out)) {
        Blit(src.get(), out);  // the effect declined: pass the image through
      }
      // Each temporary is returned as soon as it has been read. The first source is left out here
      // because it is returned after the loop.
      if (src != effectSource) RenderTexture::ReleaseTemporary(src);
      src = dst;
    }
    RenderTexture::ReleaseTemporary(effectSource);
  }
}

void RenderSystem::DrawUi(RenderTexture* target) {
  if (!m_ready) return;
  DrawList own;
  const DrawList* list = &UiSystem::FrameDrawList();
  // A custom source, when set, replaces the UI system's list for this draw and does not add to it.
  if (m_uiSource) {
    m_uiSource(own);
    list = &own;
  }
  if (list->empty()) return;
  int w, h;
  BindTarget(target, w, h);
  gl::Viewport(0, 0, w, h);
  // The canvas is laid out in screen pixels; a target of another size scales it.
  int before = m_stats.drawCalls;
  m_impl->ui->Draw(*list, float(m_screenW), float(m_screenH));
  // The UI's own draws also count in drawCalls, so the difference is its share.
  m_stats.uiDrawCalls += m_stats.drawCalls - before;
}

// Draws the source over the whole destination, or the screen when that is null. A bloom material
// with pass 0 to 3 selects that bloom program; anything else is a plain copy. It leaves the
// destination bound and depth test, blending, culling and scissor off, so callers must set again
// what they need.
void RenderSystem::Blit(Texture* source, RenderTexture* destination, Material* material, int pass) {
  if (!m_ready) return;
  Impl& I = *m_impl;
  int w, h;
  BindTarget(destination, w, h);
  gl::Viewport(0, 0, w, h);
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_BLEND);
  gl::Disable(GL_CULL_FACE);
  gl::Disable(GL_SCISSOR_TEST);
  ShaderProgram* prog = &I.copy;
  bool bloom = material && Shader::IsBloom(material->shader) && pass >= 0 && pass < 4;
  if (bloom) prog = &I.bloom[pass];
  prog->Use();
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindTexture(GL_TEXTURE_2D, TextureHandle(source));
  gl::Uniform1i(prog->Uniform("uTex"), 0);
  if (bloom) {
    // The texel step comes from the source's size and not the destination's: a source 960 wide
    // gives 1 / 960. A missing source counts as 1 x 1, the size of the white texel.
    int sw = source ? std::max(1, source->width) : 1, sh = source ? std::max(1, source->height) : 1;
    gl::Uniform2f(prog->Uniform("uTexel"), 1.0f / float(sw), 1.0f / float(sh));
    gl::Uniform1f(prog->Uniform("uThreshold"), material->GetFloat("_Threshold", 1));
    gl::Uniform1f(prog->Uniform("uIntensity"), material->GetFloat("_Intensity", 0));
    gl::ActiveTexture(GL_TEXTURE1);
    // On unit 1 beside the source on unit 0; a missing texture falls back to white.
    gl::BindTexture(GL_TEXTURE_2D, TextureHandle(material->GetTexture("_BloomTex").get()));
    gl::Uniform1i(prog->Uniform("uBloomTex"), 1);
    gl::ActiveTexture(GL_TEXTURE0);
  }
  gl::BindVertexArray(I.emptyVao);
  gl::DrawArrays(GL_TRIANGLES, 0, 3);
  gl::BindVertexArray(0);
  CountDraw(1);
}

// Copies the screen's current pixels into a new texture, or returns null before Init. With `rgb`
// set the alpha is made opaque.
std::shared_ptr<Texture> RenderSystem::ReadScreen(bool rgb) {
  if (!m_ready) return nullptr;
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  auto tex = std::make_shared<Texture>(m_screenW, m_screenH);
  std::vector<std::uint8_t> raw(tex->pixels.size());
  // Reading back waits until the GPU has finished all drawing so far, so it is costly to do every
  // frame.
  gl::ReadPixels(0, 0, m_screenW, m_screenH, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  const size_t row = size_t(m_screenW) * 4;
  // GL returns the bottom row first while textures store the top row first, so the rows are turned
  // over, the reverse of the upload in TextureHandle.
  for (int y = 0; y < m_screenH; ++y)
    std::memcpy(&tex->pixels[size_t(y) * row], &raw[size_t(m_screenH - 1 - y) * row], row);
  // Alpha is every fourth byte, starting at byte 3.
  if (rgb)
    for (size_t i = 3; i < tex->pixels.size(); i += 4) tex->pixels[i] = 255;
  return tex;
}

// False for every name until the renderer is ready, so asking before Init reports no support.
bool Shader::IsSupported(const std::string& name) {
  if (!RenderSystem::Get().ready()) return false;
  return !name.empty();  // every name maps onto the surface program; the bloom shader has its passes
}

}  // namespace engine
