// Script utilities, as game code and as scripts call them.
#include <filesystem>
#include <fstream>

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/crypto/Digest.h"
#include "engine/xml/Xml.h"
#include "game/scripting/Util.h"
#include "tests/scripting/ScriptingFixture.h"

namespace {

class Marker : public engine::Component {
 public:
  bool WantsFrameCalls() const override { return false; }
};
// The registration lets scripts add the component by the type name "Marker", which the scene test
// relies on.
HS_REGISTER_COMPONENT(Marker);

using UtilTest = ScriptingFixture;

}  // namespace

TEST_F(UtilTest, ConversionsAndText) {
  EXPECT_EQ(Util::Uid("plain"), "plain");
  // The result is what follows the last underscore: the whole text if there is none, and an empty
  // string if it ends with one.
  EXPECT_EQ(Util::Uid("a_b_c"), "c");
  EXPECT_EQ(Util::Uid("trailing_"), "");
  EXPECT_EQ(Util::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  // Text is hashed as its UTF-8 bytes, here three bytes for one character.
  EXPECT_EQ(Util::md5("中"), engine::Md5Hex("\xe4\xb8\xad"));
  // Halves round to the even neighbour, so 2.5 gives 2 while 3.5 gives 4. Numeric strings are
  // parsed, and true counts as 1.
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"Util.Int(2.5)", "2"},   {"Util.Int(3.5)", "4"},     {"Util.Int('42')", "42"}, {"Util.Int(true)", "1"},
      {"Util.Long(1e12)", "1000000000000"}, {"Util.Uid('x_y')", "y"},
      {"Util.CheckRuntimeFile()", "0"}, {"tostring(Util.CheckEnvironment())", "true"},
  };
  for (auto& c : cases) EXPECT_EQ(Eval(c.expr).AsString(), c.want) << c.expr;
  // Single precision, two decimals, ties to even.
  EXPECT_FLOAT_EQ(Util::Float(2.345), 2.35f);
  // 0.125 and 0.375 are exact in binary, so they are real ties: 0.125 goes down to 0.12 and 0.375
  // up to 0.38. A value such as 2.345 has no exact binary form and simply goes to the nearer side.
  EXPECT_FLOAT_EQ(Util::Float(0.125), 0.12f);
  EXPECT_FLOAT_EQ(Util::Float(0.375), 0.38f);
  EXPECT_FLOAT_EQ(float(Eval("Util.Float(7.777)").AsNumber()), 7.78f);
  LogCapture log;
  EXPECT_FALSE(LuaManager::instance()->lua->DoString("Util.Int('abc')"));
  // The same 1e12 is fine for Util.Long above, but it is beyond the Int32 maximum of 2147483647.
  // It must fail instead of wrapping round.
  EXPECT_FALSE(LuaManager::instance()->lua->DoString("Util.Int(1e12)"));
  EXPECT_TRUE(log.Has("too large for an Int32"));
}

TEST_F(UtilTest, RandomAndTime) {
  for (int i = 0; i < 50; ++i) {
    // The integer form leaves out the upper bound, so this gives 3, 4 or 5. The float form below
    // may return its upper bound.
    int v = Util::Random(3, 6);
    EXPECT_GE(v, 3);
    EXPECT_LT(v, 6);
    float f = Util::Random(0.5f, 0.75f);
    EXPECT_GE(f, 0.5f);
    EXPECT_LE(f, 0.75f);
  }
  // An empty range gives the lower bound instead of failing.
  EXPECT_EQ(Util::Random(4, 4), 4);
  int64_t now = Util::GetTime();
  // The size of the bound fixes the unit: a count of seconds would be about a thousand times
  // smaller.
  EXPECT_GT(now, 1700000000000LL);
  EXPECT_LE(now - Eval("Util.GetTime()").AsInt(), 5);
  double r = Eval("Util.Random(1.5, 2.5)").AsNumber();
  EXPECT_GE(r, 1.5);
  EXPECT_LE(r, 2.5);
}

TEST_F(UtilTest, Md5FileAndItsErrors) {
  Write("data.bin", "abc");
  EXPECT_EQ(Util::md5file((dir / "data.bin").string()), "900150983cd24fb0d6963f7d28e17f72");
  try {
    Util::md5file((dir / "missing.bin").string());
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The text after it is left open.
    EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
  }
  LogCapture log;
  // The leading @ tells Lua that the chunk name is a file name, so errors begin with "Md5.lua:1:".
  // The C++ exception becomes a script error that also names the function called.
  EXPECT_FALSE(LuaManager::instance()->lua->DoString("Util.md5file('/nonexistent/x')", "@Md5.lua"));
  EXPECT_TRUE(log.Has("Md5.lua:1: Util.md5file: md5file() fail, error:")) << log.All();
}

