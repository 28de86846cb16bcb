// The script file loader: search order, names, packages, enciphered files.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Settings.h"
#include "engine/script/LuaState.h"
#include "engine/script/ScriptCipher.h"
#include "engine/script/ScriptLoader.h"
#include "tests/script/LogCapture.h"

namespace fs = std::filesystem;
using engine::ScriptLoader;

namespace {

// Binary mode keeps enciphered bytes unchanged, and the temporary stream closes at the end of the
// statement, so the file is complete before the next read.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Packs a single script into a zip archive, replacing any archive already at that path.
void WriteBundle(const fs::path& p, const std::string& entry, const std::string& text) {
  fs::create_directories(p.parent_path());
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  // libzip reads the buffer when the archive is closed, not when the entry is added, so the text
  // must outlive zip_close. The last argument of zip_source_buffer is 0, which leaves freeing it
  // to this function.
  auto* copy = new std::string(text);
  zip_source_t* src = zip_source_buffer(z, copy->data(), copy->size(), 0);
  ASSERT_GE(zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
  delete copy;
}

class ScriptLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test its own folder, so parallel runs do not
    // touch each other's files.
    root = fs::temp_directory_path() / ("hs_loader_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    // The loader's settings are static and shared by the whole process, so they are cleared before
    // this test's folders are set: `update` for delivered files, `res` for the content package and
    // `dev` as a search path.
    ScriptLoader::Reset();
    ScriptLoader::SetUpdateFolder((root / "update").string());
    ScriptLoader::SetContentPackage((root / "res" / "lua.bundle").string());
    ScriptLoader::AddSearchPath((root / "dev").string());
    engine::Settings::Set("lua_secret_key", "");
  }
  void TearDown() override {
    ScriptLoader::Reset();
    engine::Settings::Set("lua_secret_key", "");
    fs::remove_all(root);
  }
  // Folds both outcomes into one string: the script's text, or the error in angle brackets, so
  // tests can compare the text or search for part of the message.
  std::string Read(const std::string& name) {
    std::string where, error;
    auto t = ScriptLoader::ReadScript(name, &where, &error);
    return t ? *t : "<" + error + ">";
  }
  fs::path root;
};

}  // namespace

// Dots become folder separators, but a trailing .lua is kept as the extension. Paths that climb
// upwards or start at the root map to an empty name.
TEST_F(ScriptLoaderTest, NamesMapToFiles) {
  EXPECT_EQ(ScriptLoader::ScriptFileName("Main"), "Main.lua");
  EXPECT_EQ(ScriptLoader::ScriptFileName("Main.lua"), "Main.lua");
  EXPECT_EQ(ScriptLoader::ScriptFileName("net.Proto"), "net/Proto.lua");
  EXPECT_EQ(ScriptLoader::ScriptFileName("../etc/passwd.lua"), "");
  EXPECT_EQ(ScriptLoader::ScriptFileName("/abs.lua"), "");
  EXPECT_NE(Read("..x").find("refused"), std::string::npos);
}

// Adds the same script to one source after another, from the lowest priority to the highest, so
// each read must return the newest text: dev folder, content package, update package, then the
// loose file in the update folder.
TEST_F(ScriptLoaderTest, UpdateFolderComesFirstThenPackagesThenFolders) {
  Write(root / "dev" / "A.lua", "return 'dev'");
  EXPECT_EQ(Read("A"), "return 'dev'");
  WriteBundle(root / "res" / "lua.bundle", "Assets/GameRes/Lua/A.lua", "return 'content'");
  EXPECT_EQ(Read("A"), "return 'content'");
  WriteBundle(root / "update" / "lua.bundle", "Assets/GameRes/Lua/A.lua", "return 'update package'");
  ScriptLoader::SetUpdateFolder((root / "update").string());  // packages are reopened
  EXPECT_EQ(Read("A"), "return 'update package'");
  Write(root / "update" / "Lua" / "A.lua", "return 'update file'");
  EXPECT_EQ(Read("A"), "return 'update file'");
  EXPECT_NE(Read("Missing").find("not found"), std::string::npos);
  // An installed reader replaces the built-in content lookup.
  ScriptLoader::SetPackageReader([](const std::string& entry) -> std::optional<std::string> {
    // The reader is asked for the full entry path, not the script name; an empty optional means it
    // has no such entry.
    if (entry == "Assets/GameRes/Lua/B.lua") return "return 'reader'";
    return std::nullopt;
  });
  EXPECT_EQ(Read("B"), "return 'reader'");
}

TEST_F(ScriptLoaderTest, EncipheredFilesNeedTheirKey) {
  const std::string key = "q2Xc9LmT4vBn7RsK1pWzYa";
  std::string sealed = engine::ScriptCipher::Encipher("return 'secret'", key);
  EXPECT_EQ(sealed.find("secret"), std::string::npos);
  Write(root / "dev" / "S.lua", sealed);
  Write(root / "dev" / "Plain.lua", "return 'plain'");
  EXPECT_NE(Read("S").find("no script key"), std::string::npos);
  engine::Settings::Set("lua_secret_key", key);
  EXPECT_EQ(Read("S"), "return 'secret'");
  // Plain files in a development folder stay readable while a key is set.
  EXPECT_EQ(Read("Plain"), "return 'plain'");
  engine::Settings::Set("lua_secret_key", "another key entirely...");
  EXPECT_NE(Read("S").find("wrong script key"), std::string::npos);
  // A flipped byte is refused, never run.
  engine::Settings::Set("lua_secret_key", key);
  // Flips the lowest bit of the middle byte and leaves the length unchanged, so the damage has to
  // be noticed from the content.
  sealed[sealed.size() / 2] ^= 1;
  Write(root / "dev" / "S.lua", sealed);
  EXPECT_NE(Read("S").find("wrong script key or damaged"), std::string::npos);
}

