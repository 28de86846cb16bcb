// Concurrent claims of one reward succeed exactly once; concurrent credits are never lost.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/server_api/ApiClient.h"
#include "tests/server_api/ServerProcess.h"

namespace {

// Runs `call` from `n` threads released together; returns how many got code 1.
int Race(int port, const ApiClient& owner, const std::string& path, const Fields& fields, int n) {
  std::atomic<int> ready{0}, ok{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&] {
      ApiClient c(port);
      c.uid = owner.uid;
      c.sessionKey = owner.sessionKey;
      ++ready;
      while (ready < n) std::this_thread::yield();
      if (c.Call(path, fields)["code"] == 1) ++ok;
    });
  for (auto& t : threads) t.join();
  return ok;
}

TEST(ApiConcurrencyTest, OneRewardOneWinner) {
  TempDb db("race");
  ServerProcess srv({"--api", "--db", db.path});
  ApiClient c(srv.port);
  c.Login("racer");
  struct Case {
    const char* path;
    Fields fields;
  } cases[] = {
      {"/Turntable/extract", {}},
      {"/Sign/sign", {{"day", "1"}}},
      {"/User/get_online_rewards", {{"id", "1"}}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.path);
    EXPECT_EQ(Race(srv.port, c, k.path, k.fields, 8), 1);
  }
}

TEST(ApiConcurrencyTest, ConcurrentCreditsAllCount) {
  TempDb db("credit");
  // Records as fast as the threads go: the per-match spacing and the rate limits are off.
  TempConfig cfg("credit", {{"min_record_seconds", 0}, {"uid_rate", 0}, {"address_rate", 0}});
  ServerProcess srv({"--api", "--db", db.path, "--api-config", cfg.path});
  ApiClient c(srv.port);
  c.Login("creditor");
  const int threads = 8, each = 25;
  std::vector<std::thread> pool;
  std::atomic<int> ok{0};
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      ApiClient me(srv.port);
      me.uid = c.uid;
      me.sessionKey = c.sessionKey;
      for (int i = 0; i < each; ++i) ok += me.Call("/User/record_record", {{"money", "3000"}, {"is_win", "1"}})["code"] == 1;
    });
  for (auto& t : pool) t.join();
  EXPECT_EQ(ok, threads * each);
  EXPECT_EQ(c.Call("/User/user_data", {{"section", "1"}})["data"]["balance"], 1000 + 3000 * threads * each);
}

}  // namespace
