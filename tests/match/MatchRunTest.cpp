// Whole matches played by the bot through the real program, in every mode.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#ifndef HS_RUN_PREFIX
#define HS_RUN_PREFIX ""  // a cross-build runs the game through its emulator
#endif

namespace {
struct Result {
  int code = -1;
  std::string line;
  std::string output;
};

// Each run starts from a fresh installation: a won match raises the stored level.
Result Play(const std::string& mode, int seed) {
  static int run = 0;
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("hs_match_" + std::to_string(getpid()) + "_" + std::to_string(run++))).string();
  std::string cmd = std::string(HS_RUN_PREFIX) + HS_BIN_DIR + "/hideseek --headless --autoplay --mode " + mode + " --seed " +
                    std::to_string(seed) + " --data-dir " + dir + " 2>&1";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::filesystem::remove_all(dir);
  std::smatch m;
  if (std::regex_search(r.output, m, std::regex("match mode=\\S+ camp=\\d result=(win|loss) clock=\\d+ captures=\\d+")))
    r.line = m.str(0);
  return r;
}

int Clock(const std::string& line) {
  std::smatch m;
  std::regex_search(line, m, std::regex("clock=(\\d+)"));
  return std::stoi(m[1]);
}
}  // namespace

TEST(MatchRun, EveryModePlaysToAResultWithinItsClock) {
  const char* modes[] = {"random", "escape", "butcher", "multiplay", "singleton", "hide"};
  std::map<std::string, std::set<std::string>> results;
  for (const char* mode : modes) {
    for (int seed = 1; seed <= 6; ++seed) {
      Result r = Play(mode, seed);
      ASSERT_EQ(r.code, 0) << mode << " " << seed << "\n" << r.output.substr(r.output.size() > 2000 ? r.output.size() - 2000 : 0);
      ASSERT_FALSE(r.line.empty()) << r.output;
      int bound = std::string(mode) == "hide" ? 3 * (20 + 50) : 185;
      EXPECT_LE(Clock(r.line), bound) << r.line;
      results[mode].insert(r.line.find("result=win") != std::string::npos ? "win" : "loss");
    }
  }
  // Neither side of these modes wins every time. Six seeds of a mode near even odds can all go one
  // way (about 3 % at 55 %), so a few more seeds are played, only while one result is missing.
  for (const char* mode : {"random", "escape", "butcher"}) {
    for (int seed = 7; seed <= 14 && results[mode].size() < 2; ++seed) {
      Result r = Play(mode, seed);
      ASSERT_FALSE(r.line.empty()) << mode << " " << seed << "\n" << r.output;
      results[mode].insert(r.line.find("result=win") != std::string::npos ? "win" : "loss");
    }
    EXPECT_EQ(results[mode].size(), 2u) << mode << " won or lost every seed from 1 to 14";
  }
}

TEST(MatchRun, TheSameSeedPlaysTheSameMatch) {
  for (const char* mode : {"random", "escape", "butcher", "multiplay", "singleton", "hide"}) {
    Result a = Play(mode, 3), b = Play(mode, 3);
    ASSERT_FALSE(a.line.empty()) << mode;
    EXPECT_EQ(a.line, b.line) << mode;
  }
}

TEST(MatchRun, AnUnknownModeIsRefused) {
  Result r = Play("nosuch", 1);
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.output.find("unknown mode"), std::string::npos);
}

// The lines a few seeds gave on the reference build (x86-64).  Every architecture and compiler must
// play the same matches: the simulation's arithmetic may not depend on the machine.  After a change
// of rules or content, tools/matchlines/record.sh writes the file anew from a build.
TEST(MatchRun, RecordedSeedsPlayTheRecordedMatches) {
  std::ifstream in(std::string(HS_TEST_DATA_DIR) + "/match_lines.txt");
  ASSERT_TRUE(in) << "tests/data/match_lines.txt is missing";
  std::string row;
  int checked = 0;
  while (std::getline(in, row)) {
    if (row.empty() || row[0] == '#') continue;
    std::istringstream fields(row);
    std::string mode, expected;
    int seed = 0;
    fields >> mode >> seed;
    std::getline(fields >> std::ws, expected);
    Result r = Play(mode, seed);
    EXPECT_EQ(r.line, expected) << mode << " seed " << seed;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// --lang stores the choice like the settings do; a later start without it keeps the stored one.
TEST(MatchRun, TheChosenLanguageIsStoredAndKept) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("hs_lang_" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(dir);
  auto run = [&](const std::string& extra) {
    std::string cmd = std::string(HS_RUN_PREFIX) + HS_BIN_DIR + "/hideseek --headless --frames 5 --data-dir " + dir + " " + extra +
                      " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  };
  auto stored = [&] {
    std::ifstream in(dir + "/prefs.json");
    std::stringstream s;
    s << in.rdbuf();
    std::smatch m;
    std::string text = s.str();
    return std::regex_search(text, m, std::regex("\"LANGUAGE_TYPE\"\\s*:\\s*\\{\\s*\"s\"\\s*:\\s*\"(\\d)\"")) ? m[1].str() : std::string();
  };
  ASSERT_EQ(run(""), 0);
  EXPECT_EQ(stored(), "0");  // simplified Chinese until chosen
  ASSERT_EQ(run("--lang 2"), 0);
  EXPECT_EQ(stored(), "2");
  ASSERT_EQ(run(""), 0);
  EXPECT_EQ(stored(), "2");
  EXPECT_NE(run("--lang 3"), 0);  // no such language
  EXPECT_EQ(stored(), "2");
  std::filesystem::remove_all(dir);
}