TEST_F(UtilTest, SceneLookupAndClearChild) {
  auto* root = engine::GameObject::Create("Root");
  auto* a = engine::GameObject::Create("A", &root->transform());
  auto* b = engine::GameObject::Create("B", &a->transform());
  auto* sib = engine::GameObject::Create("Sib", &root->transform());
  // The path is relative to the object and may cross several levels; B is a child of A, not of the
  // root.
  EXPECT_EQ(Util::Child(root, "A/B"), b);
  EXPECT_EQ(Util::Child(root, "A/Zzz"), nullptr);
  EXPECT_EQ(Util::Peer(a, "Sib"), sib);
  EXPECT_EQ(Util::Peer(root, "A"), nullptr);  // no parent
  auto* lua = LuaManager::instance()->lua.get();
  lua->SetGlobal("root", engine::ScriptValue(static_cast<engine::Object*>(root)));
  // From scripts a transform works in place of the game object, and the result is again an object
  // whose name can be read.
  EXPECT_EQ(Eval("Util.Child(root.transform, 'A/B').name").AsString(), "B");
  EXPECT_EQ(Eval("Util.Peer(Util.Child(root, 'A'), 'Sib').name").AsString(), "Sib");
  Util::ClearChild(nullptr);  // nothing happens
  ASSERT_TRUE(lua->DoString("Util.ClearChild(nil); Util.ClearChild(root.transform)"));
  // The children are counted only after a frame has run, which gives a deferred destruction time
  // to take effect.
  engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(root->transform().childCount(), 0);
  EXPECT_TRUE(Eval("Util.AddComponent(root, 'Game', 'Marker') ~= nil").Truthy());
  EXPECT_TRUE(root->GetComponent<Marker>());
  LogCapture log;
  EXPECT_TRUE(Eval("Util.AddComponent(root, 'Game', 'NoSuchType') == nil").Truthy());
  EXPECT_TRUE(log.Has("no component type Game.NoSuchType"));
}

TEST_F(UtilTest, ReadXmlDocKeysItemsByPosition) {
  // The middle item has no attributes. It gets no entry but still uses up its position, so the
  // third item keeps the key "3".
  auto doc = engine::XmlDocument::Parse(
      "<root><item id=\"1\" name=\"a\"/><item/><item id=\"3\" name=\"c\"/></root>");
  ASSERT_TRUE(doc);
  engine::LuaTable t = Util::ReadXMLDoc(doc.get());
  ASSERT_TRUE(t);
  auto keys = t.Keys();
  // Lua tables have no fixed key order, so the keys are sorted before the comparison.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(t.Get("3").AsTable().Get("name").AsString(), "c");
  EXPECT_EQ(Eval("Util.ReadXMLDoc('<r><item a=\"x\"/><item/><item b=\"y\"/></r>')['3'].b").AsString(), "y");
  LogCapture log;
  // A missing file gives an empty table reference and a log entry, not an exception.
  EXPECT_FALSE(Util::ReadXMLConfigFile("noSuchTable"));
  EXPECT_TRUE(log.Has("ReadXMLConfigFile doc is nil ... noSuchTable"));
}

TEST_F(UtilTest, PathsFilesAndScriptCalls) {
  engine::Application::platform = "desktop";
  engine::Application::isMobilePlatform = false;
  EXPECT_EQ(Util::DataPath(), "c:/hideseek/");
  engine::Application::contentPath = "/opt/game";
  EXPECT_EQ(Util::AppContentPath(), "/opt/game/StreamingAssets/");
  // The same content path now sits inside a jar address, so on this platform the result is not an
  // ordinary folder path.
  engine::Application::platform = "android";
  EXPECT_EQ(Util::AppContentPath(), "jar:file:///opt/game!/assets/");
  engine::Application::platform = "desktop";
  Write("notes.txt", "hello");
  // The bare name is found because the fixture registered its folder with the script loader.
  EXPECT_EQ(Util::ReadFileFromPath("notes.txt"), "hello");
  LogCapture log;
  EXPECT_EQ(Util::ReadFileFromPath("../escape.txt"), "");
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("M = {} function M.Add(a, b) return a + b end"));
  EXPECT_EQ(Util::CallMethod("M", "Add", {1, 2})->at(0).AsInt(), 3);
  // From C++ the arguments come as a list, while from Lua they simply follow the two names.
  EXPECT_EQ(Eval("Util.CallMethod('M', 'Add', 20, 22)").AsInt(), 42);
  EXPECT_TRUE(Util::GetFunction("M", "Add", false).IsValid());
  EXPECT_FALSE(Util::GetFunction("M", "Nope", false).IsValid());
  EXPECT_FALSE(Util::GetLuaFunc("M", "Nope").IsValid());
  // The lookups above passed false as a third argument; GetLuaFunc takes no such argument and logs
  // the missing name in full.
  EXPECT_TRUE(log.Has("M.Nope"));
  // One joined string checks four constants at once; the number 101 turns into text when it is
  // concatenated.
  EXPECT_EQ(Eval("AppConst.AppName .. AppConst.LuaFileListName .. Protocal.Connect .. ManagerName.Network").AsString(),
            "HideSeekLuaFileList.lua101Network");
  // The assignment in Lua has to reach the C++ static, so the script table is a live view and not
  // a copy. Clean sets the port back to 0 for the next test.
  ASSERT_TRUE(LuaManager::instance()->lua->DoString("AppConst.SocketPort = 4321"));
  EXPECT_EQ(AppConst::SocketPort, 4321);
  EXPECT_EQ(Eval("Cache ~= nil and EventDispatcher.instance ~= nil and DelayCallMgr.instance ~= nil").Truthy(), true);
}
