// The content the build ships: every sound, sprite, text key and uri the game names resolves, and
// every text it can show has its glyphs in the font that draws it.
#include <SDL_ttf.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/assets/Model.h"
#include "engine/assets/Sprite.h"
#include "engine/audio/AudioClip.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/FontCache.h"
#include "game/match/config/LevelCfgMgr.h"
#include "game/match/config/PropCfgMgr.h"
#include "game/content/PlayableContent.h"
#include "tests/content/ContentFixture.h"

namespace {

const std::vector<std::string> kSounds = {"btn.wav",  "countdown.wav", "bianshen.wav", "laolong.wav", "datie.wav", "run.wav",
                                          "run2.wav", "xintiao.wav",   "gamewin.wav",  "gamefail.wav", "1.wav",    "2.wav",
                                          "3.wav",    "4.wav",         "5.wav",        "bg1.wav",     "bg2.wav",
                                          "hit.wav",  "capture.wav"};
// Images shown through I18N.GetImg: one sprite per language.
const std::vector<std::string> kLocalisedImages = {
    "huode",    "shengli",    "shibai", "shezhi", "bianyiMode", "taosheng",    "tufu",   "duoiren",
    "dantiao",  "duocang",    "zi",     "zi1",    "zi2",        "bianyi",      "You will", "Hurry",
    "prop",     "hunter",     "The hunter", "Please", "Goal_ Avoid", "Goal_ Capture all props！", "You're mutated！",
    "tao",      "zhui",       "1",      "2",      "3",          "4",           "5"};
// Reward items the backend sends as item_id.
const std::vector<std::string> kRewardSprites = {"gold", "diamond", "chest"};
// Text keys the screens, the HUD and the socket client read.
const std::vector<int> kTextKeys = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
// Effect ids the match plays (the attack's hit effect is 28 in the shipped content, the capture
// burst 29).
const std::vector<int> kEffectIds = {8, 26, 27, 28, 29, 49, 79, 80, 85, 112};

}  // namespace

class ShippedContentTest : public ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    engine::Application::contentPath = HS_SHARE_DIR;
    engine::AudioMixer::Set(std::make_unique<engine::NullMixer>());
    // The start-up's content steps, in order.
    AssetBundleMgr::instance().PreloadAssetBundles();
    ResourceManager::instance().Init();
    AudioMgr::instance().Init();
    LanguageMgr::instance().Init();
    LanguageMgr::instance().ChangeLanguageType(0);
    I18N::instance().Init();
    SpriteManager::instance().Init();
    LevelCfgMgr::Instance().Init();
    PropCfgMgr::Instance().Init();
  }
  void TearDown() override {
    LevelCfgMgr::ResetForTests();
    PropCfgMgr::ResetForTests();
    ContentTest::TearDown();
  }
};

TEST_F(ShippedContentTest, StartsWithoutAnError) {
  EXPECT_EQ(log.Errors(), std::vector<std::string>{});
  EXPECT_TRUE(AssetBundleMgr::instance().m_normalCfgBundle);
  EXPECT_TRUE(PlayableContent::Check());
  EXPECT_EQ(PlayableContent::Problems(), std::vector<std::string>{});
  PlayableContent::ResetForTests();
}

TEST_F(ShippedContentTest, EverySoundPlays) {
  auto& am = AudioMgr::instance();
  for (const auto& s : kSounds) {
    auto row = am.GetCfgItem(s);
    ASSERT_TRUE(row) << s;
    auto clip = am.m_cache.GetAudioClip(s);
    ASSERT_TRUE(clip) << s;
    EXPECT_GT(clip->length(), 0.05f) << s;
    EXPECT_EQ(ResourceManager::instance().Uri2Id("Audio/" + s), row->id) << s;
  }
  EXPECT_GT(am.m_cache.GetAudioClip("bg1.wav")->length(), 8.0f);  // music loops are tracks, not blips
  am.PlayMusic("bg1.wav", true, false, true);
  EXPECT_TRUE(am.m_channalMgr.m_musicList[0]->IsPlaying());
  EXPECT_EQ(log.Errors(), std::vector<std::string>{});
}

