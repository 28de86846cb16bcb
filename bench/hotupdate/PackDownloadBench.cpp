// A 256 MB pack on loopback: the game's downloader against the curl command, and the MD5 check
// against md5sum, each pair measured in the same run on the same file.  The pack is generated in
// /tmp when the benchmark starts and removed at exit.  Memory: the resident-set peak growth over
// a whole download is reported as a counter (it stays flat: nothing holds the pack).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Application.h"
#include "engine/crypto/Digest.h"
#include "game/hotupdate/Downloader.h"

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
void ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct BenchWorld {
  fs::path dir;
  fs::path served;
  fs::path pack;
  std::string md5;
  pid_t server = -1;
  int port = 0;

  BenchWorld() {
    dir = fs::temp_directory_path() / ("hs_hot_bench_" + std::to_string(getpid()));
    served = dir / "served";
    fs::create_directories(served);
    pack = served / "big.pack";
    {
      std::ofstream out(pack, std::ios::binary);
      std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
      std::uint64_t x = 88172645463325252ull;
      for (std::int64_t written = 0; written < kPackSize; written += 1 << 20) {
        for (auto& v : block) {
          x ^= x << 13;
          x ^= x >> 7;
          x ^= x << 17;
          v = x;
        }
        out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
      }
    }
    md5 = engine::Md5FileHex(pack.string()).value();
    engine::Application::persistentDataPath = (dir / "data").string();
    fs::create_directories(dir / "data");

    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    server = fork();
    if (server == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      std::string bin = std::string(HS_BIN_DIR) + "/hideseek-server";
      std::string root = served.string();
      execl(bin.c_str(), bin.c_str(), "--update-root", root.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    std::FILE* f = fdopen(out[0], "r");
    char line[256];
    const std::string want = "hideseek-server: update-root listening on 127.0.0.1:";
    while (std::fgets(line, sizeof line, f))
      if (std::string(line).rfind(want, 0) == 0) {
        port = std::stoi(std::string(line).substr(want.size()));
        break;
      }
    std::fclose(f);
    if (port == 0) throw std::runtime_error("update server did not start");
  }
  ~BenchWorld() {
    if (server > 0) {
      kill(server, SIGKILL);
      waitpid(server, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/big.pack"; }
};

BenchWorld& World() {
  static BenchWorld w;
  return w;
}

void BM_DownloaderPack256MB(benchmark::State& state) {
  auto& w = World();
  HotUpdater::PackInfo info{"1.0.0.1", w.md5, static_cast<int32_t>(kPackSize), w.Url()};
  const std::string temp = HotUpdater::TempPathOf(info);
  long growthKb = 0;
  for (auto _ : state) {
    fs::remove(temp);
    const long before = CurrentRssKb();
    ResetPeakRss();
    Downloader d;
    d.Start(info);
    while (d.state() == Downloader::DownloadState::Ready || d.state() == Downloader::DownloadState::Ing)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (d.state() != Downloader::DownloadState::End || d.curDownloadSize() != kPackSize) {
      state.SkipWithError("download failed");
      break;
    }
    growthKb = std::max(growthKb, PeakRssKb() - before);
  }
  state.SetBytesProcessed(state.iterations() * kPackSize);
  state.counters["peak_rss_growth_MB"] = double(growthKb) / 1024.0;
  fs::remove(temp);
}

void BM_CurlCommandPack256MB(benchmark::State& state) {
  auto& w = World();
  const std::string out = (w.dir / "curl.out").string();
  const std::string cmd = "curl -s -o " + out + " " + w.Url();
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("curl failed (is the curl command installed?)");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kPackSize);
  fs::remove(out);
}

void BM_Md5FileHexPack256MB(benchmark::State& state) {
  auto& w = World();
  long growthKb = 0;
  for (auto _ : state) {
    const long before = CurrentRssKb();
    ResetPeakRss();
    auto md5 = engine::Md5FileHex(w.pack.string());
    if (!md5 || *md5 != w.md5) {
      state.SkipWithError("md5 failed");
      break;
    }
    growthKb = std::max(growthKb, PeakRssKb() - before);
  }
  state.SetBytesProcessed(state.iterations() * kPackSize);
  state.counters["peak_rss_growth_MB"] = double(growthKb) / 1024.0;
}

void BM_Md5sumCommandPack256MB(benchmark::State& state) {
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

}  // namespace

// Pairs run back to back, each measured in wall time (the work happens on other threads and in
// child processes).
BENCHMARK(BM_DownloaderPack256MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlCommandPack256MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Md5FileHexPack256MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Md5sumCommandPack256MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