TEST_F(ScriptLoaderTest, StatesRunFilesAndRequireThroughTheLoader) {
  // `require 'Lib.Util'` must go through the same name mapping as the loader and find
  // Lib/Util.lua; the module then doubles 21 to 42.
  Write(root / "dev" / "Lib" / "Util.lua", "local M = {} function M.Twice(x) return 2 * x end return M");
  Write(root / "dev" / "Main.lua", "local U = require 'Lib.Util' return U.Twice(21)");
  // Starts with the escape byte that marks a binary Lua chunk. The rest is filler, as the chunk
  // has to be turned away before it is run.
  Write(root / "dev" / "Compiled.lua", std::string("\x1bLJ\x02junk", 8));
  engine::LuaState s;
  s.Start();
  auto r = s.DoFile("Main");
  ASSERT_TRUE(r && !r->empty());
  EXPECT_EQ((*r)[0].AsInt(), 42);
  LogCapture log;
  EXPECT_FALSE(s.DoFile("Compiled"));
  EXPECT_TRUE(log.Has("precompiled chunk"));
  EXPECT_FALSE(s.DoFile("Nowhere"));
  EXPECT_TRUE(log.Has("Nowhere.lua not found"));
}

// With a script key, what the update channel delivers must be sealed under it; the installed
// package and development folders stay as they are.
TEST_F(ScriptLoaderTest, WithAKeyTheUpdateFolderRunsOnlySealedScripts) {
  const std::string key = "q2Xc9LmT4vBn7RsK1pWzYa";
  engine::Settings::Set("lua_secret_key", key);
  WriteBundle(root / "res" / "lua.bundle", "Assets/GameRes/Lua/Shipped.lua", "return 'shipped'");
  Write(root / "dev" / "Dev.lua", "return 'dev'");
  // One plain script as a loose file and one in a package, so both forms of delivery through the
  // update folder are covered.
  Write(root / "update" / "Lua" / "Loose.lua", "return 'injected'");
  WriteBundle(root / "update" / "lua.bundle", "Assets/GameRes/Lua/Packed.lua", "return 'injected'");
  Write(root / "update" / "Lua" / "Sealed.lua", engine::ScriptCipher::Encipher("return 'sealed'", key));
  // Set again because the update package was written after SetUp, and this call reopens the
  // packages.
  ScriptLoader::SetUpdateFolder((root / "update").string());
  EXPECT_EQ(Read("Shipped"), "return 'shipped'");
  EXPECT_EQ(Read("Dev"), "return 'dev'");
  EXPECT_EQ(Read("Sealed"), "return 'sealed'");
  for (const char* name : {"Loose", "Packed"}) EXPECT_NE(Read(name).find("not enciphered"), std::string::npos) << name;
  std::string error;
  // ReadFile takes a file name instead of a script name, and the same rule must hold on this path.
  EXPECT_FALSE(ScriptLoader::ReadFile("Loose.lua", &error));
  EXPECT_NE(error.find("not enciphered"), std::string::npos) << error;
  // Without a key the update folder is read as it is.
  engine::Settings::Set("lua_secret_key", "");
  EXPECT_EQ(Read("Loose"), "return 'injected'");
}

// Precompiled chunks are refused on every road a script can load code by.
TEST_F(ScriptLoaderTest, PrecompiledChunksAreRefusedEverywhere) {
  engine::LuaState s;
  s.Start();
  auto bytecodeFile = (root / "dev" / "bc.luac").string();
  Write(root / "dev" / "Probe.lua", "return 1");
  // Dumps a real function to bytecode, in memory and on disk, then tries each standard way of
  // loading it. Each of the first six flags is true when the bytecode was refused; the seventh
  // checks that ordinary source text still loads. dofile and require raise errors instead of
  // returning nil, hence pcall. The extended package.path lets require find bc.luac by the name
  // "bc".
  auto r = s.DoString(R"(
    local bc = string.dump(function() return 'ran' end)
    local f = io.open(")" + bytecodeFile + R"(", "wb") f:write(bc) f:close()
    package.path = ")" + (root / "dev").string() + R"(/?.luac;" .. package.path
    local out = {}
    out[#out + 1] = tostring(load(bc) == nil)
    out[#out + 1] = tostring(load(bc, "x", "b") == nil)
    out[#out + 1] = tostring(loadstring(bc) == nil)
    out[#out + 1] = tostring(loadfile(")" + bytecodeFile + R"(") == nil)
    out[#out + 1] = tostring(not pcall(dofile, ")" + bytecodeFile + R"("))
    out[#out + 1] = tostring(not pcall(require, "bc"))
    out[#out + 1] = tostring(load("return 'text'")() == 'text')
    return table.concat(out, " ")
  )",
                    "=probe");
  ASSERT_TRUE(r && !r->empty());
  EXPECT_EQ((*r)[0].AsString(), "true true true true true true true");
  LogCapture log;
  // The same refusal must hold when C++ code passes a binary chunk to the state directly.
  EXPECT_FALSE(s.DoString(std::string("\x1bLJ\x02junk", 8), "=bc"));
}
