// The game server against clients that misbehave at the socket level: ones that never read,
// hold a half-sent packet or stay silent, too many of them, and a process out of descriptors.
// Raw sockets stand in for the clients; the server runs as its own process.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/sproto/SpRpc.h"
#include "game/net/Schemas.h"
#include "tests/net/ServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// The tag keeps the tests' logs apart, the process id those of test runs going on at the same
// time.
std::string TempPath(const std::string& tag) {
  return "/tmp/hs_game_" + tag + "_" + std::to_string(getpid()) + ".log";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search moves on by one character after a hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A client made of a bare socket and the client's schemas.
class RawClient {
 public:
  // `receiveBuffer` (bytes, 0 = the system's) keeps a non-reader from parking much in the kernel.
  explicit RawClient(int port, int receiveBuffer = 0) : m_rpc(engine::SpSchema::Parse(s2c::sproto)) {
    // The s2c schema reads what the server sends; attaching c2s is what lets Hello encode requests
    // and Reply match the answers to them.
    m_rpc.Attach(engine::SpSchema::Parse(c2s::sproto));
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // This has to come before connect, because TCP settles the window scaling during its
    // handshake.
    if (receiveBuffer > 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Success only means that the kernel finished the TCP handshake. The server may not have
    // accepted the connection yet, which the descriptor test below relies on.
    connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // Sending to a connection the server has cut off is expected here, so the result is ignored and
  // MSG_NOSIGNAL keeps SIGPIPE from ending the test process.
  void Raw(const std::string& bytes) { [[maybe_unused]] ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void Hello(const std::string& what, std::optional<int64_t> session) {
    engine::SpObject arg = engine::SpObject::NewTable();
    arg["what"] = what;
    std::string packed;
    m_rpc.Request("sayhello", &arg, session, packed);
    // A frame is a two-byte length, high byte first, and then the payload: 300 bytes go out as
    // 0x01 0x2c. The length does not count its own two bytes, and a payload must stay below 65536
    // bytes to fit it.
    Raw(std::string{char(packed.size() >> 8), char(packed.size() & 0xff)} + packed);
  }
  // The next whole frame's payload within `ms`; nullopt on time-out or close.
  std::optional<std::string> Frame(int ms = 2000) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (m_in.size() >= 2) {
        // The casts to uint8_t keep bytes from 0x80 up from turning negative: 0x1f 0xfe is 31 *
        // 256 + 254 = 8190.
        size_t len = size_t(uint8_t(m_in[0])) << 8 | uint8_t(m_in[1]);
        if (m_in.size() >= len + 2) {
          // One receive may bring several frames or part of one, so whatever follows this frame
          // stays in m_in for the next call.
          std::string p = m_in.substr(2, len);
          m_in.erase(0, len + 2);
          largest = std::max(largest, len);
          return p;
        }
      }
      if (!Fill(until)) return std::nullopt;
    }
  }
  // The next reply's message (skipping pushes), or nullopt.
  std::optional<engine::SpRpcMessage> Reply(int ms = 2000) {
    // The time limit starts again with each frame, so a steady run of pushes can stretch the whole
    // wait beyond `ms`.
    while (auto p = Frame(ms)) {
      engine::SpRpcMessage m = m_rpc.Dispatch(*p);
      if (m.kind == engine::SpRpcMessage::Kind::Response) return m;
    }
    return std::nullopt;
  }
  // Whether the server closes the connection within `ms` (unread bytes are drained first).
  bool ClosedWithin(int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Fill(until)) m_in.clear();
    // Only Fill sets m_closed, on a receive that fails or returns nothing, so running out of time
    // gives false.
    return m_closed;
  }
  bool connected = false;
  size_t largest = 0;

 private:
  // Appends one chunk of received bytes to m_in, waiting no longer than `until`. False covers a
  // time-out, a failed poll and a closed connection alike; m_closed tells the last one from the
  // others.
  bool Fill(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || m_closed) return false;
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, int(left)) <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative result an error such as a reset; both count as the
    // server having ended the connection.
    if (n <= 0) {
      m_closed = true;
      return false;
    }
    m_in.append(buf, size_t(n));
    return true;
  }
  int m_fd = -1;
  engine::SpRpc m_rpc;
  std::string m_in;
  bool m_closed = false;
};

