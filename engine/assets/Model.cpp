/*
 * Turns the bytes of a binary glTF file into engine model data: materials, meshes, nodes, skins
 * and animation clips. FromGlb lets tinygltf parse the container with file access switched off,
 * then hands the result to Converter, which fills a Model stage by stage. Later stages look up
 * what earlier ones stored, so their order matters. Geometry and transforms pass through Mirror on
 * the way in, and accessor bytes are read through a View set up by Access. Problems the converter
 * finds are thrown as BadModel, which FromGlb turns into null plus a message, so a half-filled
 * model is not returned.
 */
#include "engine/assets/Model.h"

#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <tiny_gltf.h>

namespace engine {
namespace {

// Thrown inside the converter; FromGlb turns it into the error message.
struct BadModel : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// glTF is right-handed; the engine is left-handed with the same y up: z is mirrored.
glm::vec3 Mirror(glm::vec3 v) { return {v.x, v.y, -v.z}; }
// Mirroring z keeps a turn about the z axis and reverses turns about x and y, so x and y change
// sign while w and z stay. A quarter turn about y, (w 0.707, y 0.707), becomes (w 0.707, y
// -0.707).
glm::quat Mirror(glm::quat q) { return glm::quat(q.w, -q.x, -q.y, q.z); }
// The right-hand s takes an engine vector into glTF space, m acts there, and the left-hand s
// brings the result back. In effect row 2 and column 2 are negated, and the element they share is
// negated twice and so unchanged. A translation of (1, 2, 3) becomes (1, 2, -3).
glm::mat4 Mirror(const glm::mat4& m) {
  glm::mat4 s(1);
  s[2][2] = -1;
  return s * m * s;
}

// Embedded images are kept encoded; they are decoded when a texture is first drawn.
bool KeepEncoded(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                 int size, void*) {
  // TextureAt later copies these undecoded bytes into Texture::encoded. The size is set to 0
  // because nothing has been decoded yet, and returning true lets tinygltf go on loading.
  image->image.assign(bytes, bytes + size);
  image->width = image->height = 0;
  return true;
}

// A typed window on an accessor's bytes, checked against its buffer.
struct View {
  // Points into a buffer of the parsed file and owns nothing, so a View must not outlive the
  // tinygltf model.
  const std::uint8_t* data = nullptr;
  size_t stride = 0, count = 0;
  int componentType = 0, components = 0;
  bool normalized = false;

  // Reads component c of element i, widened to double. Neither index is checked here: callers keep
  // i below count and c below components, and rely on the range checks in Access. Normalized
  // integers are scaled to 0..1 or -1..1: an unsigned byte 255 gives 1.0, while a signed byte -128
  // would give about -1.008 and is clamped to -1. The wider types go through memcpy because the
  // bytes need not be aligned for them.
  double Get(size_t i, int c) const {
    const std::uint8_t* p = data + i * stride;
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p + c * 4, 4);
        return f;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[c] / 255.0 : p[c];
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        double v = std::int8_t(p[c]);
        return normalized ? std::max(v / 127.0, -1.0) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p + c * 2, 2);
        return normalized ? v / 65535.0 : v;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p + c * 2, 2);
        return normalized ? std::max(v / 32767.0, -1.0) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t v;
        std::memcpy(&v, p + c * 4, 4);
        return v;
      }
    }
    return 0;
  }
  // Element i as a vector of N values, the fast way for the usual float data (the same values
  // Get gives).
  template <int N>
  glm::vec<N, float> Vec(size_t i) const {
    // The direct copy works because the floats of one element lie side by side; integer data has
    // to go through Get for its scaling.
    glm::vec<N, float> out;
    if (componentType == TINYGLTF_COMPONENT_TYPE_FLOAT && components >= N) {
      std::memcpy(&out[0], data + i * stride, sizeof(float) * N);
    } else {
      for (int c = 0; c < N; ++c) out[c] = float(Get(i, c));
    }
    return out;
  }
};

