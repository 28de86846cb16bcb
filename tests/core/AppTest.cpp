/*
 * Runs the built programs as separate processes and judges them from outside, by exit code,
 * printed text and the files they leave. RunProgram goes through a shell and waits for the end;
 * the signal test forks for itself because it needs the process id while the game is still
 * running. Runs that write data get a folder from TempDir, which the test removes afterwards.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {
// The code is the exit status, or -1 when the command could not be started or did not exit
// normally. The text holds standard output and standard error together, in the order written.
struct RunResult {
  int code;
  std::string out;
};
// The arguments are pasted into a shell command as they are, so callers do their own quoting:
// "--seed ' 5'" passes a value with a leading space, and "--form ''" passes an empty one.
RunResult RunProgram(const std::string& program, const std::string& args) {
  std::string cmd = std::string(HS_BIN_DIR) + "/" + program + " " + args + " 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // Closed after the loop has read to the end of the output; closing earlier could stop the
  // program with a broken pipe and change its exit status.
  int st = pclose(p);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}
RunResult RunGame(const std::string& args) { return RunProgram("hideseek", args); }
// Gives a path that does not exist yet: leftovers are deleted, and creating the folder is left to
// the program or the test. The process id keeps test processes running side by side apart, but the
// same name within one process gives the same path and wipes it again.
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
  // 300 frames making 10.00 s means a fixed step of 1/30 s, whatever the speed of the machine.
  EXPECT_NE(r.out.find("300 frames, 10.00 s"), std::string::npos) << r.out;
  std::filesystem::remove_all(dir);
}

// Headless matches run on simulated time, many match seconds to a real one: the embedded backend
// still credits every settlement (its shortest-match rule counts real seconds).
TEST(App, EveryAutoplayMatchOfASessionIsCredited) {
  std::string dir = TempDir("session");
  // Three credited matches give 1000 + 3 * 3000 = 10000. The space after the number in the search
  // below keeps a longer number, such as 100000, from matching.
  RunResult r = RunGame("--headless --autoplay --mode escape --seed 2 --matches 3 --data-dir " + dir);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out.find("cannot end this soon"), std::string::npos) << r.out;
  // A new guest starts with 1000; each settlement records 3000.
  EXPECT_NE(r.out.find("session balance=10000 "), std::string::npos) << r.out;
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

// --render-scale is kept for the quality in force; the other quality keeps its own.
TEST(App, RenderScaleIsStoredForTheQualityInForce) {
  std::string dir = TempDir("render-scale");
  RunResult r = RunGame("--headless --frames 2 --quality low --render-scale 0.6 --data-dir " + dir);
  EXPECT_EQ(r.code, 0) << r.out;
  std::ifstream in(dir + "/prefs.json");
  // With exceptions off, a missing or broken file gives a discarded value, which the is_object
  // check turns into a plain test failure.
  nlohmann::json prefs = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(prefs.is_object()) << prefs;
  ASSERT_TRUE(prefs.contains("RenderScaleLow")) << prefs;
  // The tolerance allows for a value stored in single precision, where 0.6 is off by about 2e-8. A
  // missing "f" reads as 0 and fails.
  EXPECT_NEAR(prefs["RenderScaleLow"].value("f", 0.0), 0.6, 1e-6) << prefs;
  EXPECT_FALSE(prefs.contains("RenderScaleHigh")) << prefs;
  std::filesystem::remove_all(dir);
}

TEST(App, BadCommandLinesAreRefused) {
  // The long numbers sit just past a limit: 18446744073709551616 is 2^64, 9223372036854775808 is
  // 2^63 and 2147483648 is 2^31.
  const char* bad[] = {"--frames", "--frames -3", "--mode nosuchmode --headless --frames 1", "--bogus", "--lang 7",
                       // nothing would end these runs
                       "--headless --frames 0", "--headless", "--headless --mode escape",
                       // beyond the range instead of collapsing into one value
                       "--headless --frames 1 --seed 18446744073709551616", "--headless --frames 1 --seed 99999999999999999999999",
                       "--headless --frames 1 --seed -1", "--headless --frames 9223372036854775808",
                       "--headless --frames 1 --matches 2147483648", "--headless --frames 1 --seed ' 5'",
                       "--headless --autoplay --mode ''", "--quality medium",
                       // render scales outside 0.25 .. 1 or not plain numbers
                       "--render-scale", "--render-scale 0.2", "--render-scale 1.5", "--render-scale -0.5",
                       "--render-scale nan", "--render-scale 0x0.8", "--render-scale 0.5x", "--render-scale .",
                       "--view", "--view sideways --headless --frames 1", "--form", "--form '' --headless --frames 1"};
  std::string dir = TempDir("bad");
  for (const char* a : bad) {
    // The data folder is appended last, so an option listed without its value, such as "--frames",
    // finds "--data-dir" where the value should be.
    RunResult r = RunGame(std::string(a) + " --data-dir " + dir);
    EXPECT_NE(r.code, 0) << a << "\n" << r.out;
    EXPECT_FALSE(r.out.empty()) << a;
    // An unknown mode is still refused with a message, but that message need not include the usage
    // text.
    if (std::string(a).find("nosuchmode") == std::string::npos) EXPECT_NE(r.out.find("usage:"), std::string::npos) << a;
  }
  // The largest seed is still a seed.
  RunResult r = RunGame("--headless --frames 1 --seed 18446744073709551615 --data-dir " + dir);
  // 2^64 - 1, one below the first refused seed, so the limit is tested from both sides.
  EXPECT_EQ(r.code, 0) << r.out;
  std::filesystem::remove_all(dir);
}

// A form name that is no form template stops the program before it starts, naming the forms.
TEST(App, AnUnknownFormIsRefusedNamingTheForms) {
  std::string dir = TempDir("form");
  RunResult r = RunGame("--headless --frames 1 --form NoSuchForm --data-dir " + dir);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("no form \"NoSuchForm\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SettingForm"), std::string::npos) << "the forms there are: " << r.out;
  EXPECT_EQ(r.out.find("frames,"), std::string::npos) << "no frame ran: " << r.out;
  // The counterpart with a real form name: it shows that the refusal above came from the name and
  // not from the option itself.
  r = RunGame("--headless --frames 2 --form SettingForm --view third --data-dir " + dir);
  EXPECT_EQ(r.code, 0) << r.out;
  std::filesystem::remove_all(dir);
}

TEST(App, HelpOfBothProgramsIsTheListTheReadmeShows) {
  std::ifstream in(HS_README);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string readme = buf.str();
  // An empty text means the README could not be read, which would otherwise look like a difference
  // in the help.
  ASSERT_FALSE(readme.empty());
  for (const char* program : {"hideseek", "hideseek-server"}) {
    RunResult r = RunProgram(program, "--help");
    EXPECT_EQ(r.code, 0) << program;
    // A search from the end limited to position 0 matches only at the very start, so nothing may
    // be printed before the usage line.
    ASSERT_EQ(r.out.rfind("usage: ", 0), 0u) << program << ": " << r.out;
    // A fenced block of the README holds exactly this text.
    EXPECT_NE(readme.find("```\n" + r.out + "```\n"), std::string::npos)
        << program << " --help differs from the README; it prints:\n" << r.out;
  }
}

TEST(App, AnUnwritableDataFolderIsNamedAtOnce) {
  // Root writes anywhere a mode bit forbids; /proc/self refuses new files to everyone.
  std::string dir = TempDir("readonly");
  if (::geteuid() == 0) {
    dir = "/proc/self";
  } else {
    std::filesystem::create_directories(dir);
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // created in it.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  RunResult r = RunGame("--headless --autoplay --mode escape --data-dir " + dir);
  EXPECT_NE(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("data folder " + dir + " is not writable"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("plays offline"), std::string::npos) << r.out;
  // /proc/self must not be handed to remove_all. The temporary folder gets its write permission
  // back first, since entries cannot be deleted from a folder without it.
  if (dir != "/proc/self") {
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
  }
}

TEST(App, QuitSignalsRunTheQuitSequence) {
  for (int sig : {SIGINT, SIGTERM}) {
    std::string dir = TempDir("signal");
    // The log lies beside the data folder, not inside it, because TempDir has not created that
    // folder when the child opens the log.
    std::string log = dir + ".out";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child sends both output streams to the log and then becomes the game. If execl returns,
    // _exit ends the child at once, so it neither carries on with the tests nor flushes buffers
    // copied from the parent.
    if (pid == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      std::string bin = std::string(HS_BIN_DIR) + "/hideseek";
      ::execl(bin.c_str(), bin.c_str(), "--headless", "--frames", "100000000", "--data-dir", dir.c_str(), (char*)nullptr);
      ::_exit(127);
    }
    // Wait until the game is running its frames (its preferences file is written on the first),
    // then give the login on loopback time to be answered: the logout follows a login.
    for (int i = 0; i < 200 && !std::filesystem::exists(dir + "/prefs.json"); ++i) ::usleep(50 * 1000);
    ::usleep(1500 * 1000);
    ::kill(pid, sig);
    // Waiting for the child before reading the log makes sure that everything it printed while
    // quitting is there.
    int st = 0;
    ::waitpid(pid, &st, 0);
    std::ifstream in(log);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(st)) << "killed by the signal instead of quitting: " << out;
    EXPECT_NE(out.find("received, quitting"), std::string::npos) << out;
    EXPECT_NE(out.find("退出游戏："), std::string::npos) << out;  // the logout was posted
    EXPECT_NE(out.find(" frames, "), std::string::npos) << out;  // and the game was taken down
    std::filesystem::remove_all(dir);
    std::filesystem::remove(log);
  }
}

// A copy of the installed content with one fault in it.
TEST(App, ContentThatCannotBePlayedIsNamedAndNoMatchStarts) {
  namespace fs = std::filesystem;
  struct Case {
    const char* fault;
    const char* named;  // the file the error must name
    std::function<void(const fs::path&)> apply;
  };
  // Damages bytes in place, leaving the file size as it was. XOR with a nonzero value changes each
  // byte it touches, and the seek before each read and write is required when one stream switches
  // between the two.
  auto flip = [](const fs::path& file, std::uintmax_t at, int count) {
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    for (int i = 0; i < count; ++i) {
      f.seekg(at + i);
      char c = 0;
      f.get(c);
      f.seekp(at + i);
      f.put(static_cast<char>(c ^ 0x5a));
    }
  };
  const Case cases[] = {
      {"missing 3d.bundle", "3d.bundle", [](const fs::path& d) { fs::remove(d / "res/3d.bundle"); }},
      {"100 bytes of 3d.bundle flipped", "3d.bundle",
       [&](const fs::path& d) { flip(d / "res/3d.bundle", fs::file_size(d / "res/3d.bundle") / 3, 100); }},
      {"truncated normal_cfg.bundle", "normal_cfg.bundle",
       [](const fs::path& d) { fs::resize_file(d / "res/normal_cfg.bundle", fs::file_size(d / "res/normal_cfg.bundle") / 2); }},
      {"empty content folder", "Main.json",
       [](const fs::path& d) {
         // The folder is made again after being emptied, so the game gets a content folder that
         // exists but holds nothing.
         fs::remove_all(d);
         fs::create_directories(d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    fs::path content = TempDir("content");
    // The fault goes into a fresh copy for each case, so the installed content stays whole and
    // faults do not add up.
    fs::copy(HS_SHARE_DIR, content, fs::copy_options::recursive);
    c.apply(content);
    // A new data folder as well, so nothing stored by an earlier case can influence this one.
    std::string data = TempDir("unplayable");
    RunResult r = RunGame("--headless --autoplay --mode escape --seed 2 --content-dir " + content.string() +
                          " --data-dir " + data);
    EXPECT_NE(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("cannot be played"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("match mode="), std::string::npos) << r.out;  // no match was played
    fs::remove_all(content);
    fs::remove_all(data);
  }
}
