// game/ sees third-party libraries only through the engine's modules: every header it includes
// is the standard library's, the system's, glm's (the math types the engine's own headers use),
// or one of engine/ and game/.  A new library goes behind an engine/ module first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The C and POSIX headers game code may use; every other name with a dot is a library's.
const std::set<std::string> kSystemHeaders = {
    "assert.h", "errno.h", "execinfo.h", "fcntl.h", "limits.h", "poll.h", "pthread.h", "signal.h",
    "stdint.h", "stdio.h", "stdlib.h", "string.h", "time.h", "unistd.h"};

// Whether `#include <target>` or `#include "target"` (the brackets or quotes kept) may appear in
// game/.
bool AllowedInGame(const std::string& target) {
  if (target.size() < 3) return false;
  std::string name = target.substr(1, target.size() - 2);
  if (target.front() == '"') return name.rfind("engine/", 0) == 0 || name.rfind("game/", 0) == 0;
  if (name.find_first_of("./") == std::string::npos) return true;  // <string>, <cstdio>, ...
  if (name.rfind("glm/", 0) == 0) return true;
  if (name.rfind("sys/", 0) == 0) return true;
  return kSystemHeaders.count(name) > 0;
}

TEST(GameIncludes, TellsLibraryHeadersFromTheGamesOwn) {
  struct Case {
    const char* target;
    bool allowed;
  } cases[] = {
      {"<string>", true},
      {"<cstdio>", true},
      {"<unistd.h>", true},
      {"<sys/stat.h>", true},
      {"<glm/glm.hpp>", true},
      {"\"engine/core/Json.h\"", true},
      {"\"game/shell/StringFormat.h\"", true},
      {"<fmt/format.h>", false},
      {"<nlohmann/json.hpp>", false},
      {"<SDL.h>", false},
      {"<SDL2/SDL.h>", false},
      {"<btBulletDynamicsCommon.h>", false},
      {"<recastnavigation/DetourNavMesh.h>", false},
      {"<curl/curl.h>", false},
      {"<lua.hpp>", false},
      {"<openssl/evp.h>", false},
      {"<sqlite3.h>", false},
      {"<httplib.h>", false},
      {"<zip.h>", false},
      {"<pugixml.hpp>", false},
      {"<tiny_gltf.h>", false},
      {"\"lua.h\"", false},  // quotes do not make a library header the game's own
      {"\"../engine/core/Json.h\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(AllowedInGame(c.target), c.allowed) << c.target;
}

TEST(GameIncludes, GameIncludesNoLibraryHeader) {
  const fs::path game = fs::path(HS_SOURCE_DIR) / "game";
  ASSERT_TRUE(fs::is_directory(game)) << game;
  const std::regex include(R"(^\s*#\s*include\s*([<"][^>"]*[>"]))");
  std::vector<std::string> refused;
  bool sawInclude = false;
  for (const auto& entry : fs::recursive_directory_iterator(game)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".inl")) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      sawInclude = true;
      if (!AllowedInGame(m[1].str()))
        refused.push_back(fs::relative(entry.path(), HS_SOURCE_DIR).string() + ":" + std::to_string(number) +
                          ": " + m[1].str());
    }
  }
  EXPECT_TRUE(sawInclude) << "no #include found under " << game;
  std::string list;
  for (const auto& r : refused) list += "\n  " + r;
  EXPECT_TRUE(refused.empty()) << "library headers included from game/ (include the engine module that owns the "
                                  "library instead):"
                               << list;
}

}  // namespace
