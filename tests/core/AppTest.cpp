#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {
struct RunResult {
  int code;
  std::string out;
};
RunResult RunProgram(const std::string& program, const std::string& args) {
  std::string cmd = std::string(HS_BIN_DIR) + "/" + program + " " + args + " 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
RunResult RunGame(const std::string& args) { return RunProgram("hideseek", args); }
std::string TempDir(const char* name) {
  auto d = std::filesystem::temp_directory_path() / (std::string("hs_app_") + name + std::to_string(getpid()));
  std::filesystem::remove_all(d);
  return d.string();
}
}  // namespace

TEST(App, HeadlessRunOfFixedFramesExitsCleanly) {
  std::string dir = TempDir("frames");
  RunResult r = RunGame("--headless --frames 300 --seed 1 --data-dir " + dir);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("300 frames, 10.00 s"), std::string::npos) << r.out;
  std::filesystem::remove_all(dir);
}

TEST(App, BadCommandLinesAreRefused) {
  const char* bad[] = {"--frames", "--frames -3", "--mode nosuchmode --headless --frames 1", "--bogus", "--lang 7"};
  std::string dir = TempDir("bad");
  for (const char* a : bad) {
    RunResult r = RunGame(std::string(a) + " --data-dir " + dir);
    EXPECT_NE(r.code, 0) << a;
    EXPECT_FALSE(r.out.empty()) << a;
  }
  std::filesystem::remove_all(dir);
}

TEST(App, HelpOfBothProgramsIsTheListTheReadmeShows) {
  std::ifstream in(HS_README);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string readme = buf.str();
  ASSERT_FALSE(readme.empty());
  for (const char* program : {"hideseek", "hideseek-server"}) {
    RunResult r = RunProgram(program, "--help");
    EXPECT_EQ(r.code, 0) << program;
    ASSERT_EQ(r.out.rfind("usage: ", 0), 0u) << program << ": " << r.out;
    // A fenced block of the README holds exactly this text.
    EXPECT_NE(readme.find("```\n" + r.out + "```\n"), std::string::npos)
        << program << " --help differs from the README; it prints:\n" << r.out;
  }
}