// Converts one parsed file, to which it keeps only a reference, so the file must outlive it. The
// stages append to the Model's lists and store indices as positions in them, so Run expects an
// empty Model.
class Converter {
 public:
  explicit Converter(const tinygltf::Model& g) : g(g) {}

  // Meshes checks material indices against m.materials, and Nodes checks mesh indices against
  // m.meshes, so each list must be filled first. CheckSkinnedMeshes needs both nodes and skins.
  // Animations comes after Nodes because it copies the node paths, which are final only once
  // sibling names have been settled.
  void Run(Model& m) {
    Materials(m);
    Meshes(m);
    Nodes(m);
    Skins(m);
    CheckSkinnedMeshes(m);
    Animations(m);
  }

 private:
  const tinygltf::Model& g;

  template <class T>
  static void CheckIndex(int index, const std::vector<T>& list, const char* what) {
    if (index < 0 || size_t(index) >= list.size())
      throw BadModel(std::string(what) + " index " + std::to_string(index) + " out of range");
  }

  // Follows accessor to buffer view to buffer, checking each index, and returns a window on the
  // bytes. `types` lists the shapes the caller can read, and `what` only names the data in error
  // messages. The component type is left to the caller, which is why Primitive refuses float
  // indices itself.
  View Access(int accessor, std::initializer_list<int> types, const char* what) const {
    CheckIndex(accessor, g.accessors, what);
    const tinygltf::Accessor& a = g.accessors[size_t(accessor)];
    if (a.sparse.isSparse) throw BadModel(std::string(what) + ": sparse accessors are not supported");
    if (std::find(types.begin(), types.end(), a.type) == types.end())
      throw BadModel(std::string(what) + ": accessor " + std::to_string(accessor) + " has the wrong type");
    CheckIndex(a.bufferView, g.bufferViews, "buffer view");
    const tinygltf::BufferView& bv = g.bufferViews[size_t(a.bufferView)];
    CheckIndex(bv.buffer, g.buffers, "buffer");
    const tinygltf::Buffer& b = g.buffers[size_t(bv.buffer)];
    int compSize = tinygltf::GetComponentSizeInBytes(std::uint32_t(a.componentType));
    int comps = tinygltf::GetNumComponentsInType(std::uint32_t(a.type));
    if (compSize <= 0 || comps <= 0) throw BadModel(std::string(what) + ": unknown component type");
    View v;
    v.componentType = a.componentType;
    v.components = comps;
    v.normalized = a.normalized;
    v.count = a.count;
    size_t elem = size_t(compSize) * size_t(comps);
    // A byteStride of 0 means tightly packed: a float VEC3 then steps 4 * 3 = 12 bytes. A stride
    // smaller than one element is refused below, since neighbouring elements would overlap.
    v.stride = bv.byteStride ? bv.byteStride : elem;
    size_t start = bv.byteOffset + a.byteOffset;
    if (bv.byteOffset + bv.byteLength > b.data.size() || v.stride < elem)
      throw BadModel(std::string(what) + ": buffer view " + std::to_string(a.bufferView) + " runs past its buffer");
    // The last element needs only its own bytes, not a full stride. Three 12-byte elements at
    // stride 16 take 2 * 16 + 12 = 44 bytes, not 48. An empty accessor skips the test because
    // count - 1 would wrap around.
    if (v.count > 0 && start + (v.count - 1) * v.stride + elem > bv.byteOffset + bv.byteLength)
      throw BadModel(std::string(what) + ": accessor " + std::to_string(accessor) + " runs past its buffer view");
    v.data = b.data.data() + start;
    return v;
  }

  static std::string NodeName(const tinygltf::Node& n, int index) {
    return n.name.empty() ? "node" + std::to_string(index) : n.name;
  }

  // ------------------------------------------------------------ materials and textures
  std::vector<std::shared_ptr<Texture>> textures;