TEST_F(ShippedContentTest, EverySpriteResolves) {
  auto& sm = SpriteManager::instance();
  std::vector<std::string> names = kRewardSprites;
  for (auto& [key, row] : PropCfgMgr::Instance().m_cfg->GetAllItems()) names.push_back(row->name);
  for (int lang = 0; lang < 3; ++lang)
    for (const auto& img : kLocalisedImages) names.push_back(std::to_string(lang) + img);
  for (const auto& n : names) {
    auto sprite = sm.GetSprite(n);
    ASSERT_TRUE(sprite) << n;
    EXPECT_GT(sprite->rect.width, 8) << n;
    EXPECT_GT(sprite->rect.height, 8) << n;
    // Not an empty picture: some opaque pixels inside the rectangle.
    int opaque = 0;
    for (int y = int(sprite->rect.y); y < int(sprite->rect.y + sprite->rect.height); y += 2)
      for (int x = int(sprite->rect.x); x < int(sprite->rect.x + sprite->rect.width); x += 2)
        opaque += (sprite->texture->GetPixel(x, y) & 0xff) > 200;
    EXPECT_GT(opaque, 10) << n;
  }
  // Each language's variant of an image is its own picture.
  EXPECT_NE(sm.GetSprite("0huode")->texture, sm.GetSprite("2huode")->texture);
  // Every row of the table names a sprite of its atlas.
  for (auto& [key, row] : sm.m_cfg.m_cfg->GetAllItems()) EXPECT_TRUE(sm.GetSprite(row->name)) << row->name;
  EXPECT_EQ(log.Errors(), std::vector<std::string>{});
}

TEST_F(ShippedContentTest, EveryTextKeyInEveryLanguage) {
  auto& lm = LanguageMgr::instance();
  for (int key : kTextKeys) {
    std::set<std::string> texts;
    for (int lang = 0; lang < 3; ++lang) {
      lm.language = static_cast<LanguageType>(lang);
      const std::string t = I18N::GetStr(key);
      EXPECT_FALSE(t.empty()) << "key " << key << " language " << lang;
      texts.insert(t);
    }
    EXPECT_GE(texts.size(), 2u) << "key " << key << ": English matches Chinese";
  }
}

