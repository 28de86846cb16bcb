// Numeric switches of both programs: a value outside its range, malformed or too big is refused
// with a message naming the switch (exit code 2), never wrapped into some other number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/Options.h"

namespace {

// Splits at white space only and knows no quotes, so it cannot produce an empty argument or one
// with a blank. "--size 1280x 720" therefore becomes three words.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Result of one server start, filled in by RunServer.
struct ServerRun {
  bool listened = false;
  // Also stays -1 when the pipe could not be made or a signal ended the process.
  int code = -1;  // the exit status when it did not start listening
  std::string out;  // stdout and stderr together
};

// Starts hideseek-server with `args`; once it listens it is stopped again.
ServerRun RunServer(const std::vector<std::string>& args) {
  ServerRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    // Both output streams go into the pipe, so a message is caught whichever one it is written to.
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    // The copies on 1 and 2 are enough. Closing the originals lets the parent see the end of the
    // stream once the server exits.
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::string bin = std::string(HS_BIN_DIR) + "/hideseek-server";
    std::vector<char*> argv{bin.data()};
    // execv wants writable char pointers, so they point into this copy and into bin, which must
    // both stay unchanged until the call.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and the buffered output that the
    // child inherited from the test process.
    _exit(127);
  }
  // While the parent held this end open, read would never report the end of the stream, and a
  // server that exits early would cost the full 20 seconds.
  close(pipeFds[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  char buf[512];
  // The whole text is searched each time, so the phrase is found even when it arrives split over
  // two reads.
  while (run.out.find("listening on") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{pipeFds[0], POLLIN, 0};
    // Waiting in slices of 200 ms lets the deadline be checked even if the server prints nothing.
    // A timeout and an interrupted poll both just try again.
    if (poll(&p, 1, 200) <= 0) continue;
    ssize_t n = read(pipeFds[0], buf, sizeof buf);
    // Zero means that the server has closed its output, normally by exiting.
    if (n <= 0) break;
    run.out.append(buf, size_t(n));
  }
  close(pipeFds[0]);
  run.listened = run.out.find("listening on") != std::string::npos;
  // A server that listens or hangs would not end by itself, so it is told to stop before the wait
  // below. After an early end of output it is left alone, to keep its own exit status.
  if (run.listened || std::chrono::steady_clock::now() >= deadline) kill(pid, SIGTERM);
  int status = 0;
  // Collects the child in every case, so that no zombie process is left behind.
  waitpid(pid, &status, 0);
  if (!run.listened && WIFEXITED(status)) run.code = WEXITSTATUS(status);
  return run;
}

// Starts the real program once per row. Refused rows must exit with 2 and print the expected text.
// Several numbers are picked to look valid after wrapping: 18446744073709551617 is 2^64 + 1 and
// would become 1, and 18014398509481985 KB is 2^54 + 1, whose byte count would wrap to 1024.
TEST(Switches, ServerNumbersAreRangeChecked) {
  const std::string root = (std::filesystem::temp_directory_path() / ("hs_switches_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(root);
  // The trailing blank separates the folder from the switches appended in the rows. Words splits
  // the result, so the path itself must contain no blank.
  const std::string update = "--update-root " + root + " ";
  struct Case {
    std::string args;
    // Only a part of the output has to match, so some rows give just the quoted value.
    const char* says;  // nullptr: accepted
  } cases[] = {
      {"--game --port abc", "--port wants a whole number from 0 to 65535, not \"abc\""},
      {"--game --game-port 65536", "--game-port wants a whole number from 0 to 65535, not \"65536\""},
      {update + "--update-port -1", "--update-port wants a whole number from 0 to 65535, not \"-1\""},
      {"--game --port", "--port needs a value"},
      {"--game --heartbeat-ms -5", "--heartbeat-ms wants a whole number from 0 to 2147483647, not \"-5\""},
      {"--game --heartbeat-ms 2147483648", "--heartbeat-ms wants a whole number from 0 to 2147483647"},
      {"--game --heartbeat-ms --max-connections 5", "--heartbeat-ms needs a value"},
      {"--game --max-connections 0", "--max-connections wants a whole number from 1 to 2147483647, not \"0\""},
      {"--game --max-connections 18446744073709551617", "not \"18446744073709551617\""},
      {"--game --read-timeout-ms 10s", "--read-timeout-ms wants a whole number from 0 to 2147483647, not \"10s\""},
      {"--game --idle-timeout-ms 1e6", "--idle-timeout-ms wants a whole number"},
      {"--game --write-queue-kb 18014398509481985", "--write-queue-kb wants a whole number from 1 to 2147483647"},
      {"--game --handshake-wait-ms=", "--handshake-wait-ms wants a whole number from 0 to 2147483647, not \"\""},
      {update + "--cut-after -1", "--cut-after wants a whole number from 0 to 9223372036854775807, not \"-1\""},
      {update + "--cut-after 9223372036854775808", "not \"9223372036854775808\""},
      {update + "--cut-count abc", "--cut-count wants a whole number from 0 to 2147483647, not \"abc\""},
      {update + "--cut-count 4294967297", "not \"4294967297\""},  // would wrap to 1 as an int
      // The edges of each range start the server.
      {"--game --port 0 --heartbeat-ms 2147483647 --idle-timeout-ms 0 --read-timeout-ms 0 --handshake-wait-ms 0 "
       "--max-connections 1 --write-queue-kb 2147483647",
       nullptr},
      {update + "--port 0 --cut-after 0 --cut-count 2147483647", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ServerRun run = RunServer(Words(c.args));
    // Accepted rows are done once the server listens; RunServer has already stopped it by then.
    if (!c.says) {
      EXPECT_TRUE(run.listened) << run.out;
      continue;
    }
    EXPECT_FALSE(run.listened) << run.out;
    EXPECT_EQ(run.code, 2) << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
  // Removed only after the last run, since the update rows need the folder to exist.
  std::filesystem::remove_all(root);
}

// Calls the parser directly, without starting the game. 4294967360 is 2^32 + 64 and would pass as
// a width of 64 if cut to 32 bits. The accepted row sits on the range limits and also shows that a
// capital X separates width and height.
TEST(Switches, GameNumbersAreRangeChecked) {
  struct Case {
    std::string args;
    const char* says;  // nullptr: accepted
  } cases[] = {
      {"--frames 0", "--frames wants a whole number from 1 to 9223372036854775807, not \"0\""},
      {"--frames 9223372036854775808", "not \"9223372036854775808\""},
      {"--frames", "--frames needs a value"},
      {"--matches 2147483648", "--matches wants a whole number from 1 to 2147483647, not \"2147483648\""},
      {"--matches -1", "not \"-1\""},
      {"--lang 3", "--lang wants a whole number from 0 to 2, not \"3\""},
      {"--lang +1", "not \"+1\""},
      {"--seed 18446744073709551616", "--seed wants a whole number from 0 to 18446744073709551615"},
      {"--size 4294967360x720", "--size needs WIDTHxHEIGHT between 64 and 8192, not \"4294967360x720\""},
      {"--size 1280x 720", "--size needs WIDTHxHEIGHT"},
      {"--size -1280x720", "--size needs WIDTHxHEIGHT"},
      {"--size 1280x720x", "--size needs WIDTHxHEIGHT"},
      {"--size 63x720", "--size needs WIDTHxHEIGHT"},
      {"--frames 9223372036854775807 --matches 2147483647 --lang 2 --seed 18446744073709551615 --size 8192X64",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // The program name fills argv[0], which is not a switch.
    std::vector<std::string> words = Words("hideseek " + c.args);
    std::vector<char*> argv;
    // The pointers refer to the strings in words, so that vector must not change until Parse has
    // returned.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Options options;
    std::string error;
    // The count leaves out the closing null pointer, as it does for main.
    bool ok = options.Parse(int(words.size()), argv.data(), error);
    if (!c.says) {
      EXPECT_TRUE(ok) << error;
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// Uses two different numbers so that a swap of width and height would show, which the accept or
// refuse checks above cannot reveal.
TEST(Switches, GameSizeIsReadAsWidthAndHeight) {
  std::vector<std::string> words = {"hideseek", "--size", "800x600"};
  std::vector<char*> argv{words[0].data(), words[1].data(), words[2].data(), nullptr};
  Options options;
  std::string error;
  ASSERT_TRUE(options.Parse(3, argv.data(), error)) << error;
  EXPECT_EQ(options.width, 800);
  EXPECT_EQ(options.height, 600);
}

}  // namespace