  // The cache is indexed by image, not by texture, so two glTF textures that use the same image
  // share one Texture object and one copy of its encoded bytes. Slots are filled on first use;
  // images that no material asks for get no Texture.
  std::shared_ptr<Texture> TextureAt(int textureIndex) {
    CheckIndex(textureIndex, g.textures, "texture");
    int src = g.textures[size_t(textureIndex)].source;
    CheckIndex(src, g.images, "image");
    if (textures.empty()) textures.resize(g.images.size());
    auto& slot = textures[size_t(src)];
    if (!slot) {
      const tinygltf::Image& img = g.images[size_t(src)];
      if (img.image.empty()) throw BadModel("image " + std::to_string(src) + " has no embedded data");
      slot = std::make_shared<Texture>();
      slot->name = img.name.empty() ? "image" + std::to_string(src) : img.name;
      slot->encoded = std::make_shared<const std::string>(img.image.begin(), img.image.end());
    }
    return slot;
  }

  void Materials(Model& m) {
    for (size_t i = 0; i < g.materials.size(); ++i) {
      const tinygltf::Material& gm = g.materials[i];
      auto mat = std::make_shared<Material>();
      mat->name = gm.name.empty() ? "material" + std::to_string(i) : gm.name;
      mat->shader = "Standard";
      const auto& pbr = gm.pbrMetallicRoughness;
      glm::vec4 base(1);
      // Components missing from the factor keep the default of 1, giving opaque white when the
      // list is empty.
      for (size_t k = 0; k < 4 && k < pbr.baseColorFactor.size(); ++k) base[int(k)] = float(pbr.baseColorFactor[k]);
      mat->SetColor("_Color", base);
      if (pbr.baseColorTexture.index >= 0) mat->SetTexture("_MainTex", TextureAt(pbr.baseColorTexture.index));
      glm::vec4 emissive(0, 0, 0, 1);
      for (size_t k = 0; k < 3 && k < gm.emissiveFactor.size(); ++k) emissive[int(k)] = float(gm.emissiveFactor[k]);
      // Black emission is the same as none, so the property is left unset and HasProperty tells
      // the two kinds of material apart.
      if (emissive.r > 0 || emissive.g > 0 || emissive.b > 0) mat->SetColor("_EmissionColor", emissive);
      mat->SetFloat("_Metallic", float(pbr.metallicFactor));
      // Glossiness is the complement of roughness: a roughness of 0.3 gives 0.7.
      mat->SetFloat("_Glossiness", 1.0f - float(pbr.roughnessFactor));
      // Only BLEND changes the shader and queue; other alpha modes keep "Standard" and the
      // material's default queue.
      if (gm.alphaMode == "BLEND") {
        mat->shader = "Transparent";
        mat->renderQueue = 3000;
      }
      if (gm.doubleSided) mat->SetFloat("_Cull", 0);
      m.materials.push_back(std::move(mat));
    }
  }

  // ------------------------------------------------------------ meshes
  void Meshes(Model& m) {
    for (size_t mi = 0; mi < g.meshes.size(); ++mi) {
      const tinygltf::Mesh& gm = g.meshes[mi];
      ModelMesh mesh;
      mesh.name = gm.name.empty() ? "mesh" + std::to_string(mi) : gm.name;
      for (const auto& gp : gm.primitives) {
        // A mode of -1 means the file gave none, which glTF defines as triangles.
        if (gp.mode != TINYGLTF_MODE_TRIANGLES && gp.mode != -1)
          throw BadModel("mesh \"" + mesh.name + "\": only triangle lists are supported");
        mesh.primitives.push_back(Primitive(gp, mesh.name, m));
      }
      m.meshes.push_back(std::move(mesh));
    }
  }

