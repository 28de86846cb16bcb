// A 256 MB pack from Debian's nginx on loopback: the game's downloader against the curl command,
// idle and with a thread spinning on the same core (both pinned there, as a phone's busy main
// thread would share it); the installer's MD5 check against md5sum; a whole install; and a whole
// update driven frame by frame, reporting the longest frame.  Memory: the resident-set peak
// growth of each step is a counter (it stays flat: nothing holds the pack).  The files are made
// in /tmp when the benchmark starts and removed at exit.  HS_FRAME_TRACE=1 prints every frame of
// the driven update over 20 ms.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Settings.h"
#include "engine/crypto/Digest.h"
#include "engine/web/WebClient.h"
#include "game/hotupdate/Downloader.h"
#include "game/hotupdate/HotUpdater.h"
#include "game/hotupdate/PackInstaller.h"
#include "game/hotupdate/VersionMgr.h"
#include "tests/hotupdate/NginxServer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kPackSize = 256ll * 1024 * 1024;

long PeakRssKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
long CurrentRssKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}
// Resets the peak so the next reading covers only what follows.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void WriteNoise(std::ostream& out, std::int64_t size) {
  std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
  std::uint64_t x = 88172645463325252ull;
  for (std::int64_t written = 0; written < size; written += 1 << 20) {
    for (auto& v : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
  }
}

struct BenchWorld {
  fs::path dir, served, pack, zipPack;
  std::string md5, zipMd5;
  std::unique_ptr<NginxServer> nginx;

  BenchWorld() {
    dir = fs::temp_directory_path() / ("hs_hot_bench_" + std::to_string(getpid()));
    served = dir / "served";
    fs::create_directories(served);
    pack = served / "big.pack";
    {
      std::ofstream out(pack, std::ios::binary);
      WriteNoise(out, kPackSize);
    }
    md5 = engine::Md5FileHex(pack.string()).value();
    // The same bytes as one stored entry of a zip: a pack as large as its content.
    zipPack = served / "big.zip";
    int code = 0;
    zip_t* z = zip_open(zipPack.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    zip_source_t* src = zip_source_file(z, pack.c_str(), 0, -1);
    zip_int64_t idx = zip_file_add(z, "big.bin", src, ZIP_FL_OVERWRITE);
    zip_set_file_compression(z, zip_uint64_t(idx), ZIP_CM_STORE, 0);
    if (zip_close(z) != 0) throw std::runtime_error("cannot write the zip pack");
    zipMd5 = engine::Md5FileHex(zipPack.string()).value();

    engine::Application::persistentDataPath = (dir / "data").string();
    engine::Application::contentPath = (dir / "content").string();
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "content" / "builtin");
    std::ofstream(dir / "content" / "builtin" / "version.json")
        << R"({"app_version": "1.0.0.0", "res_version": "1.0.0.0"})";
    nginx = std::make_unique<NginxServer>(served, dir / "nginx");
  }
  ~BenchWorld() {
    nginx.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Url(const std::string& name = "big.pack") const { return nginx->Url("/" + name); }
};

BenchWorld& World() {
  static BenchWorld w;
  return w;
}

// Pins the calling thread (and the threads it starts later) to `cpu`.
void PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
}
void Unpin() {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < CPU_SETSIZE; ++i) CPU_SET(i, &set);
  sched_setaffinity(0, sizeof set, &set);
}
int BusyCore() { return int(std::thread::hardware_concurrency()) - 1; }

// A thread that spins on `cpu` for as long as it lives.
class Spinner {
 public:
  explicit Spinner(int cpu) {
    m_thread = std::thread([this, cpu] {
      PinTo(cpu);
      volatile std::uint64_t n = 0;
      while (!m_stop.load(std::memory_order_relaxed)) n = n + 1;
    });
  }
  ~Spinner() {
    m_stop = true;
    m_thread.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

void RunDownloader(benchmark::State& state, bool busy) {
  auto& w = World();
  HotUpdater::PackInfo info{"1.0.0.1", w.md5, static_cast<int32_t>(kPackSize), w.Url()};
  const std::string temp = HotUpdater::TempPathOf(info);
  long growthKb = 0;
  std::unique_ptr<Spinner> spinner;
  if (busy) {
    PinTo(BusyCore());  // the downloader thread starts here and inherits the core
    spinner = std::make_unique<Spinner>(BusyCore());
  }
  for (auto _ : state) {
    fs::remove(temp);
    const long before = CurrentRssKb();
    ResetPeakRss();
    Downloader d;
    d.Start(info);
    while (d.state() == Downloader::DownloadState::Ready || d.state() == Downloader::DownloadState::Ing)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (d.state() != Downloader::DownloadState::End || d.curDownloadSize() != kPackSize) {
      state.SkipWithError("download failed");
      break;
    }
    growthKb = std::max(growthKb, PeakRssKb() - before);
  }
  spinner.reset();
  Unpin();
  state.SetBytesProcessed(state.iterations() * kPackSize);
  state.counters["peak_rss_growth_MB"] = double(growthKb) / 1024.0;
  fs::remove(temp);
}

void RunCurl(benchmark::State& state, bool busy) {
  auto& w = World();
  const std::string out = (w.dir / "curl.out").string();
  std::string cmd = "curl -s -o " + out + " " + w.Url();
  std::unique_ptr<Spinner> spinner;
  if (busy) {
    cmd = "taskset -c " + std::to_string(BusyCore()) + " " + cmd;
    spinner = std::make_unique<Spinner>(BusyCore());
  }
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("curl failed (are curl and taskset installed?)");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kPackSize);
  fs::remove(out);
}

void BM_DownloaderIdle(benchmark::State& state) { RunDownloader(state, false); }
void BM_CurlIdle(benchmark::State& state) { RunCurl(state, false); }
void BM_DownloaderBusyCore(benchmark::State& state) { RunDownloader(state, true); }
void BM_CurlBusyCore(benchmark::State& state) { RunCurl(state, true); }

// The installer's check of the pack's MD5 (the file is not a zip: it stops right after).
void BM_InstallerMd5Check(benchmark::State& state) {
  auto& w = World();
  long growthKb = 0;
  for (auto _ : state) {
    const long before = CurrentRssKb();
    ResetPeakRss();
    PackInstaller installer;
    installer.Start(w.pack.string(), w.md5, (w.dir / "data" / "update").string(), PackInstaller::LimitsFromSettings());
    while (installer.phase() == PackInstaller::Phase::Checking) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (installer.bytesDone() != kPackSize) {
      state.SkipWithError("md5 check failed");
      break;
    }
    installer.Cancel();
    growthKb = std::max(growthKb, PeakRssKb() - before);
  }
  state.SetBytesProcessed(state.iterations() * kPackSize);
  state.counters["peak_rss_growth_MB"] = double(growthKb) / 1024.0;
}

void BM_Md5sumCommand(benchmark::State& state) {
  auto& w = World();
  const std::string cmd = "md5sum " + w.pack.string() + " > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("md5sum failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kPackSize);
}

