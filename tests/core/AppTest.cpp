#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
struct RunResult {
  int code;
  std::string out;
};
RunResult RunGame(const std::string& args) {
  std::string cmd = std::string(HS_BIN_DIR) + "/hideseek " + args + " 2>&1";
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

// --quality stores the graphics preference for this and later starts.
TEST(App, QualityIsStoredAsThePreference) {
  std::string dir = TempDir("quality");
  RunResult r = RunGame("--headless --frames 2 --quality low --data-dir " + dir);
  EXPECT_EQ(r.code, 0) << r.out;
  FILE* f = std::fopen((dir + "/prefs.json").c_str(), "r");
  ASSERT_TRUE(f);
  char buf[4096] = {0};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::string prefs(buf, n);
  EXPECT_NE(prefs.find("\"GraphicsQuality\""), std::string::npos) << prefs;
  EXPECT_NE(prefs.find("0"), std::string::npos) << prefs;
  std::filesystem::remove_all(dir);
}

TEST(App, BadCommandLinesAreRefused) {
  const char* bad[] = {"--frames", "--frames -3", "--mode nosuchmode --headless --frames 1", "--bogus", "--lang 7",
                       "--quality medium"};
  std::string dir = TempDir("bad");
  for (const char* a : bad) {
    RunResult r = RunGame(std::string(a) + " --data-dir " + dir);
    EXPECT_NE(r.code, 0) << a;
    EXPECT_FALSE(r.out.empty()) << a;
  }
  std::filesystem::remove_all(dir);
}
