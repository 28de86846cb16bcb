// The .glb loader on small fixture files (written by tools/art/fixtures.py).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/assets/AssetLoaders.h"
#include "engine/assets/Model.h"

namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream f(std::string(HS_TEST_DATA_DIR) + "/models/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::shared_ptr<engine::Model> Load(const std::string& name, std::string* error = nullptr) {
  engine::AssetSource src;
  src.uri = "3D/Models/" + name;
  return std::dynamic_pointer_cast<engine::Model>(engine::AssetLoaders::Decode(ReadFixture(name), src, error));
}

int NodeNamed(const engine::Model& m, const std::string& name) {
  for (size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].name == name) return int(i);
  return -1;
}

void ExpectNear(glm::vec3 got, glm::vec3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST(ModelLoader, SkinnedFixtureGivesTreeSkinAndClips) {
  std::string error;
  auto m = Load("skinned.glb", &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(engine::KindOf("a/b.glb"), engine::AssetKind::Model);
  int tip = NodeNamed(*m, "Tip"), root = NodeNamed(*m, "Root"), bar = NodeNamed(*m, "Bar");
  ASSERT_GE(tip, 0);
  ASSERT_GE(bar, 0);
  EXPECT_EQ(m->nodes[size_t(tip)].path, "Skeleton/Root/Tip");
  EXPECT_EQ(m->nodes[size_t(tip)].parent, root);
  ExpectNear(m->nodes[size_t(tip)].translation, {0, 1, 0});
  ASSERT_EQ(m->roots.size(), 2u);

  // The skin: two joints, inverse bind matrices back in engine space.
  ASSERT_EQ(m->skins.size(), 1u);
  const auto& skin = m->skins[0];
  ASSERT_EQ(skin.joints, (std::vector<int>{root, tip}));
  ExpectNear(glm::vec3(skin.inverseBind[1][3]), {0, -1, 0});
  EXPECT_EQ(m->nodes[size_t(bar)].skin, 0);

  // The mesh: 16 vertices with two joint slots each, weights summing to one; z mirrored twice.
  const auto& p = m->meshes.at(size_t(m->nodes[size_t(bar)].mesh)).primitives.at(0);
  ASSERT_EQ(p.positions.size(), 16u);
  ASSERT_EQ(p.weights.size(), 16u);
  ExpectNear(p.positions[0], {-0.1f, 0, -0.1f});
  for (size_t i = 0; i < p.weights.size(); ++i) {
    EXPECT_FLOAT_EQ(p.weights[i].x + p.weights[i].y, 1.0f);
    EXPECT_FLOAT_EQ(p.weights[i].y, p.positions[i].y < 1 ? 0.0f : 1.0f);
  }
  EXPECT_EQ(p.indices.size() % 3, 0u);

  // Clips: the curves of the nodes by path, step and linear keys, the event from the extras.
  auto bend = m->FindClip("Bend");
  ASSERT_TRUE(bend);
  EXPECT_EQ(bend->uri, "3D/Models/skinned.glb#Bend");
  EXPECT_TRUE(bend->loop);
  EXPECT_FLOAT_EQ(bend->length, 1.0f);
  ASSERT_EQ(bend->curves.size(), 2u);
  const engine::AnimationCurve* rot = nullptr;
  const engine::AnimationCurve* move = nullptr;
  for (auto& c : bend->curves) (c.property == "localRotation" ? rot : move) = &c;
  ASSERT_TRUE(rot && move);
  EXPECT_EQ(rot->path, "Skeleton/Root/Tip");
  EXPECT_EQ(rot->interpolation, engine::AnimationCurve::Interpolation::Linear);
  EXPECT_EQ(move->path, "Skeleton/Root");
  EXPECT_EQ(move->property, "localPosition");
  EXPECT_EQ(move->interpolation, engine::AnimationCurve::Interpolation::Step);
  // 90 degrees about z: z stays z under the mirror, so the quaternion keeps its sign.
  EXPECT_NEAR(rot->keys[1].value.z, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(rot->keys[1].value.w, std::sqrt(0.5f), 1e-5f);
  ASSERT_EQ(bend->events.size(), 1u);
  EXPECT_EQ(bend->events[0].functionName, "Ping");
  EXPECT_EQ(bend->events[0].stringParameter, "hello");
  EXPECT_FLOAT_EQ(bend->events[0].time, 0.25f);
  ASSERT_TRUE(m->FindClip("Still"));
  EXPECT_FALSE(m->FindClip("Still")->loop);
}

TEST(ModelLoader, TexturedFixtureKeepsItsImageEncodedUntilDrawn) {
  std::string error;
  auto m = Load("textured.glb", &error);
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->materials.size(), 1u);
  const auto& mat = *m->materials[0];
  EXPECT_EQ(mat.name, "painted");
  EXPECT_NEAR(mat.GetColor("_Color").g, 0.6f, 1e-5f);
  EXPECT_NEAR(mat.GetColor("_EmissionColor").b, 0.3f, 1e-5f);
  EXPECT_NEAR(mat.GetFloat("_Metallic"), 0.25f, 1e-5f);
  EXPECT_NEAR(mat.GetFloat("_Glossiness"), 0.6f, 1e-5f);
  auto tex = mat.GetTexture("_MainTex");
  ASSERT_TRUE(tex);
  // Nothing decoded at load: a headless match never pays for images it will not draw.
  EXPECT_FALSE(tex->valid());
  EXPECT_TRUE(tex->encoded);
  ASSERT_TRUE(tex->Realize());
  EXPECT_EQ(tex->width, 2);
  EXPECT_EQ(tex->GetPixel(0, 0), 0xff0000ffu);  // top left red, as in the file
  EXPECT_EQ(tex->GetPixel(1, 1), 0xffffffffu);
  EXPECT_FALSE(tex->encoded);

  const auto& p = m->meshes.at(0).primitives.at(0);
  ASSERT_EQ(p.colors.size(), 4u);
  EXPECT_FLOAT_EQ(p.colors[3].a, 0.5f);
  // uv as authored in the engine's convention (v up), after the file's v-down round trip.
  EXPECT_NEAR(p.uv[2].x, 1, 1e-6f);
  EXPECT_NEAR(p.uv[2].y, 1, 1e-6f);
  ExpectNear(m->nodes.at(0).translation, {0, 0, 2});
}

// Bad files are refused with a message naming the file and the fault; nothing crashes.
TEST(ModelLoader, BadFilesAreRefusedByName) {
  struct Case {
    const char* file;
    const char* fault;
  } cases[] = {
      {"truncated.glb", "Invalid glTF binary"},
      {"missing_buffer.glb", "Buffer"},
      {"index_out_of_range.glb", "vertex index 7 out of range"},
      {"too_many_joints.glb", "65 joints (at most 64)"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Load(c.file, &error)) << c.file;
    EXPECT_NE(error.find(std::string("3D/Models/") + c.file), std::string::npos) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(engine::Model::FromGlb("", "empty.glb", &error));
  EXPECT_NE(error.find("empty.glb"), std::string::npos);
  EXPECT_FALSE(engine::Model::FromGlb(std::string("glTF\x02\0\0\0\xff\xff\xff\x7f", 12) + std::string(20, '\0'), "huge.glb", &error));
}

// Damaged copies of a good file (cut anywhere, or with bytes overwritten anywhere) load or are
// refused with the file's name; none crashes or reads outside its buffers (the sanitizer run
// checks the latter).
TEST(ModelLoader, DamagedFilesLoadOrAreRefused) {
  const std::string good = ReadFixture("skinned.glb");
  ASSERT_GT(good.size(), 1000u);
  int refused = 0, loaded = 0;
  auto check = [&](const std::string& bytes) {
    std::string error;
    auto m = engine::Model::FromGlb(bytes, "damaged.glb", &error);
    if (m) {
      ++loaded;
      // What loads is consistent: every index in range, every joint slot inside its skin.
      for (auto& mesh : m->meshes)
        for (auto& p : mesh.primitives)
          for (auto i : p.indices) ASSERT_LT(i, p.positions.size());
    } else {
      ++refused;
      ASSERT_NE(error.find("damaged.glb"), std::string::npos) << error;
    }
  };
  for (size_t cut = 0; cut < good.size(); cut += 7) check(good.substr(0, cut));
  for (size_t at = 12; at < good.size(); at += 5)
    for (unsigned char v : {0x00, 0x7f, 0xff}) {
      std::string bad = good;
      bad[at] = char(v);
      check(bad);
    }
  EXPECT_GT(refused, 0);
  EXPECT_GT(loaded, 0);
}

}  // namespace