  // Builds one drawable part in engine space. Positions come first because their count n is what
  // the other vertex streams and the indices are checked against. Normals, colours and joints stay
  // empty when the file has none, whereas uvs are filled with zeros. `m` is read only to check the
  // material index.
  ModelPrimitive Primitive(const tinygltf::Primitive& gp, const std::string& meshName, const Model& m) {
    ModelPrimitive p;
    auto attr = [&](const char* name) -> int {
      auto it = gp.attributes.find(name);
      return it == gp.attributes.end() ? -1 : it->second;
    };
    int pos = attr("POSITION");
    if (pos < 0) throw BadModel("mesh \"" + meshName + "\" has no positions");
    View v = Access(pos, {TINYGLTF_TYPE_VEC3}, "positions");
    const size_t n = v.count;
    p.positions.reserve(n);
    for (size_t i = 0; i < n; ++i) p.positions.push_back(Mirror(v.Vec<3>(i)));
    auto perVertex = [&](const View& w, const char* what) {
      if (w.count != n) throw BadModel("mesh \"" + meshName + "\": " + what + " count differs from positions");
    };
    if (int a = attr("NORMAL"); a >= 0) {
      View w = Access(a, {TINYGLTF_TYPE_VEC3}, "normals");
      perVertex(w, "normal");
      p.normals.reserve(n);
      for (size_t i = 0; i < n; ++i) p.normals.push_back(Mirror(w.Vec<3>(i)));
    }
    if (int a = attr("TEXCOORD_0"); a >= 0) {
      View w = Access(a, {TINYGLTF_TYPE_VEC2}, "uv");
      perVertex(w, "uv");
      // glTF's v runs down the image; the engine's up.
      p.uv.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        glm::vec2 t = w.Vec<2>(i);
        // Integer uvs are read again as double so that the flip happens before rounding to float;
        // a v of 0.25 becomes 0.75.
        double v = w.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ? double(t.y) : w.Get(i, 1);
        p.uv.push_back(glm::vec2(t.x, float(1.0 - v)));
      }
    } else {
      p.uv.assign(n, glm::vec2(0));
    }
    if (int a = attr("COLOR_0"); a >= 0) {
      View w = Access(a, {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, "colours");
      perVertex(w, "colour");
      p.colors.reserve(n);
      for (size_t i = 0; i < n; ++i)
        p.colors.push_back(glm::vec4(w.Get(i, 0), w.Get(i, 1), w.Get(i, 2), w.components == 4 ? w.Get(i, 3) : 1.0));
    }
    int ja = attr("JOINTS_0"), wa = attr("WEIGHTS_0");
    // Joints and weights are usable only as a pair, so testing `ja` alone is enough from here on.
    if ((ja >= 0) != (wa >= 0)) throw BadModel("mesh \"" + meshName + "\": joints without weights or weights without joints");
    if (ja >= 0) {
      View j = Access(ja, {TINYGLTF_TYPE_VEC4}, "joints"), w = Access(wa, {TINYGLTF_TYPE_VEC4}, "weights");
      perVertex(j, "joint");
      perVertex(w, "weight");
      p.joints.reserve(n);
      p.weights.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        glm::vec4 jj(j.Get(i, 0), j.Get(i, 1), j.Get(i, 2), j.Get(i, 3));
        glm::vec4 ww(w.Get(i, 0), w.Get(i, 1), w.Get(i, 2), w.Get(i, 3));
        float sum = ww.x + ww.y + ww.z + ww.w;
        // Weights are scaled to add up to 1: (2, 1, 1, 0) becomes (0.5, 0.25, 0.25, 0). When the
        // sum is practically zero the division would blow up, so the vertex is bound wholly to its
        // first joint.
        ww = sum > 1e-6f ? ww / sum : glm::vec4(1, 0, 0, 0);
        p.joints.push_back(jj);
        p.weights.push_back(ww);
      }
    }
    if (gp.indices >= 0) {
      View w = Access(gp.indices, {TINYGLTF_TYPE_SCALAR}, "indices");
      if (w.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) throw BadModel("mesh \"" + meshName + "\": float indices");
      p.indices.reserve(w.count);
      for (size_t i = 0; i < w.count; ++i) {
        double idx = w.Get(i, 0);
        // Index n is already one past the last vertex, hence >=.
        if (idx >= double(n)) throw BadModel("mesh \"" + meshName + "\": vertex index " + std::to_string(std::uint64_t(idx)) + " out of range");
        p.indices.push_back(std::uint32_t(idx));
      }
    } else {
      // Without an index list the vertices are taken in order, three to a triangle, so the code
      // below can treat both cases alike.
      for (size_t i = 0; i < n; ++i) p.indices.push_back(std::uint32_t(i));
    }
    if (p.indices.size() % 3) throw BadModel("mesh \"" + meshName + "\": index count is not a multiple of 3");
    // The mirror turns the winding over.
    for (size_t i = 0; i + 2 < p.indices.size(); i += 3) std::swap(p.indices[i + 1], p.indices[i + 2]);
    // A negative material is kept as it is and means the primitive names none.
    if (gp.material >= 0) CheckIndex(gp.material, m.materials, "material");
    p.material = gp.material;
    if (!p.positions.empty()) {
      // Bounds start from a real vertex rather than from zero, which would wrongly pull the origin
      // into the box. The positions are already mirrored, so the box is in engine space.
      p.bounds.min = p.bounds.max = p.positions[0];
      for (auto& q : p.positions) {
        p.bounds.min = glm::min(p.bounds.min, q);
        p.bounds.max = glm::max(p.bounds.max, q);
      }
    }
    return p;
  }

  // ------------------------------------------------------------ nodes
  void Nodes(Model& m) {
    // All nodes are created before the loop because a parent may list children with higher indices
    // and writes into them; it also keeps the reference `n` valid.
    m.nodes.resize(g.nodes.size());
    for (size_t i = 0; i < g.nodes.size(); ++i) {
      const tinygltf::Node& gn = g.nodes[i];
      ModelNode& n = m.nodes[i];
      n.name = NodeName(gn, int(i));
      if (gn.matrix.size() == 16) {
        // The matrix is mirrored whole and then split, so the parts need no mirroring of their
        // own. Skew and perspective have no place in a ModelNode and are dropped.
        glm::mat4 mat = Mirror(glm::make_mat4(std::vector<float>(gn.matrix.begin(), gn.matrix.end()).data()));
        glm::vec3 skew;
        glm::vec4 persp;
        glm::quat r;
        glm::decompose(mat, n.scale, r, n.translation, skew, persp);
        n.rotation = glm::normalize(r);
      } else {
        if (gn.translation.size() == 3) n.translation = Mirror(glm::vec3(gn.translation[0], gn.translation[1], gn.translation[2]));
        // glTF stores rotations as x, y, z, w, while the constructor is given w first, hence index
        // 3 at the front. Scale, below, is not mirrored: its factors along the axes are the same
        // in both systems.
        if (gn.rotation.size() == 4)
          n.rotation = glm::normalize(Mirror(glm::quat(float(gn.rotation[3]), float(gn.rotation[0]), float(gn.rotation[1]), float(gn.rotation[2]))));
        if (gn.scale.size() == 3) n.scale = glm::vec3(gn.scale[0], gn.scale[1], gn.scale[2]);
      }
      if (gn.mesh >= 0) CheckIndex(gn.mesh, m.meshes, "mesh");
      if (gn.skin >= 0) CheckIndex(gn.skin, g.skins, "skin");
      n.mesh = gn.mesh;
      n.skin = gn.skin;
      for (int c : gn.children) {
        CheckIndex(c, g.nodes, "child node");
        // A second parent would make the node's path ambiguous, and a node listing itself would be
        // its own parent.
        if (m.nodes[size_t(c)].parent >= 0 || size_t(c) == i) throw BadModel("node " + std::to_string(c) + " has more than one parent");
        m.nodes[size_t(c)].parent = int(i);
        n.children.push_back(c);
      }
    }
    if (!g.scenes.empty()) {
      // Only one scene is used: the default one, or the first when the file names no default.
      int s = g.defaultScene >= 0 ? g.defaultScene : 0;
      CheckIndex(s, g.scenes, "scene");
      for (int r : g.scenes[size_t(s)].nodes) {
        CheckIndex(r, g.nodes, "scene node");
        m.roots.push_back(r);
      }
    } else {
      for (size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].parent < 0) m.roots.push_back(int(i));
    }
    // Names unique among siblings (clips and templates find nodes by path), and no cycles.
    std::vector<bool> seen(m.nodes.size(), false);
    // Walks the tree depth first, giving each node its path from the root, such as
    // "Body/Arm/Hand". `seen` spans all roots, so a root listed twice in the scene is caught as
    // well.
    std::function<void(int, const std::string&)> walk = [&](int i, const std::string& prefix) {
      if (seen[size_t(i)]) throw BadModel("node " + std::to_string(i) + " appears twice in the tree");
      seen[size_t(i)] = true;
      ModelNode& n = m.nodes[size_t(i)];
      n.path = prefix.empty() ? n.name : prefix + "/" + n.name;
      std::set<std::string> names;
      for (int c : n.children) {
        ModelNode& ch = m.nodes[size_t(c)];
        // A second sibling called "Bone" at node index 7 becomes "Bone_7". The rename must come
        // before the walk into the child, whose path and those of its descendants are built from
        // the name.
        if (!names.insert(ch.name).second) ch.name += "_" + std::to_string(c);
        names.insert(ch.name);
        walk(c, n.path);
      }
    };
    std::set<std::string> rootNames;
    for (int r : m.roots) {
      // A scene that lists a node lower in the tree is refused, as its path would otherwise start
      // in the wrong place.
      if (m.nodes[size_t(r)].parent >= 0) throw BadModel("scene node " + std::to_string(r) + " is not a root");
      if (!rootNames.insert(m.nodes[size_t(r)].name).second) m.nodes[size_t(r)].name += "_" + std::to_string(r);
      walk(r, "");
    }
  }

  void Skins(Model& m) {
    for (size_t si = 0; si < g.skins.size(); ++si) {
      const tinygltf::Skin& gs = g.skins[si];
      ModelSkin s;
      s.name = gs.name.empty() ? "skin" + std::to_string(si) : gs.name;
      // The limit is tested before any joint is stored, so no skin in the Model exceeds
      // kMaxSkinJoints.
      if (gs.joints.size() > size_t(kMaxSkinJoints))
        throw BadModel("skin \"" + s.name + "\" has " + std::to_string(gs.joints.size()) + " joints (at most " +
                       std::to_string(kMaxSkinJoints) + ")");
      for (int j : gs.joints) {
        CheckIndex(j, g.nodes, "joint node");
        s.joints.push_back(j);
      }
      if (gs.inverseBindMatrices >= 0) {
        View v = Access(gs.inverseBindMatrices, {TINYGLTF_TYPE_MAT4}, "inverse bind matrices");
        // Extra matrices are tolerated and ignored; too few would leave joints without one.
        if (v.count < s.joints.size()) throw BadModel("skin \"" + s.name + "\" has fewer inverse bind matrices than joints");
        for (size_t i = 0; i < s.joints.size(); ++i) {
          glm::mat4 mat;
          // glTF stores matrices column by column and glm indexes the column first, so value 14
          // goes to mat[3][2], the z translation.
          for (int c = 0; c < 16; ++c) mat[c / 4][c % 4] = float(v.Get(i, c));
          s.inverseBind.push_back(Mirror(mat));
        }
      } else {
        // glTF takes a missing list to mean identity matrices, so inverseBind has one entry per
        // joint either way.
        s.inverseBind.assign(s.joints.size(), glm::mat4(1));
      }
      m.skins.push_back(std::move(s));
    }
  }

  // Joint numbers in the vertices are positions in the skin's joint list, and the skin is chosen
  // by the node, not by the mesh. The test therefore runs per node: one mesh may be valid with one
  // skin and out of range with a shorter one. Joints with zero weight are checked too.
  static void CheckSkinnedMeshes(const Model& m) {
    for (const ModelNode& n : m.nodes) {
      if (n.mesh < 0) continue;
      size_t joints = n.skin >= 0 ? m.skins[size_t(n.skin)].joints.size() : 0;
      for (const ModelPrimitive& p : m.meshes[size_t(n.mesh)].primitives) {
        if (p.joints.empty()) continue;
        if (n.skin < 0) throw BadModel("node \"" + n.name + "\" has a skinned mesh but no skin");
        for (const glm::vec4& j : p.joints)
          for (int k = 0; k < 4; ++k)
            if (size_t(j[k]) >= joints) throw BadModel("mesh of node \"" + n.name + "\" uses joint " + std::to_string(int(j[k])) + " out of range");
      }
    }
  }

  // ------------------------------------------------------------ animations
  static const tinygltf::Value* Member(const tinygltf::Value& v, const char* key) {
    return v.IsObject() && v.Has(key) ? &v.Get(key) : nullptr;
  }
  // Accepts the result of Member directly: a null pointer or a value that is not a number gives
  // `def`.
  static double Number(const tinygltf::Value* v, double def = 0) {
    return v && v->IsNumber() ? v->GetNumberAsDouble() : def;
  }

  // Makes one clip per glTF animation and one curve per channel, with key values converted as in
  // Nodes. Looping, events and a minimum length are not part of the glTF animation itself and are
  // read from its "extras" object.
  void Animations(Model& m) {
    for (size_t ai = 0; ai < g.animations.size(); ++ai) {
      const tinygltf::Animation& ga = g.animations[ai];
      auto clip = std::make_shared<AnimationClip>();
      clip->name = ga.name.empty() ? "animation" + std::to_string(ai) : ga.name;
      for (const auto& ch : ga.channels) {
        const std::string& path = ch.target_path;
        if (path != "translation" && path != "rotation" && path != "scale") continue;  // morph weights: not used
        CheckIndex(ch.target_node, m.nodes, "animated node");
        CheckIndex(ch.sampler, ga.samplers, "animation sampler");
        const tinygltf::AnimationSampler& s = ga.samplers[size_t(ch.sampler)];
        View in = Access(s.input, {TINYGLTF_TYPE_SCALAR}, "key times");
        bool rot = path == "rotation";
        View out = Access(s.output, {rot ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3}, "key values");
        bool cubic = s.interpolation == "CUBICSPLINE";
        // A cubic spline stores three values per key (in-tangent, value, out-tangent), so 5 key
        // times need 15 values.
        if (out.count != in.count * (cubic ? 3 : 1)) throw BadModel("animation \"" + clip->name + "\": key values do not match key times");
        AnimationCurve c;
        // Curves refer to their node by path, not by index, so this has to be the path after Nodes
        // has renamed duplicates.
        c.path = m.nodes[size_t(ch.target_node)].path;
        c.property = rot ? "localRotation" : path == "translation" ? "localPosition" : "localScale";
        c.components = rot ? 4 : 3;
        // Cubic curves are also stored as Linear: only their key values are kept, not the
        // tangents.
        c.interpolation = s.interpolation == "STEP" ? AnimationCurve::Interpolation::Step : AnimationCurve::Interpolation::Linear;
        float last = -1e30f;
        for (size_t k = 0; k < in.count; ++k) {
          float t = float(in.Get(k, 0));
          // Equal times are allowed; only a step back is refused, so the keys of a curve are in
          // time order.
          if (t < last) throw BadModel("animation \"" + clip->name + "\": key times go backwards");
          last = t;
          size_t e = cubic ? k * 3 + 1 : k;  // cubic: the value between its tangents
          glm::vec4 v;
          if (rot) {
            // The value is normalized after mirroring and stored as x, y, z, w, so w is the last
            // component of the key.
            glm::quat q = glm::normalize(Mirror(glm::quat(float(out.Get(e, 3)), float(out.Get(e, 0)), float(out.Get(e, 1)), float(out.Get(e, 2)))));
            v = glm::vec4(q.x, q.y, q.z, q.w);
          } else {
            glm::vec3 p(out.Get(e, 0), out.Get(e, 1), out.Get(e, 2));
            v = glm::vec4(path == "translation" ? Mirror(p) : p, 0);
          }
          c.keys.push_back({t, v});
          // The clip lasts until the latest key of any of its curves.
          clip->length = std::max(clip->length, t);
        }
        clip->curves.push_back(std::move(c));
      }
      if (const tinygltf::Value* loop = Member(ga.extras, "loop"); loop && loop->IsBool()) clip->loop = loop->Get<bool>();
      if (const tinygltf::Value* ev = Member(ga.extras, "events"); ev && ev->IsArray()) {
        for (size_t k = 0; k < ev->ArrayLen(); ++k) {
          const tinygltf::Value& e = ev->Get(int(k));
          AnimationEvent a;
          a.time = float(Number(Member(e, "time")));
          const tinygltf::Value* fn = Member(e, "function");
          // The function name is the one required field of an event; the time and parameters fall
          // back to zero or their defaults.
          if (!fn || !fn->IsString() || fn->Get<std::string>().empty())
            throw BadModel("animation \"" + clip->name + "\": an event without a function name");
          a.functionName = fn->Get<std::string>();
          a.intParameter = int(Number(Member(e, "int")));
          a.floatParameter = float(Number(Member(e, "float")));
          if (const tinygltf::Value* s = Member(e, "string"); s && s->IsString()) a.stringParameter = s->Get<std::string>();
          clip->events.push_back(std::move(a));
        }
        // A stable sort keeps events with the same time in the order the file lists them.
        std::stable_sort(clip->events.begin(), clip->events.end(),
                         [](const AnimationEvent& x, const AnimationEvent& y) { return x.time < y.time; });
      }
      // The extras can only lengthen a clip: with a last key at 2.0, a length of 3 gives 3, and a
      // length of 1 leaves 2.0.
      if (const tinygltf::Value* len = Member(ga.extras, "length"); len && len->IsNumber())
        clip->length = std::max(clip->length, float(len->GetNumberAsDouble()));
      m.clips.push_back(std::move(clip));
    }
  }
};

}  // namespace

