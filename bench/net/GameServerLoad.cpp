// Measured run of hideseek-server --game pinned to one core (a CLI, not Google Benchmark):
//   build/bench/hs_game_server_load [--cpu N] [--seconds S]
// 1. replies per second from 50 clients keeping 16 requests in flight each;
// 2. heartbeat punctuality at a 1-s period for 20 reading clients while 100 others never read;
// 3. resident memory and thread count with 10,000 idle connections.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/sproto/SpRpc.h"
#include "game/net/Schemas.h"
#include "tests/net/ServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

// `receiveBuffer` (bytes, 0 = the system's) keeps a non-reader from parking much in the kernel.
int Connect(int port, int receiveBuffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The size has to be set before connect, because the TCP handshake settles the window scaling
  // from it.
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // Without this, Nagle's algorithm could hold a small request back until earlier data is
  // acknowledged.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// A framed sayhello request with `session`.
std::string Request(engine::SpRpc& rpc, const std::string& what, int64_t session) {
  engine::SpObject arg = engine::SpObject::NewTable();
  arg["what"] = what;
  std::string packed;
  rpc.Request("sayhello", &arg, session, packed);
  rpc.TakeSession(session);
  // The frame is a two-byte length, high byte first, then the packed message: 300 bytes are
  // announced as 1, 44. A message must therefore stay below 65536 bytes.
  return std::string{char(packed.size() >> 8), char(packed.size() & 0xff)} + packed;
}

// Returns what follows `key` on the first line that begins with it, leading blanks and unit
// included, or "?" when no line matches or the file cannot be read.
std::string Status(pid_t pid, const char* key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return line.substr(std::strlen(key));
  return "?";
}

// Repeats after partial sends and gives up on the first error, dropping the rest. MSG_NOSIGNAL
// makes a closed peer an error return instead of a SIGPIPE that would end the process.
void SendAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += size_t(n);
  }
}

// Clients on one thread: each keeps `inFlight` requests outstanding; counts whole replies.
void LoadThread(std::vector<int> fds, int inFlight, std::atomic<bool>& stop, std::atomic<long>& replies) {
  auto c2s = engine::SpSchema::Parse(c2s::sproto);
  engine::SpRpc rpc(engine::SpSchema::Parse(s2c::sproto));
  rpc.Attach(c2s);
  // The same bytes, session included, serve for each request. Replies are never decoded or matched
  // to a session, only counted as whole frames.
  const std::string one = Request(rpc, "load", 1);
  int ep = ::epoll_create1(0);
  // The unfinished tail of each client's input, kept until the next read completes the frame.
  std::vector<std::string> pending(fds.size());
  for (size_t i = 0; i < fds.size(); ++i) {
    epoll_event e{};
    e.events = EPOLLIN;
    // The event carries the client's index rather than its descriptor, since the index finds both
    // the socket and its pending bytes.
    e.data.u64 = i;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, fds[i], &e);
    std::string burst;
    for (int k = 0; k < inFlight; ++k) burst += one;
    SendAll(fds[i], burst);
  }
  std::vector<epoll_event> events(64);
  std::vector<char> buf(65536);
  long local = 0;
  while (!stop) {
    // The 50 ms limit lets the thread notice `stop` even when no reply arrives.
    int n = ::epoll_wait(ep, events.data(), int(events.size()), 50);
    for (int k = 0; k < n; ++k) {
      size_t i = events[size_t(k)].data.u64;
      ssize_t got = ::recv(fds[i], buf.data(), buf.size(), 0);
      if (got <= 0) continue;
      std::string& in = pending[i];
      in.append(buf.data(), size_t(got));
      size_t at = 0, done = 0;
      // Steps over whole frames only. With 10 bytes holding a frame of length 3 and the start of
      // one of length 6, `at` moves to 5, then 3 payload bytes are fewer than 6, so the last 5
      // bytes stay for the next read.
      while (in.size() - at >= 2) {
        size_t len = size_t(uint8_t(in[at])) << 8 | uint8_t(in[at + 1]);
        if (in.size() - at - 2 < len) break;
        at += 2 + len;
        ++done;
      }
      in.erase(0, at);
      local += long(done);
      std::string again;
      // One new request for each finished reply holds the number in flight at `inFlight`.
      for (size_t d = 0; d < done; ++d) again += one;
      SendAll(fds[i], again);
    }
    // Published once per round, so the measuring thread can read progress while the load goes on.
    replies = local;
  }
  replies = local;
  ::close(ep);
}

void Throughput(int cpu, double seconds) {
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "0"}, {0, "", cpu});
  std::vector<int> fds;
  for (int i = 0; i < 50; ++i) fds.push_back(Connect(server.Port()));
  std::atomic<bool> stop{false};
  std::atomic<long> a{0}, b{0};
  // Two threads with 25 clients each, so 2 x 25 x 16 = 800 requests are outstanding at full load.
  std::vector<int> half1(fds.begin(), fds.begin() + 25), half2(fds.begin() + 25, fds.end());
  std::thread t1(LoadThread, half1, 16, std::ref(stop), std::ref(a));
  std::thread t2(LoadThread, half2, 16, std::ref(stop), std::ref(b));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm up
  // Replies from the warm-up are subtracted, and the rate uses the measured time rather than the
  // requested one, as the sleep may overrun.
  const long before = a + b;
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long count = a + b - before;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // The threads use the sockets and hold references to these locals, so both are joined before
  // anything is closed or goes out of scope.
  stop = true;
  t1.join();
  t2.join();
  for (int fd : fds) ::close(fd);
  std::printf("throughput: %.0f replies/s (50 clients x 16 in flight, server on core %d, %.1f s)\n",
              double(count) / elapsed, cpu, elapsed);
}

