// The reference backend under load: 16 clients on keep-alive connections send signed multipart
// requests (a read, a usage counter and a balance credit in turn) as fast as they can.
// Reports requests per second and latency percentiles, then checks that every balance adds up.
// Run it pinned to two cores to match CI: taskset -c 0,1 bench/bench_backend
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "server/api/ApiServer.h"
#include "tests/server_api/ApiClient.h"

namespace {

void BM_ServerSignedRequests16Clients(benchmark::State& state) {
  const int clients = 16;
  const int perClient = static_cast<int>(state.range(0));
  auto dbPath = (std::filesystem::temp_directory_path() / "hs_bench_api.db").string();
  for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(dbPath + s);

  server::ApiServer api;
  // Credits as fast as the clients go: the per-match spacing and the rate limits are off.
  server::ApiSettings settings;
  settings.db = dbPath;
  settings.store.minRecordSeconds = 0;
  settings.store.recordsPerDay = 1 << 30;
  settings.uidRate = settings.addressRate = 0;
  int port = api.Start("127.0.0.1", 0, settings);
  if (port < 0) {
    state.SkipWithError("server did not start");
    return;
  }
  // One account per client.
  std::vector<std::string> uids(clients), keys(clients);
  for (int i = 0; i < clients; ++i) {
    ApiClient c(port);
    uids[i] = c.Login("bench-device-" + std::to_string(i));
    keys[i] = c.sessionKey;
  }

  std::vector<double> latencies;
  std::atomic<int> failures{0};
  double seconds = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> lat(clients);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < clients; ++i)
      threads.emplace_back([&, i] {
        ApiClient c(port);
        c.uid = uids[i];
        c.sessionKey = keys[i];
        lat[i].reserve(perClient);
        ++ready;
        while (ready < clients) std::this_thread::yield();
        for (int n = 0; n < perClient; ++n) {
          auto t0 = std::chrono::steady_clock::now();
          nlohmann::json r;
          switch (n % 3) {
            case 0: r = c.Call("/User/user_data", {{"section", "1"}}); break;
            case 1: r = c.Call("/user/tab_log", {{"tab_log", "2"}}); break;
            default: r = c.Call("/User/record_record", {{"money", "3000"}, {"is_win", "1"}}); break;
          }
          lat[i].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
          if (r["code"] != 1) ++failures;
        }
      });
    for (auto& t : threads) t.join();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    for (auto& l : lat) latencies.insert(latencies.end(), l.begin(), l.end());
  }

  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) { return latencies[static_cast<size_t>(p * (latencies.size() - 1))]; };
  double total = static_cast<double>(latencies.size());
  state.counters["req_per_s"] = total / (seconds * state.iterations());
  state.counters["p50_us"] = pct(0.50);
  state.counters["p99_us"] = pct(0.99);
  state.counters["max_us"] = latencies.back();
  state.counters["failures"] = failures.load();

  // Every balance adds up: the ledger audit, and each account's balance from the API.
  bool addsUp = api.BalancesAddUp();
  int credits = 0;
  for (int n = 0; n < perClient; ++n) credits += n % 3 == 2;
  for (int i = 0; i < clients; ++i) {
    ApiClient c(port);
    c.uid = uids[i];
    c.sessionKey = keys[i];
    auto b = c.Call("/User/user_data", {{"section", "1"}})["data"]["balance"].get<long long>();
    addsUp = addsUp && b == 1000 + 3000LL * credits * state.iterations();
  }
  state.counters["balances_add_up"] = addsUp ? 1 : 0;
  if (!addsUp || failures) state.SkipWithError("balances do not add up or requests failed");
  api.Stop();
  for (const char* s : {"", "-wal", "-shm"}) std::filesystem::remove(dbPath + s);
}
BENCHMARK(BM_ServerSignedRequests16Clients)->Arg(1500)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