// Clip names need not be unique; the first clip with the name wins, and null means there is none.
std::shared_ptr<AnimationClip> Model::FindClip(const std::string& clipName) const {
  for (auto& c : clips)
    if (c->name == clipName) return c;
  return nullptr;
}

std::shared_ptr<Model> Model::FromGlb(const std::string& bytes, const std::string& source, std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<Model> {
    if (error) *error = "model " + source + ": " + why;
    return nullptr;
  };
  // The smallest useful file has a 12-byte header and an 8-byte chunk header, 20 bytes together,
  // and begins with "glTF".
  if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0) return fail("not a glTF binary file");
  tinygltf::TinyGLTF loader;
  // The image and file callbacks must be set before the load, which is when tinygltf calls them.
  loader.SetImageLoader(KeepEncoded, nullptr);
  // A model is one self-contained file: references to files beside it are never followed.
  tinygltf::FsCallbacks noFiles{};
  noFiles.FileExists = [](const std::string&, void*) { return false; };
  noFiles.ExpandFilePath = [](const std::string& p, void*) { return p; };
  // The refusal is appended to tinygltf's error text, so the caller learns which file was asked
  // for.
  noFiles.ReadWholeFile = [](std::vector<unsigned char>*, std::string* e, const std::string& p, void*) {
    if (e) *e += "external file \"" + p + "\" refused; ";
    return false;
  };
  noFiles.WriteWholeFile = [](std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; };
  loader.SetFsCallbacks(noFiles);
  tinygltf::Model g;
  std::string err, warn;
  bool ok = loader.LoadBinaryFromMemory(&g, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                        unsigned(bytes.size()), "");
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    return fail(err.empty() ? "unreadable" : err);
  }
  auto m = std::make_shared<Model>();
  try {
    // Accessors read straight from the buffers, so an empty one is reported here by number rather
    // than later as a range error.
    for (size_t i = 0; i < g.buffers.size(); ++i)
      if (g.buffers[i].data.empty()) return fail("buffer " + std::to_string(i) + " is missing");
    Converter(g).Run(*m);
  } catch (const BadModel& e) {
    return fail(e.what());
  }
  auto slash = source.find_last_of('/');
  std::string last = slash == std::string::npos ? source : source.substr(slash + 1);
  // The name is the last path segment without its extension: "3D/chair.v2.glb" gives "chair.v2".
  // With no dot the whole segment is kept.
  m->name = last.substr(0, last.find_last_of('.'));
  // Clips have no file of their own, so their uri is the model's source plus the clip name, as in
  // "3D/chair.glb#open".
  for (auto& c : m->clips) c->uri = source + "#" + c->name;
  return m;
}

}  // namespace engine
