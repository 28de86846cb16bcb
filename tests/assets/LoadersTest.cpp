/*
 * Feeds small hand-made files to the asset decoders and checks both the decoded values and the
 * error texts. Audio and textures are mostly decoded through their own classes, while atlases,
 * materials, clips and controllers go through AssetLoaders::Decode, which picks a decoder from the
 * extension in the source's uri. A source also carries a callback for reading neighbouring files,
 * which the atlas uses to get its texture. Refused input must give null plus a message, and the
 * tests look for a fragment of it rather than the full wording.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/assets/AnimationData.h"
#include "engine/assets/AssetLoaders.h"
#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/audio/AudioClip.h"
#include "tests/assets/TestSupport.h"

using namespace testsupport;

namespace {

// A WAV with the given format fields and raw sample bytes.
std::string Wav(int format, int channels, int rate, int bits, const std::string& data, std::size_t declaredData = 0) {
  // Writes the plain 44-byte header followed by the samples. A non-zero `declaredData` replaces
  // only the size stated in the data chunk, which lets a test claim more bytes than the file
  // holds. The format values are written unchecked so that invalid files can be made too.
  std::string out = "RIFF";
  // WAV fields are little-endian, so the lowest byte is pushed first, whatever the byte order of
  // the host.
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i))); };
  auto u16 = [&](std::uint16_t v) { out.push_back(char(v)); out.push_back(char(v >> 8)); };
  // The RIFF size leaves out its own 8-byte prefix: 44 - 8 = 36 bytes of header, plus the data.
  u32(std::uint32_t(36 + data.size()));
  out += "WAVEfmt ";
  u32(16);
  u16(std::uint16_t(format));
  u16(std::uint16_t(channels));
  u32(std::uint32_t(rate));
  u32(std::uint32_t(rate * channels * bits / 8));
  u16(std::uint16_t(channels * bits / 8));
  u16(std::uint16_t(bits));
  out += "data";
  u32(std::uint32_t(declaredData ? declaredData : data.size()));
  out += data;
  return out;
}

engine::AssetSource Src(const std::string& uri, std::map<std::string, std::string> siblings = {}) {
  engine::AssetSource s;
  s.uri = uri;
  s.entry = "Assets/GameRes/" + uri;
  // The map is captured by value, so the callback stays usable after Src has returned. A name that
  // is not in the map gives nullopt, which is how a test stages a missing neighbour file.
  s.readSibling = [siblings](const std::string& rel) -> std::optional<std::string> {
    auto it = siblings.find(rel);
    if (it == siblings.end()) return std::nullopt;
    return it->second;
  };
  return s;
}

}  // namespace

TEST(WavTest, DecodesEveryPcmWidthFloatAndMuLaw) {
  struct Case {
    const char* what;
    int format, channels, bits;
    std::string data;
    std::vector<std::int16_t> expect;
  };
  float f[2] = {0.5f, -1.0f};
  std::string fl(reinterpret_cast<const char*>(f), 8);
  // Everything is reduced to 16 bits. 8-bit samples are unsigned around 0x80, so 0xff becomes 127
  // << 8 and 0x00 becomes -32768. Wider integers keep their top 16 bits: 0x400000 gives 0x4000.
  // Floats are scaled by 32767 and truncated, so 0.5 gives 16383 and -1 gives -32767. The explicit
  // string lengths are needed because the data contains zero bytes, which would otherwise end the
  // literal.
  std::vector<Case> cases = {
      {"8-bit", 1, 1, 8, std::string("\x80\xff\x00", 3), {0, 127 << 8, -32768}},
      {"16-bit stereo", 1, 2, 16, std::string("\x01\x00\xff\xff", 4), {1, -1}},
      {"24-bit", 1, 1, 24, std::string("\x00\x00\x40", 3), {0x4000}},
      {"32-bit", 1, 1, 32, std::string("\x00\x00\x00\xc0", 4), {std::int16_t(0xc000)}},
      {"float", 3, 1, 32, fl, {16383, -32767}},
      {"mu-law", 7, 1, 8, std::string("\xff\x00", 2), {0, -32124}},
  };
  for (const auto& c : cases) {
    std::string error;
    auto clip = engine::AudioClip::DecodeWav(Wav(c.format, c.channels, 8000, c.bits, c.data), "t", &error);
    ASSERT_TRUE(clip) << c.what << ": " << error;
    EXPECT_EQ(clip->channels, c.channels) << c.what;
    EXPECT_EQ(clip->samples, c.expect) << c.what;
  }
}

TEST(WavTest, LengthAndRoundTrip) {
  auto clip = engine::AudioClip::DecodeWav(ToneWav(1.5, 8000), "tone");
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->frequency, 8000);
  EXPECT_NEAR(clip->length(), 1.5f, 1e-4f);
  // Decoded samples are already 16-bit, so encoding and decoding them again must lose nothing.
  auto again = engine::AudioClip::DecodeWav(clip->EncodeWav(), "tone");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->samples, clip->samples);
}

TEST(WavTest, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not riff", "RIFX0000WAVEfmt "},
      {"no data chunk", Wav(1, 1, 8000, 16, "").substr(0, 36)},
      {"zero channels", Wav(1, 0, 8000, 16, "ab")},
      {"silly rate", Wav(1, 1, 5, 16, "ab")},
      {"adpcm", Wav(2, 1, 8000, 4, "ab")},
      {"12-bit", Wav(1, 1, 8000, 12, "ab")},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(engine::AudioClip::DecodeWav(c.bytes, "x", &error)) << c.what;
    EXPECT_NE(error.find("bad WAV"), std::string::npos) << c.what;
  }
  // A data chunk that claims more than the file holds keeps what is there (a cut download).
  auto cut = engine::AudioClip::DecodeWav(Wav(1, 1, 8000, 16, "abcd", 1000), "cut");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->samples.size(), 2u);
}

TEST(OggTest, RefusesWhatIsNotVorbis) {
  std::string error;
  EXPECT_FALSE(engine::AudioClip::DecodeOgg("", "x", &error));
  // Starts with the right magic and continues with junk, so a check of the first four bytes alone
  // would not be enough to refuse it.
  EXPECT_FALSE(engine::AudioClip::DecodeOgg("OggS" + std::string(200, '\x01'), "x", &error));
  EXPECT_NE(error.find("bad Ogg"), std::string::npos);
  // Valid WAV bytes under an .ogg name: the extension alone picks the decoder, and the content is
  // not used to find another one.
  EXPECT_FALSE(engine::AssetLoaders::Decode(ToneWav(0.1), Src("Audio/renamed.ogg"), &error));
}

TEST(TextureTest, PngRoundTripAndCopy) {
  auto tex = engine::Texture::Decode(GradientPng(16, 8));
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width, 16);
  EXPECT_EQ(tex->height, 8);
  // Pixels are packed with red in the top byte and alpha in the lowest. The expected value shows
  // the gradient's x = 3 in red and y = 5 in green.
  EXPECT_EQ(tex->GetPixel(3, 5), 0x030507ffu);
  engine::Texture part(4, 4);
  // From (14, 6) only 2 by 2 pixels remain in a 16 by 8 source. Target (1, 1) therefore comes from
  // (15, 7), while (2, 2) keeps its initial 0.
  part.CopyFrom(*tex, 14, 6, 4, 4);  // clipped at the source's edge
  EXPECT_EQ(part.GetPixel(0, 0), 0x0e0607ffu);
  EXPECT_EQ(part.GetPixel(1, 1), 0x0f0707ffu);
  EXPECT_EQ(part.GetPixel(2, 2), 0u);
  std::string error;
  EXPECT_FALSE(engine::Texture::Decode("\x89PNG garbage", &error));
  EXPECT_FALSE(error.empty());
}

// With nothing to draw, a decode keeps the size only; bad bytes are refused the same way.
TEST(TextureTest, SizeOnlyDecodeKeepsNoPixels) {
  // The switch is static and affects every later decode.
  engine::Texture::decodePixels = false;
  auto tex = engine::Texture::Decode(GradientPng(16, 8));
  std::string error;
  auto bad = engine::Texture::Decode("\x89PNG garbage", &error);
  // Switched back before the first ASSERT, because a failing ASSERT leaves the test at once and
  // would keep pixel decoding off for the tests that follow.
  engine::Texture::decodePixels = true;
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->width, 16);
  EXPECT_EQ(tex->height, 8);
  EXPECT_TRUE(tex->pixels.empty());
  // Having a size does not make a texture valid; without pixels, reads give 0 and copies from it
  // leave the target as it was.
  EXPECT_FALSE(tex->valid());
  EXPECT_EQ(tex->GetPixel(3, 5), 0u);
  tex->SetPixel(3, 5, 0xffffffffu);  // nothing to write to, and no fault
  engine::Texture part(4, 4);
  part.CopyFrom(*tex, 0, 0, 4, 4);
  EXPECT_EQ(part.GetPixel(0, 0), 0u);
  EXPECT_FALSE(bad);
  EXPECT_FALSE(error.empty());
}

TEST(AtlasTest, LoadsSpritesOverOneSharedTexture) {
  const std::string atlas = R"({"texture":"a.png","sprites":[
      {"name":"gold","rect":[0,0,8,4],"pivot":[0.5,0],"border":[1,2,3,4]},{"name":"chest","rect":[8,4,8,4]}]})";
  std::string error;
  auto a = std::dynamic_pointer_cast<engine::SpriteAtlas>(
      engine::AssetLoaders::Decode(atlas, Src("UI/Atlas/a.spriteatlas", {{"a.png", GradientPng(16, 8)}}), &error));
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->spriteCount(), 2);
  auto gold = a->GetSprite("gold");
  auto chest = a->GetSprite("chest");
  ASSERT_TRUE(gold && chest);
  // Compares pointers: both sprites must refer to one texture object, not to two equal ones.
  EXPECT_EQ(gold->texture, chest->texture);
  EXPECT_EQ(chest->rect, (engine::Rect{8, 4, 8, 4}));
  EXPECT_EQ(gold->pivot, glm::vec2(0.5f, 0));
  EXPECT_EQ(gold->border, glm::vec4(1, 2, 3, 4));
  EXPECT_FALSE(a->GetSprite("diamond"));

  // The same atlas without its neighbour file, so the texture cannot be read.
  EXPECT_FALSE(engine::AssetLoaders::Decode(atlas, Src("UI/Atlas/a.spriteatlas"), &error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  // The rect spans x from 10 to 18 on a texture 16 wide. The "chest" rect above ends exactly at 16
  // and 8 and is accepted, so touching the edge is allowed.
  const std::string outside = R"({"texture":"a.png","sprites":[{"name":"big","rect":[10,0,8,4]}]})";
  EXPECT_FALSE(engine::AssetLoaders::Decode(outside, Src("UI/Atlas/a.spriteatlas", {{"a.png", GradientPng(16, 8)}}), &error));
  EXPECT_NE(error.find("outside"), std::string::npos);
}

TEST(MaterialTest, PropertiesAndErrors) {
  auto m = std::dynamic_pointer_cast<engine::Material>(engine::AssetLoaders::Decode(
      R"({"shader":"Transparent","floats":{"_Alpha":0.3},"colors":{"_Color":[1,0,0]}})", Src("3D/Mats/glass.mat")));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->shader, "Transparent");
  EXPECT_FLOAT_EQ(m->GetFloat("_Alpha"), 0.3f);
  // A colour given with three components gets an alpha of 1. A single component, as in the bad
  // material below, is refused.
  EXPECT_EQ(m->GetColor("_Color"), glm::vec4(1, 0, 0, 1));
  EXPECT_TRUE(m->HasProperty("_Color"));
  EXPECT_FALSE(m->HasProperty("_Nope"));
  std::string error;
  EXPECT_FALSE(engine::AssetLoaders::Decode(R"({"colors":{"_Color":[1]}})", Src("3D/Mats/bad.mat"), &error));
  EXPECT_NE(error.find("bad material"), std::string::npos);
}

TEST(AnimationFormatTest, ClipCurvesAndEvents) {
  auto clip = std::dynamic_pointer_cast<engine::AnimationClip>(engine::AssetLoaders::Decode(R"({
      "loop": true,
      "curves": [{"path":"Body","property":"localPosition","keys":[{"t":1,"v":[0,1,0]},{"t":0,"v":[0,0,0]}]},
                 {"path":"","property":"active","interpolation":"step","keys":[{"t":0.5,"v":false}]}],
      "events": [{"time":0.8,"function":"B"},{"time":0.4,"function":"OnHit","int":3}]})",
                                                                                               Src("3D/Anims/attack.anim")));
  ASSERT_TRUE(clip);
  // The JSON has no name; it comes from the file name in the uri, without folder and extension.
  EXPECT_EQ(clip->name, "attack");
  EXPECT_TRUE(clip->loop);
  // The last key of any curve counts here: 1 from "Body", not 0.5 from the "active" curve.
  EXPECT_FLOAT_EQ(clip->length, 1.0f);  // from the last key when not given
  ASSERT_EQ(clip->curves.size(), 2u);
  // The width of a curve follows from its property, and the keys are checked against it. That is
  // why the two-value localScale key further down is refused.
  EXPECT_EQ(clip->curves[0].components, 3);
  EXPECT_FLOAT_EQ(clip->curves[0].keys[0].time, 0.0f);  // sorted
  EXPECT_EQ(clip->curves[1].interpolation, engine::AnimationCurve::Interpolation::Step);
  ASSERT_EQ(clip->events.size(), 2u);
  // Events are sorted by time as well, so the one at 0.4 comes before the one at 0.8, although it
  // was written second.
  EXPECT_EQ(clip->events[0].functionName, "OnHit");
  EXPECT_EQ(clip->events[0].intParameter, 3);
  std::string error;
  EXPECT_FALSE(engine::AssetLoaders::Decode(R"({"curves":[{"property":"localScale","keys":[{"t":0,"v":[1,1]}]}]})",
                                            Src("3D/Anims/bad.anim"), &error));
  EXPECT_NE(error.find("needs 3"), std::string::npos);
}

TEST(AnimationFormatTest, ControllerStatesTransitionsAndChecks) {
  const std::string ok = R"({
    "parameters":[{"name":"Speed","type":"float"},{"name":"Attack","type":"trigger"},{"name":"Dead","type":"bool","default":true}],
    "states":[{"name":"Idle","behaviours":[{"type":"LookState","lookTime":2}],
               "transitions":[{"to":"Run","conditions":[{"parameter":"Speed","mode":"greater","threshold":0.1}]}]},
              {"name":"Run","speed":1.5,"transitions":[{"to":"Idle","hasExitTime":true,"exitTime":0.9}]}],
    "anyStateTransitions":[{"to":"Idle","conditions":[{"parameter":"Attack","mode":"if"}]}]})";
  auto c = std::dynamic_pointer_cast<engine::AnimatorController>(engine::AssetLoaders::Decode(ok, Src("3D/Anims/role.controller")));
  ASSERT_TRUE(c);
  // With no defaultState in the JSON, the first state is taken.
  EXPECT_EQ(c->defaultState, "Idle");
  // Both lookups return the position in the JSON order, counted from 0.
  EXPECT_EQ(c->FindState("Run"), 1);
  EXPECT_EQ(c->FindParameter("Dead"), 2);
  EXPECT_TRUE(c->parameters[2].defaultBool);
  EXPECT_EQ(c->parameters[1].type, engine::AnimatorParameterType::Trigger);
  ASSERT_EQ(c->states[0].behaviours.size(), 1u);
  EXPECT_EQ(c->states[0].behaviours[0].type, "LookState");
  // Behaviour settings stay as JSON in the controller; loading does not need a registered
  // "LookState" type.
  EXPECT_EQ(c->states[0].behaviours[0].fields.value("lookTime", 0), 2);
  EXPECT_EQ(c->states[0].transitions[0].conditions[0].mode, engine::AnimatorConditionMode::Greater);
  EXPECT_TRUE(c->states[1].transitions[0].hasExitTime);

  // Names link the parts of a controller, so they are checked on loading. `why` serves both as the
  // expected fragment of the error and as the label of a failing case.
  struct Bad {
    const char* json;
    const char* why;
  } bad[] = {
      {R"({"states":[{"name":"A","transitions":[{"to":"B"}]}]})", "unknown state"},
      {R"({"states":[{"name":"A","transitions":[{"to":"A","conditions":[{"parameter":"X"}]}]}]})", "unknown parameter"},
      {R"({"states":[{"name":"A"},{"name":"A"}]})", "duplicate state"},
      {R"({"parameters":[{"name":"p","type":"vector"}],"states":[]})", "unknown parameter type"},
      {R"({"states":[{"name":"A"}],"defaultState":"Z"})", "unknown default"},
  };
  for (const auto& b : bad) {
    std::string error;
    EXPECT_FALSE(engine::AssetLoaders::Decode(b.json, Src("x/y.controller"), &error)) << b.why;
    EXPECT_NE(error.find(b.why), std::string::npos) << error;
  }
}

TEST(LoaderTableTest, KindsByExtensionAndOpenRegistration) {
  EXPECT_EQ(engine::KindOf("3D/Roles/2.prefab"), engine::AssetKind::Template);
  // The extension is compared without regard to case.
  EXPECT_EQ(engine::KindOf("Audio/a.WAV"), engine::AssetKind::AudioClip);
  EXPECT_EQ(engine::KindOf("Audio/a.ogg"), engine::AssetKind::AudioClip);
  EXPECT_EQ(engine::KindOf("UI/a.spriteatlas"), engine::AssetKind::SpriteAtlas);
  EXPECT_EQ(engine::KindOf("3D/m.mat"), engine::AssetKind::Material);
  EXPECT_EQ(engine::KindOf("3D/a.anim"), engine::AssetKind::AnimationClip);
  // The dot belongs to a folder name, so the file itself has no extension and falls back to the
  // generic kind.
  EXPECT_EQ(engine::KindOf("3D.v1/file"), engine::AssetKind::Generic);
  EXPECT_EQ(engine::ExtensionOf("3D.v1/file"), "");

  struct Shader : engine::Asset {
    std::string src;
  };
  // The extension is registered with its dot. The function only builds the object and fills `src`;
  // it never sets the uri, so the check below shows that Decode fills it in afterwards.
  engine::AssetLoaders::Register(".shader", [](const std::string& bytes, const engine::AssetSource&, std::string*) {
    auto s = std::make_shared<Shader>();
    s->src = bytes;
    return std::shared_ptr<engine::Asset>(s);
  });
  auto s = std::dynamic_pointer_cast<Shader>(engine::AssetLoaders::Decode("void main(){}", Src("Shaders/x.shader")));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->src, "void main(){}");
  EXPECT_EQ(s->uri, "Shaders/x.shader");
  // A .lua file needs no registration here: its text is loaded as a TextAsset, named after the
  // file without its extension.
  auto t = std::dynamic_pointer_cast<engine::TextAsset>(engine::AssetLoaders::Decode("hi", Src("Lua/main.lua")));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "main");
}