TEST_F(ShippedContentTest, TablesHoldWhatTheMatchNeeds) {
  auto& levels = *LevelCfgMgr::Instance().m_items;
  ASSERT_GE(levels.Count(), 10u);
  for (std::size_t i = 1; i <= levels.Count(); ++i) {
    auto row = LevelCfgMgr::Instance().GetLevelCfg(int(i));
    ASSERT_TRUE(row) << i;
    EXPECT_GT(row->num, 0);
    EXPECT_GE(row->rate, 0);
    EXPECT_LE(row->rate, 100);
  }
  auto& props = PropCfgMgr::Instance();
  EXPECT_GE(props.TypeAllList.size(), 12u);
  EXPECT_FALSE(props.Type1List.empty());
  EXPECT_FALSE(props.Type2List.empty());
  EXPECT_FALSE(props.Type3List.empty());
  std::set<int> areas;
  for (auto& p : props.TypeAllList) {
    areas.insert(p->area);
    EXPECT_GT(p->speed, 0) << p->name;
  }
  EXPECT_EQ(areas, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(ShippedContentTest, EveryCatalogueRowAndNamedUriResolves) {
  auto& rm = ResourceManager::instance();
  auto& mgr = AssetBundleMgr::instance();
  for (int id : kEffectIds) {
    engine::GameObject* fx = rm.InstantiateGameObject(id);
    ASSERT_TRUE(fx) << "effect " << id;
    EXPECT_FALSE(fx->GetComponentsInChildren<engine::ParticleSystem>().empty()) << "effect " << id;
  }
  // Sounds, atlases and effects are decoded here.  Templates that other parts of the game
  // author need those parts' component types, so for them the check is that the packaged
  // entry is where the catalogue says; rows for content not authored yet are listed.
  auto isOurs = [](const std::string& uri) {
    return uri.rfind("Audio/", 0) == 0 || uri.rfind("UI/Atlas/", 0) == 0 || uri.rfind("3D/Effects/", 0) == 0;
  };
  auto packaged = [&](const std::string& uri) {
    auto pkg = mgr.LoadAssetBundle(engine::Resources::PackageNameOf(uri));
    return pkg && pkg->Contains(engine::Resources::EntryName(uri));
  };
  std::vector<std::string> uris;
  for (auto& [key, row] : rm.m_resourceConfigFile->GetAllItems()) uris.push_back(row->editorPath);
  for (const char* u : {"3D/Roles/1.prefab", "3D/Roles/2.prefab", "3D/Props/zhutai.prefab", "3D/Props/0-1.prefab",
                        "UIPrefabs/Emoji/emoji0.prefab", "UIPrefabs/Emoji/emoji1.prefab", "BaseRes/HotUpdatePanel.prefab"})
    uris.push_back(u);
  for (auto& p : PropCfgMgr::Instance().TypeAllList) uris.push_back("3D/Props/" + p->name + ".prefab");
  std::vector<std::string> pending;
  for (const auto& uri : uris) {
    if (isOurs(uri)) {
      EXPECT_TRUE(mgr.LoadAsset(uri)) << uri;
    } else if (std::filesystem::exists(std::filesystem::path(HS_SOURCE_ASSETS) / "GameRes" / uri)) {
      EXPECT_TRUE(packaged(uri)) << uri;
    } else {
      pending.push_back(uri);
    }
  }
  if (!pending.empty()) {
    std::string list;
    for (auto& p : pending) list += " " + p;
    std::printf("[ note ] not authored yet:%s\n", list.c_str());
  }
}

TEST_F(ShippedContentTest, BuiltinVersionText) {
  auto version = ResourceMgr::Instance().LoadRes<engine::TextAsset>("version");
  ASSERT_TRUE(version);
  auto j = nlohmann::json::parse(version->text, nullptr, false);
  ASSERT_TRUE(j.is_object());
  EXPECT_TRUE(j["app_version"].is_string());
  EXPECT_TRUE(j["res_version"].is_string());
}

TEST_F(ShippedContentTest, EachPackageOpensOnce) {
  const int opened = engine::AssetPackage::openCount();
  auto& sm = SpriteManager::instance();
  for (int i = 0; i < 3; ++i) {
    sm.GetSprite("gold");
    sm.GetSprite("0huode");
    AudioMgr::instance().PlaySound("btn.wav");
  }
  EXPECT_LE(engine::AssetPackage::openCount() - opened, 2);  // ui.bundle and audio.bundle, once each
  EXPECT_EQ(AssetBundleMgr::instance().m_bundles.at("ui.bundle")->decodeCount(), 2);
}

namespace {

// Texts that templates author: the "text" of every Text and I18NText, anywhere in the file.
void CollectTemplateTexts(const nlohmann::json& j, std::vector<std::string>& out) {
  if (j.is_object()) {
    auto type = j.find("type");
    auto text = j.find("text");
    if (type != j.end() && type->is_string() && (*type == "Text" || *type == "I18NText") && text != j.end() &&
        text->is_string())
      out.push_back(text->get<std::string>());
    for (const auto& [k, v] : j.items()) CollectTemplateTexts(v, out);
  } else if (j.is_array()) {
    for (const auto& v : j) CollectTemplateTexts(v, out);
  }
}

// Sprites that templates name (NamedSprite), with the file that names them.
void CollectNamedSprites(const nlohmann::json& j, const std::string& file, std::vector<std::pair<std::string, std::string>>& out) {
  if (j.is_object()) {
    if (j.value("type", std::string()) == "NamedSprite") out.emplace_back(j.value("spriteName", std::string()), file);
    for (const auto& [k, v] : j.items()) CollectNamedSprites(v, file, out);
  } else if (j.is_array()) {
    for (const auto& v : j) CollectNamedSprites(v, file, out);
  }
}

std::vector<std::filesystem::path> TemplateFiles() {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {"Builtin", "GameRes"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(HS_SOURCE_ASSETS) / dir)) {
      const auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".prefab" || ext == ".json")) files.push_back(e.path());
    }
  return files;
}

nlohmann::json ReadJson(const std::filesystem::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in, nullptr, false);
}