// CPU seconds the process has used, and its thread count, from /proc.
double CpuSeconds(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The second field is the command name in parentheses, which may itself hold spaces or
  // parentheses. Reading starts behind the last one, so the first word read is field 3.
  std::istringstream in(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields 14 and 15 are the user and system time in clock ticks. At 100 ticks a second, 20 and 10
  // ticks make 0.3 seconds.
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

int Threads(pid_t pid) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

}  // namespace

TEST(GameServerFaults, ClientsThatNeverReadAreCutOffAndOthersKeepTheirHeartbeats) {
  const std::string log = TempPath("stuck");
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "50", "--write-queue-kb", "64"},
                                {0, log});
  ASSERT_GT(server.Port(), 0);
  std::vector<std::unique_ptr<RawClient>> stuck;
  for (int i = 0; i < 10; ++i) {
    stuck.push_back(std::make_unique<RawClient>(server.Port(), 4096));
    // 600 requests of 7000 bytes ask for about 4.2 MB per client. The client's receive buffer is
    // tiny and the server's write queue is set to 64 KB, so the replies must pile up far beyond
    // the limit.
    for (int k = 0; k < 600; ++k) stuck.back()->Hello(std::string(7000, 'x'), k + 1);  // 4 MB of replies
  }
  RawClient reader(server.Port());
  auto start = Clock::now();
  int beats = 0;
  auto last = start;
  std::chrono::milliseconds worstGap{0};
  while (Clock::now() - start < std::chrono::milliseconds(1500)) {
    // A full second without a frame ends the loop early, and the low count of beats then fails the
    // test.
    if (!reader.Frame(1000)) break;
    auto now = Clock::now();
    worstGap = std::max(worstGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
    last = now;
    ++beats;
  }
  // At 50 ms a beat, 1500 ms have room for about 30. Half of that is asked for, and a gap of up to
  // 12 beats is let pass, so a busy machine does not fail the test.
  EXPECT_GE(beats, 15);
  EXPECT_LT(worstGap.count(), 600);
  int cut = 0;
  // What was already on its way to the client is read first; the close shows up only behind it.
  for (auto& c : stuck) cut += c->ClosedWithin(2000) ? 1 : 0;
  EXPECT_EQ(cut, 10);
  EXPECT_NE(ReadFile(log).find("cut off a client that stopped reading"), std::string::npos) << ReadFile(log);
  std::remove(log.c_str());
}

TEST(GameServerFaults, HeldLengthPrefixAndSilenceAreTimedOut) {
  const std::string log = TempPath("timeouts");
  nettest::ServerProcess server(
      {"--game", "--port", "0", "--heartbeat-ms", "0", "--read-timeout-ms", "200", "--idle-timeout-ms", "600"},
      {0, log});
  RawClient held(server.Port()), silent(server.Port()), talking(server.Port());
  held.Raw(std::string("\xff\xff\x01\x02", 4));  // announces 65535 bytes, sends two
  auto start = Clock::now();
  EXPECT_TRUE(held.ClosedWithin(2000));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(550));  // before the idle rule applies
  // The talking client keeps its connection past the idle time-out; the silent one loses it.
  for (int i = 0; i < 10; ++i) {
    // Ten rounds with 100 ms pauses take at least a second, well past the 600 ms limit, while each
    // single pause stays far below it.
    talking.Hello("still here", i + 1);
    ASSERT_TRUE(talking.Reply()) << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(silent.ClosedWithin(1000));
  EXPECT_FALSE(talking.ClosedWithin(1));
  std::string text = ReadFile(log);
  EXPECT_NE(text.find("did not complete within 200 ms"), std::string::npos) << text;
  EXPECT_NE(text.find("silent for 600 ms"), std::string::npos) << text;
  std::remove(log.c_str());
}