void HeartbeatsUnderStuckReaders(int cpu) {
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "1000", "--handshake-wait-ms", "0"},
                                {0, "/dev/null", cpu});
  auto c2s = engine::SpSchema::Parse(c2s::sproto);
  engine::SpRpc rpc(engine::SpSchema::Parse(s2c::sproto));
  rpc.Attach(c2s);
  std::vector<int> stuck;
  const std::string flood = Request(rpc, std::string(7000, 'x'), 1);
  // The small receive buffer fills quickly, which leaves the unread replies on the server's side.
  for (int i = 0; i < 100; ++i) stuck.push_back(Connect(server.Port(), 4096));
  std::vector<int> readers;
  for (int i = 0; i < 20; ++i) readers.push_back(Connect(server.Port()));
  // The non-readers ask for far more than they will ever take, all along.
  std::atomic<bool> stop{false};
  std::thread flooder([&] {
    std::string burst;
    // 64 requests of about 7000 bytes make a burst of roughly 450 KB. It is sent without waiting,
    // so one full socket does not keep the flooder from the others.
    for (int k = 0; k < 64; ++k) burst += flood;
    while (!stop)
      for (int fd : stuck) {
        ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (stop) break;
      }
  });
  std::vector<Clock::time_point> last(readers.size());
  std::vector<int> beats(readers.size(), 0);
  double worst = 0;
  const auto end = Clock::now() + std::chrono::seconds(6);
  std::vector<pollfd> polls;
  for (int fd : readers) polls.push_back({fd, POLLIN, 0});
  char buf[4096];
  while (Clock::now() < end) {
    // The 100 ms limit keeps the end time checked when nothing arrives.
    if (::poll(polls.data(), polls.size(), 100) <= 0) continue;
    // One time stamp serves all readers found ready by this poll, so reading one does not add to
    // the next one's gap.
    const auto now = Clock::now();
    for (size_t i = 0; i < polls.size(); ++i) {
      if (!(polls[i].revents & POLLIN)) continue;
      if (::recv(polls[i].fd, buf, sizeof buf, 0) <= 0) continue;
      // A first beat has no predecessor and only sets the time. After that, gaps of 1012 and 985
      // ms deviate by 12 and 15, and 15 is kept.
      if (beats[i]++ > 0) {
        double gap = std::chrono::duration<double, std::milli>(now - last[i]).count();
        worst = std::max(worst, std::fabs(gap - 1000.0));
      }
      last[i] = now;
    }
  }
  stop = true;
  flooder.join();
  // A reader with fewer than two beats adds nothing to `worst`, so the lowest count is printed
  // beside it to show silence.
  int fewest = *std::min_element(beats.begin(), beats.end());
  std::printf("heartbeats with 100 non-reading clients: worst deviation from the 1000-ms period %.1f ms, "
              "fewest beats per reader in 6 s: %d\n",
              worst, fewest);
  for (int fd : stuck) ::close(fd);
  for (int fd : readers) ::close(fd);
}

void IdleConnections(int cpu) {
  // Each connection costs this process a descriptor, and 10,000 of them exceed common default
  // limits.
  rlimit lim{20000, 20000};
  ::setrlimit(RLIMIT_NOFILE, &lim);
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "5000", "--max-connections", "12000"},
                                {20000, "/dev/null", cpu});
  const std::string threadsBefore = Status(server.Pid(), "Threads:");
  const std::string rssBefore = Status(server.Pid(), "VmRSS:");
  std::vector<int> fds;
  for (int i = 0; i < 10000; ++i) {
    int fd = Connect(server.Port());
    // The first failure ends the filling, and the printed count is the number actually connected.
    if (fd < 0) break;
    fds.push_back(fd);
  }
  // Gives the server time to take in the connections before its memory and threads are read.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::printf("idle: %zu connections, server RSS %s (at start %s), threads %s (at start %s)\n", fds.size(),
              Status(server.Pid(), "VmRSS:").c_str(), rssBefore.c_str(), Status(server.Pid(), "Threads:").c_str(),
              threadsBefore.c_str());
  for (int fd : fds) ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  int cpu = 2;
  double seconds = 3;
  // Arguments are read as name and value pairs. An unknown name is skipped with its value, and a
  // last name without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cpu") == 0) cpu = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
  }
  // The parts run one after another, each with its own server on the chosen core, so they do not
  // compete. `seconds` affects only the throughput part.
  Throughput(cpu, seconds);
  HeartbeatsUnderStuckReaders(cpu);
  IdleConnections(cpu);
  return 0;
}