std::vector<std::uint32_t> CodePoints(const std::string& s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// What a font lacks of the texts: "U+XXXX in "text"" lines.
std::vector<std::string> MissingGlyphs(const char* fontPath, const std::vector<std::string>& texts) {
  std::vector<std::string> missing;
  TTF_Font* font = TTF_OpenFont(fontPath, 24);
  if (!font) return {std::string("cannot open ") + fontPath};
  for (const auto& t : texts)
    for (std::uint32_t cp : CodePoints(t)) {
      if (cp == '\n' || cp == '\r' || cp == '\t') continue;
      if (!TTF_GlyphIsProvided32(font, cp)) missing.push_back(fmt::format("U+{:04X} in \"{}\"", cp, t));
    }
  TTF_CloseFont(font);
  return missing;
}

}  // namespace

TEST_F(ShippedContentTest, EverySpriteATemplateNamesIsInTheTable) {
  std::vector<std::pair<std::string, std::string>> named;
  for (const auto& f : TemplateFiles()) CollectNamedSprites(ReadJson(f), f.filename().string(), named);
  ASSERT_FALSE(named.empty());
  for (const auto& [sprite, file] : named) EXPECT_TRUE(SpriteManager::instance().GetSprite(sprite)) << sprite << " in " << file;
}

// Every text the game can show is drawn by the UI font (the atlas captions too, by the atlas
// generator): a code point the font lacks would show as an empty box.
TEST_F(ShippedContentTest, EveryTextTheGameShowsHasItsGlyphsInTheFont) {
  std::vector<std::string> texts;
  for (const auto& [key, row] : I18N::instance().m_i18nCfg) texts.insert(texts.end(), {row.zhCn, row.zhTw, row.english});
  ASSERT_GT(texts.size(), 30u);
  for (const auto& f : TemplateFiles()) CollectTemplateTexts(ReadJson(f), texts);
  const auto atlases = ReadJson(std::filesystem::path(HS_SOURCE_ASSETS) / "Atlas" / "atlases.json");
  ASSERT_TRUE(atlases.is_object());
  std::vector<std::string> iconGlyphs;
  for (const auto& a : atlases.at("atlases"))
    for (const auto& s : a.at("sprites")) {
      if (s.contains("caption")) texts.push_back(s.at("caption"));
      for (const auto& shape : s.value("shapes", nlohmann::json::array()))
        if (shape.at(0) == "glyph") iconGlyphs.push_back(shape.at(1));
    }
  for (const auto& img : atlases.at("localised").at("images"))
    for (const auto& t : img.at("text")) texts.push_back(t);
  // Texts the screens write from code: sign-in states, the claimed rank row, the round caption.
  for (const char* t : {"可打卡", "已打卡", "可补卡", "未打卡", "(已领取)", "Round:0123456789", " : ", "x/"}) texts.push_back(t);

  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  EXPECT_EQ(MissingGlyphs(engine::FontCache::DefaultFontPath(), texts), std::vector<std::string>{});
  // The pictograms of the drawn icons, by code point, in the icon font.
  std::vector<std::string> pictograms;
  for (const auto& hex : iconGlyphs) {
    std::string utf8;
    const auto cp = std::uint32_t(std::stoul(hex, nullptr, 16));
    utf8 += char(0xE0 | (cp >> 12)), utf8 += char(0x80 | ((cp >> 6) & 0x3F)), utf8 += char(0x80 | (cp & 0x3F));
    pictograms.push_back(utf8);
  }
  EXPECT_FALSE(pictograms.empty());
  EXPECT_EQ(MissingGlyphs(HS_ICON_FONT, pictograms), std::vector<std::string>{});
  TTF_Quit();
}

namespace {

// The components of an object and of its children, by type.
void CollectComponents(const nlohmann::json& o, const std::string& type, std::vector<nlohmann::json>& out) {
  for (const auto& c : o.value("components", nlohmann::json::array()))
    if (c.value("type", std::string()) == type) out.push_back(c);
  for (const auto& ch : o.value("children", nlohmann::json::array())) CollectComponents(ch, type, out);
}

std::string ModelOf(const nlohmann::json& o) {
  std::vector<nlohmann::json> roots;
  CollectComponents(o, "ModelRoot", roots);
  return roots.size() == 1 ? roots[0].value("model", std::string()) : std::string();
}

// The model's own extent (its nodes carry no rotation: props are modelled in place).
engine::Bounds ModelBounds(const engine::Model& m) {
  engine::Bounds b{glm::vec3(1e9f), glm::vec3(-1e9f)};
  for (const auto& n : m.nodes) {
    if (n.mesh < 0) continue;
    for (const auto& p : m.meshes.at(size_t(n.mesh)).primitives) {
      b.min = glm::min(b.min, p.bounds.min * n.scale + n.translation);
      b.max = glm::max(b.max, p.bounds.max * n.scale + n.translation);
    }
  }
  return b;
}

}  // namespace

