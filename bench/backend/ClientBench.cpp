// The game's backend client on the main thread: building and signing one request, sending it
// (queueing for the web worker), and the per-frame delivery cost with 20 requests in flight.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "engine/core/FrameHooks.h"
#include "engine/core/Log.h"
#include "engine/web/WebClient.h"
#include "game/backend/HttpInfo.h"
#include "game/backend/HttpRequest.h"
#include "game/shell/Game.h"

namespace {

// A loopback server that answers every POST after `delayMs`.
class SlowServer {
 public:
  explicit SlowServer(int delayMs) {
    srv.set_tcp_nodelay(true);
    srv.set_keep_alive_max_count(100000);
    srv.new_task_queue = [] { return new httplib::ThreadPool(64); };
    srv.Post(R"(/.*)", [delayMs](const httplib::Request&, httplib::Response& res) {
      if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      res.set_content(R"({"code":1,"msg":"ok","data":null})", "application/json");
    });
    // httplib listens with a backlog of 5; raise it so bursts of new connections are not reset.
    int fd = -1;
    srv.set_socket_options([&fd](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      fd = sock;
    });
    port = srv.bind_to_any_port("127.0.0.1");
    if (fd >= 0) ::listen(fd, 1024);
    thread = std::thread([this] { srv.listen_after_bind(); });
    while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~SlowServer() {
    engine::WebClient::Shutdown(0);
    srv.stop();
    thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
  httplib::Server srv;
  std::thread thread;
  int port = 0;
};

void BM_BuildAndSignRequest(benchmark::State& state) {
  Game::UserId = "0123456789abcdef0123456789abcdef";
  for (auto _ : state) {
    auto params = HttpRequest::Signed({{"uid", Game::UserId}, {"money", "3000"}, {"is_win", "1"}});
    auto header = HttpRequest::ContentTypeHeader();
    benchmark::DoNotOptimize(params);
    benchmark::DoNotOptimize(header);
  }
}
BENCHMARK(BM_BuildAndSignRequest);

// The whole main-thread cost of one operation call: build, sign, per-URL memory, hand-off.
void BM_SendOneRequest(benchmark::State& state) {
  SlowServer server(0);
  Game::urlPrefix = server.Url();
  Game::UserId = "0123456789abcdef0123456789abcdef";
  int delivered = 0, sent = 0;
  for (auto _ : state) {
    HttpList::list.clear();  // each call goes out (no answer from the memory)
    HttpRequest::SetRecordPost(3000, 1, [&](const std::string& r) { delivered += !r.empty(); });
    if (++sent % 20 == 0) {  // no more in flight than a busy game has
      state.PauseTiming();
      while (engine::WebClient::InFlight() > 0) engine::WebClient::WaitAndPump(100);
      state.ResumeTiming();
    }
  }
  while (engine::WebClient::InFlight() > 0) engine::WebClient::WaitAndPump(100);
  state.counters["delivered"] = delivered;
}
BENCHMARK(BM_SendOneRequest)->Iterations(500);

// One frame's delivery point with 20 requests kept in flight (each answered after 30 ms); every
// reply's callback sends the next request, as a busy screen would.  The time is the main
// thread's CPU time per frame.
void BM_FrameWith20InFlight(benchmark::State& state) {
  SlowServer server(30);
  Game::urlPrefix = server.Url();
  Game::UserId = "0123456789abcdef0123456789abcdef";
  int inFlight = 0, sends = 0;
  double idle = 0, busy = 0;
  int idleN = 0, busyN = 0;
  std::function<void(int)> send = [&](int i) {
    ++inFlight;
    ++sends;
    HttpRequest::HttpPostData(server.Url() + "/slot/" + std::to_string(i), HttpRequest::Signed({{"uid", Game::UserId}}),
                              [&, i](const std::string&) {
                                --inFlight;
                                send(i);  // keep the slot busy
                              });
  };
  for (int i = 0; i < 20; ++i) send(i);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // connections are up
  long frames = 0;
  // Main-thread CPU time: a wake-up of the web worker may preempt this thread on a small
  // machine, and that wall time is not spent by the frame.
  auto cpuNow = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
  };
  double wall = 0;
  for (auto _ : state) {
    auto w0 = std::chrono::steady_clock::now();
    double t0 = cpuNow();
    int before = sends;
    engine::FrameHooks::Run(engine::FramePhase::PreUpdate);
    double dt = cpuNow() - t0;
    state.SetIterationTime(dt);
    // Frames that delivered replies (and sent their follow-ups) apart from quiet ones.
    if (sends == before) {
      idle += dt;
      ++idleN;
    } else {
      busy += dt;
      ++busyN;
    }
    wall += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - w0).count();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the rest of the frame
  }
  state.counters["in_flight_at_end"] = inFlight;
  state.counters["wall_us_per_frame"] = wall / frames;
  state.counters["quiet_frame_us"] = idleN ? idle / idleN * 1e6 : 0;
  state.counters["delivering_frame_us"] = busyN ? busy / busyN * 1e6 : 0;
  state.counters["delivering_frames"] = busyN;
  send = [](int) {};
  for (int i = 0; i < 50 && engine::WebClient::InFlight() > 0; ++i) engine::WebClient::WaitAndPump(100);
}
BENCHMARK(BM_FrameWith20InFlight)->Iterations(600)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// Delivering replies alone: 20 requests go out at once (untimed), then the frames that hand
// their replies to trivial callbacks are timed (main-thread CPU time) until all 20 arrived.
void BM_Deliver20Replies(benchmark::State& state) {
  SlowServer server(0);
  Game::UserId = "0123456789abcdef0123456789abcdef";
  auto cpuNow = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
  };
  for (auto _ : state) {
    int got = 0;
    for (int i = 0; i < 20; ++i)
      HttpRequest::HttpPostData(server.Url() + "/d/" + std::to_string(i), HttpRequest::Signed({{"uid", Game::UserId}}),
                                [&](const std::string&) { ++got; });
    double cpu = 0;
    while (got < 20) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      double t0 = cpuNow();
      engine::FrameHooks::Run(engine::FramePhase::PreUpdate);
      cpu += cpuNow() - t0;
    }
    state.SetIterationTime(cpu);
  }
  state.counters["us_per_reply"] = benchmark::Counter(20 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Deliver20Replies)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
