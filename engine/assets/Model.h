#pragma once
// A model file (glTF 2.0 binary, ".glb"): its node tree, indexed meshes, materials, skins and
// animation clips, converted to the engine's left-handed space (z is mirrored) as plain data.
// The renderer turns meshes into GPU buffers only when it draws them; embedded images stay
// encoded until a texture is first drawn, so a headless run never decodes one.
//
// Clips become ordinary AnimationClips whose curve paths are node paths below the model root
// ("Armature/Hips/Spine"), so an Animator on the object that holds the model plays them.  A clip
// is named by "<model uri>#<animation name>" wherever a clip uri is expected.  Animation events
// ride in the animation's "extras": {"events": [{"time": 0.4, "function": "Walk", "int": 0,
// "float": 0, "string": ""}]}.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AnimationData.h"
#include "engine/assets/Material.h"
#include "engine/core/Asset.h"
#include "engine/core/Bounds.h"

namespace engine {

// Joints a skinned mesh may use (the surface shader's uniform array).
constexpr int kMaxSkinJoints = 64;

struct ModelPrimitive {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;
  std::vector<glm::vec2> uv;
  std::vector<glm::vec4> colors;   // empty: white
  std::vector<glm::vec4> joints;   // joint slots of the skin (as floats); empty when rigid
  std::vector<glm::vec4> weights;  // sums to 1 per vertex
  std::vector<std::uint32_t> indices;
  int material = -1;  // index into Model::materials; -1 the default material
  Bounds bounds;
};

struct ModelMesh {
  std::string name;
  std::vector<ModelPrimitive> primitives;
};

struct ModelNode {
  std::string name;   // unique among its siblings
  std::string path;   // from the model root ("Armature/Hips")
  int parent = -1;
  std::vector<int> children;
  glm::vec3 translation{0};
  glm::quat rotation{1, 0, 0, 0};
  glm::vec3 scale{1};
  int mesh = -1;
  int skin = -1;
};

struct ModelSkin {
  std::string name;
  std::vector<int> joints;                // node indices
  std::vector<glm::mat4> inverseBind;     // one per joint
};

class Model : public Asset {
 public:
  std::string name;
  std::vector<ModelNode> nodes;
  std::vector<int> roots;  // nodes of the default scene, in order
  std::vector<ModelMesh> meshes;
  std::vector<std::shared_ptr<Material>> materials;
  std::vector<ModelSkin> skins;
  std::vector<std::shared_ptr<AnimationClip>> clips;

  std::shared_ptr<AnimationClip> FindClip(const std::string& clipName) const;

  // The renderer's meshes made from `meshes` (filled on first use; opaque to this module).
  std::vector<std::vector<std::shared_ptr<Asset>>> drawMeshes;

  // Parses a .glb.  Null with `error` (naming `source`) when the file is not a valid model:
  // truncated, a buffer missing, an index out of range, more than kMaxSkinJoints joints, ...
  static std::shared_ptr<Model> FromGlb(const std::string& bytes, const std::string& source, std::string* error);
};

}  // namespace engine