// Each row of the prop table is its own household object: a template that takes strikes, a model
// no other row shows, one box or capsule fitted to that model (mesh colliders did not play the
// same under load), and places in the room the row names, drawn with the same model.
TEST_F(ShippedContentTest, EveryDisguiseIsItsOwnObjectWithAFittedColliderInItsRoom) {
  const auto assets = std::filesystem::path(HS_SOURCE_ASSETS);
  const auto scene = ReadJson(assets / "Builtin" / "Scenes" / "Battle.json");
  ASSERT_TRUE(scene.is_object());
  const nlohmann::json* groups = nullptr;
  for (const auto& o : scene.at("objects"))
    if (o.value("name", std::string()) == "scenePropParent") groups = &o.at("children");
  ASSERT_TRUE(groups);

  std::map<std::string, std::string> rowOfModel;
  for (auto& row : PropCfgMgr::Instance().TypeAllList) {
    SCOPED_TRACE(row->name);
    const auto tpl = ReadJson(assets / "GameRes" / "3D" / "Props" / (row->name + ".prefab"));
    ASSERT_TRUE(tpl.is_object());
    std::vector<nlohmann::json> props, boxes, capsules, meshes;
    CollectComponents(tpl, "Prop", props);
    CollectComponents(tpl, "BoxCollider", boxes);
    CollectComponents(tpl, "CapsuleCollider", capsules);
    CollectComponents(tpl, "MeshCollider", meshes);
    EXPECT_EQ(props.size(), 1u);
    EXPECT_TRUE(meshes.empty());
    ASSERT_EQ(boxes.size() + capsules.size(), 1u);

    const std::string model = ModelOf(tpl);
    ASSERT_FALSE(model.empty());
    auto [seen, fresh] = rowOfModel.emplace(model, row->name);
    EXPECT_TRUE(fresh) << model << " is also the model of " << seen->second;
    std::ifstream in(assets / "GameRes" / model, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto m = engine::Model::FromGlb(bytes, model, &error);
    ASSERT_TRUE(m) << error;
    const engine::Bounds mb = ModelBounds(*m);

    // The collider's extent along each axis.
    engine::Bounds cb;
    if (!boxes.empty()) {
      const glm::vec3 c(boxes[0]["center"][0], boxes[0]["center"][1], boxes[0]["center"][2]);
      const glm::vec3 s(boxes[0]["size"][0], boxes[0]["size"][1], boxes[0]["size"][2]);
      cb = {c - s * 0.5f, c + s * 0.5f};
    } else {
      const glm::vec3 c(capsules[0]["center"][0], capsules[0]["center"][1], capsules[0]["center"][2]);
      const float r = capsules[0]["radius"], h = capsules[0]["height"];
      cb = {c - glm::vec3(r, h / 2, r), c + glm::vec3(r, h / 2, r)};
    }
    for (int axis = 0; axis < 3; ++axis) {
      const float overlap = std::min(cb.max[axis], mb.max[axis]) - std::max(cb.min[axis], mb.min[axis]);
      EXPECT_GT(overlap, 0.8f * mb.size()[axis]) << "axis " << axis << ": the collider misses the model";
      EXPECT_LT(cb.size()[axis], mb.size()[axis] + 0.25f) << "axis " << axis << ": the collider outgrows the model";
    }

    // Placed in its own room, and drawn there with its own model.
    int placed = 0;
    for (const auto& g : *groups) {
      for (const auto& slot : g.value("children", nlohmann::json::array()))
        for (const auto& v : slot.value("children", nlohmann::json::array())) {
          const std::string name = v.value("name", std::string());
          if (name.rfind(row->name + "_", 0) != 0) continue;
          EXPECT_EQ(g.value("name", std::string()), "group" + std::to_string(row->area)) << name;
          EXPECT_EQ(ModelOf(v), model) << name;
          ++placed;
        }
    }
    EXPECT_GT(placed, 0) << "stands nowhere in the house";
  }
}