TEST(GameServerFaults, OutOfDescriptorsPausesAcceptsWithOneLogLine) {
  const std::string log = TempPath("emfile");
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "0"}, {32, log});
  ASSERT_GT(server.Port(), 0);
  std::vector<std::unique_ptr<RawClient>> many;
  // Sixty clients need more descriptors than the 32 given to the server. Their connects can still
  // succeed, as the kernel completes them in the listen backlog without an accept.
  for (int i = 0; i < 60; ++i) many.push_back(std::make_unique<RawClient>(server.Port()));
  // Gives the server time to run into the limit, so that the CPU reading covers only the time
  // spent waiting at it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double cpuBefore = CpuSeconds(server.Pid());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // A loop spinning on the failing accept would burn the whole second.
  EXPECT_LT(CpuSeconds(server.Pid()) - cpuBefore, 0.3);
  EXPECT_EQ(Count(ReadFile(log), "cannot accept"), 1) << ReadFile(log);
  // Served connections still work; once some close, waiting ones get in.
  many.front()->Hello("first", 1);
  EXPECT_TRUE(many.front()->Reply());
  // Erasing the clients closes their sockets. Twenty are left, which fit under the limit, and the
  // last of them should now get its turn.
  many.erase(many.begin(), many.begin() + 40);
  many.back()->Hello("last", 1);
  auto reply = many.back()->Reply(3000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->arg.Find("msg")->AsString(), "hello last");
  std::remove(log.c_str());
}

TEST(GameServerFaults, ConnectionCapRefusesAndThreadsStayFixed) {
  const std::string log = TempPath("cap");
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "20", "--max-connections", "40"},
                                {0, log});
  ASSERT_GT(server.Port(), 0);
  // Counted before the first client connects, so a server starting a thread per connection would
  // show up as growth.
  const int threads = Threads(server.Pid());
  std::vector<std::unique_ptr<RawClient>> open;
  for (int i = 0; i < 40; ++i) {
    open.push_back(std::make_unique<RawClient>(server.Port()));
    open.back()->Hello("n" + std::to_string(i), 1);
  }
  // A reply proves that the server has accepted the connection. Only after all forty have one is
  // the cap certain to be reached when the next client arrives.
  for (auto& c : open) ASSERT_TRUE(c->Reply());
  EXPECT_EQ(Threads(server.Pid()), threads);
  RawClient over(server.Port());
  EXPECT_TRUE(over.ClosedWithin(2000));
  EXPECT_NE(ReadFile(log).find("refused a connection: 40 connections open"), std::string::npos) << ReadFile(log);
  // Destroying one client closes its socket; the pause lets the server notice and free the place.
  open.pop_back();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  RawClient again(server.Port());
  again.Hello("room again", 7);
  EXPECT_TRUE(again.Reply());
  std::remove(log.c_str());
}

TEST(GameServerFaults, OversizedRepliesAreErrorsAndSessionlessRequestsGetNone) {
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "0"});
  RawClient c(server.Port());
  // "big:" and a number asks for a reply of that size, so the first two cases sit on either side
  // of the limit. An oversized reply comes back as a short error under the same session, not as
  // silence or a closed connection.
  struct Case {
    const char* what;
    int64_t errorCode;
    const char* msgStart;
  } cases[] = {
      {"big:8190", 0, "aaaa"},
      {"big:8191", 1, "reply too large: 8191 bytes, limit 8190"},
      {"big:20000", 1, "reply too large: 20000 bytes, limit 8190"},
  };
  int64_t session = 0;
  for (auto& k : cases) {
    c.Hello(k.what, ++session);
    auto r = c.Reply();
    ASSERT_TRUE(r) << k.what;
    EXPECT_EQ(*r->session, session);
    EXPECT_EQ(r->arg.Find("error_code")->AsInteger(), k.errorCode) << k.what;
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(r->arg.Find("msg")->AsString().rfind(k.msgStart, 0), 0u) << k.what;
  }
  // The largest payload seen, without the two length bytes.
  EXPECT_LE(c.largest, 8190u);
  // Had this request been answered, its reply would come ahead of the one to "asked", or within
  // the 200 ms waited at the end.
  c.Hello("nobody asked", std::nullopt);
  c.Hello("asked", ++session);
  auto r = c.Reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->arg.Find("msg")->AsString(), "hello asked");
  EXPECT_FALSE(c.Reply(200));
}