// Check, extraction into the staging folder (synced) and the move into place.
void BM_InstallerWholePack(benchmark::State& state) {
  auto& w = World();
  const std::string root = (w.dir / "data" / "update").string();
  long growthKb = 0;
  for (auto _ : state) {
    fs::remove_all(root);
    const long before = CurrentRssKb();
    ResetPeakRss();
    PackInstaller installer;
    installer.Start(w.zipPack.string(), w.zipMd5, root, PackInstaller::LimitsFromSettings());
    while (!installer.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (installer.phase() != PackInstaller::Phase::Done) {
      state.SkipWithError(installer.error().c_str());
      break;
    }
    growthKb = std::max(growthKb, PeakRssKb() - before);
  }
  state.SetBytesProcessed(state.iterations() * kPackSize);
  state.counters["peak_rss_growth_MB"] = double(growthKb) / 1024.0;
  fs::remove_all(root);
}

// A whole update (list, download, check, install) driven by 1/30 s frames as the panel drives
// it: the longest frame and the memory growth over the whole update.
void BM_UpdateFrames(benchmark::State& state) {
  auto& w = World();
  {
    nlohmann::json entry{{"resVersion", "1.0.0.1"}, {"md5", w.zipMd5},
                         {"size", fs::file_size(w.zipPack)}, {"url", w.Url("big.zip")}};
    std::ofstream(w.served / "update_list.json")
        << nlohmann::json::array({{{"appVersion", "1.0.0.0"}, {"appUrl", ""}, {"updateList", {entry}}}}).dump();
  }
  engine::Settings::Set(HotUpdater::kUrlSetting, w.Url("update_list.json"));
  engine::Settings::Set(HotUpdater::kPublicKeySetting, "");
  double longestMs = 0;
  long growthKb = 0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    fs::remove_all(w.dir / "data");
    fs::create_directories(w.dir / "data");
    engine::Resources::ResetForTests();
    VersionMgr::instance().Init();
    const long before = CurrentRssKb();
    ResetPeakRss();
    HotUpdater u;
    bool done = false, failed = false;
    u.actionAllDownloadDone = [&] { done = true; };
    u.actionShowErrorTips = [&](int) { failed = true; };
    u.Start();
    while (!done && !failed) {
      auto t0 = std::chrono::steady_clock::now();
      engine::Engine::Frame(1.0f / 30);
      u.Update();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (std::getenv("HS_FRAME_TRACE") && ms > 20)
        std::fprintf(stderr, "frame %lld: %.1f ms downloader=%d finishing=%d\n", (long long)frames, ms,
                     u.downloader() ? int(u.downloader()->state()) : -1, int(u.finishing()));
      longestMs = std::max(longestMs, ms);
      ++frames;
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(33));
    }
    if (failed) {
      state.SkipWithError("the update failed");
      break;
    }
    growthKb = std::max(growthKb, PeakRssKb() - before);
  }
  engine::WebClient::Shutdown(0);
  state.counters["longest_frame_ms"] = longestMs;
  state.counters["frames"] = double(frames) / double(std::max<std::int64_t>(1, state.iterations()));
  state.counters["peak_rss_growth_MB"] = double(growthKb) / 1024.0;
}

}  // namespace

// Pairs run back to back, each measured in wall time (the work happens on other threads and in
// child processes).
BENCHMARK(BM_DownloaderIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DownloaderBusyCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlBusyCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InstallerMd5Check)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Md5sumCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InstallerWholePack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_UpdateFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
