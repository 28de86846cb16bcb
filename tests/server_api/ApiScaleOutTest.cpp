// Scale-out on PostgreSQL: a private cluster, three API nodes and nginx with the deploy
// configuration, all on loopback.  Concurrent claims of a once-a-day reward succeed once across
// the nodes; credits keep flowing while a node is killed, and afterwards every balance equals
// its ledger and every acknowledged credit is there exactly once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "server/api/ApiStore.h"
#include "tests/server_api/ApiClient.h"
#include "tests/server_api/PgCluster.h"
#include "tests/server_api/ServerProcess.h"

using nlohmann::json;

namespace {

// nginx from deploy/nginx.conf with its "# site" lines pointed at loopback ports and a
// temporary prefix.
class Nginx {
 public:
  Nginx(const std::vector<int>& nodes, const std::string& updateDir) {
    char tmpl[] = "/tmp/hs_nginx_XXXXXX";
    prefix = ::mkdtemp(tmpl);
    ::chmod(prefix.c_str(), 0755);
    port = DeadPort();
    std::ifstream in(std::string(HS_DEPLOY_DIR) + "/nginx.conf");
    if (!in) return;
    std::stringstream conf;
    std::string line;
    bool upstreamDone = false;
    while (std::getline(in, line)) {
      if (line.find("# site") == std::string::npos) {
        conf << line << "\n";
        continue;
      }
      std::smatch m;
      std::regex_search(line, m, std::regex("^\\s*(\\S+)"));
      std::string d = m[1];
      if (d == "pid") conf << "pid " << prefix << "/nginx.pid;\n";
      else if (d == "error_log") conf << "error_log " << prefix << "/error.log warn;\n";
      else if (d.find("_temp_path") != std::string::npos) conf << d << " " << prefix << "/" << d << ";\n";
      else if (d == "limit_req_zone")  // one address sends everything here
        conf << "limit_req_zone $binary_remote_addr zone=hs_rate:10m rate=100000r/s;\n";
      else if (d == "listen") conf << "listen 127.0.0.1:" << port << ";\n";
      else if (d == "alias") conf << "alias " << updateDir << "/;\n";
      else if (d == "server" && !upstreamDone) {
        for (int p : nodes) conf << "server 127.0.0.1:" << p << " max_fails=1 fail_timeout=5s;\n";
        upstreamDone = true;
      } else if (d != "server") {
        conf << line << "\n";
      }
    }
    std::ofstream(prefix + "/nginx.conf") << conf.str();
    m_pid = fork();
    if (m_pid == 0) {
      execlp("nginx", "nginx", "-p", prefix.c_str(), "-c", (prefix + "/nginx.conf").c_str(), "-g", "daemon off;",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !ok; ++i) {
      httplib::Client probe("127.0.0.1", port);
      probe.set_read_timeout(1, 0);
      ok = static_cast<bool>(probe.Get("/"));
      if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Nginx() {
    if (m_pid > 0) {
      kill(m_pid, SIGQUIT);
      waitpid(m_pid, nullptr, 0);
    }
    std::filesystem::remove_all(prefix);
  }
  std::string prefix;
  int port = 0;
  bool ok = false;

 private:
  pid_t m_pid = -1;
};

TEST(ApiScaleOutTest, ThreeNodesOnPostgresBehindNginx) {
  if (std::system("command -v nginx >/dev/null 2>&1") != 0) GTEST_SKIP() << "nginx is not installed (nginx-light)";
  PgCluster pg;
  if (!pg.ok()) GTEST_SKIP() << pg.error;
  ASSERT_TRUE(pg.CreateDatabase("hideseek"));
  std::string uri = pg.Uri("hideseek");
  // Credits as fast as the clients go (the spacing and rate rules have their own tests).
  TempConfig cfg("scaleout", {{"db", uri}, {"db_connections", 4}, {"trusted_proxies", {"127.0.0.1"}},
                              {"min_record_seconds", 0}, {"records_per_day", 100000}, {"uid_rate", 0},
                              {"address_rate", 0}, {"new_guests_per_hour", 0}});
  std::vector<std::unique_ptr<ServerProcess>> nodes;
  std::vector<int> ports;
  for (int i = 0; i < 3; ++i) {
    nodes.push_back(std::make_unique<ServerProcess>(std::vector<std::string>{"--api", "--api-config", cfg.path},
                                                    "api", SIGKILL));
    ports.push_back(nodes.back()->port);
  }
  char updTmpl[] = "/tmp/hs_update_XXXXXX";
  std::string updateDir = ::mkdtemp(updTmpl);
  ::chmod(updateDir.c_str(), 0755);
  std::ofstream(updateDir + "/version.txt") << "1.0.7";
  ::chmod((updateDir + "/version.txt").c_str(), 0644);
  Nginx lb(ports, updateDir);
  ASSERT_TRUE(lb.ok) << "nginx did not start (see " << lb.prefix << "/error.log)";

  // The update folder is served as it is.
  httplib::Client files("127.0.0.1", lb.port);
  auto version = files.Get("/update/version.txt");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  EXPECT_EQ(version->body, "1.0.7");

  // The balancer's own limits answer in the API's shape before any node reads the request.
  {
    auto big = files.Post("/User/record_record", std::string(100 * 1024, 'x'), "application/octet-stream");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    EXPECT_EQ(json::parse(big->body, nullptr, false)["code"], 0);
    httplib::Headers many;
    for (int i = 0; i < 3000; ++i) many.emplace("X-Pad-" + std::to_string(i), std::string(20, 'p'));
    auto headers = files.Post("/User/user_data", many, "", "text/plain");
    ASSERT_TRUE(headers);
    EXPECT_GE(headers->status, 400);
    EXPECT_LT(headers->status, 500);
  }

  // Logins through the balancer land on every node and share one database.
  const int users = 20;
  std::vector<std::unique_ptr<ApiClient>> owners;
  for (int u = 0; u < users; ++u) {
    owners.push_back(std::make_unique<ApiClient>(lb.port));
    owners.back()->Login("scale-device-" + std::to_string(u));
    ASSERT_EQ(owners.back()->uid.size(), 32u);
  }
  auto account = [&](int u) -> const ApiClient& { return *owners[u]; };

  // 50 concurrent claims of the same once-a-day reward: one winner.
  {
    std::atomic<int> ready{0}, won{0};
    std::vector<std::thread> claims;
    for (int i = 0; i < 50; ++i)
      claims.emplace_back([&] {
        ApiClient c(lb.port);
        c.uid = account(0).uid;
        c.sessionKey = account(0).sessionKey;
        ++ready;
        while (ready < 50) std::this_thread::yield();
        won += c.Call("/Sign/sign", {{"day", "1"}})["code"] == 1;
      });
    for (auto& t : claims) t.join();
    EXPECT_EQ(won, 1);
  }

  // 10,000 credits from 16 clients; node 2 is killed half-way.  A client retries a request
  // that got no reply under the same Idempotency-Key until it is acknowledged.
  const int total = 10000, threads = 16;
  std::atomic<int> next{0}, acked{0}, retries{0};
  std::vector<std::atomic<int>> ackedPerUser(users);
  std::atomic<bool> killed{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      ApiClient c(lb.port);
      for (int i; (i = next++) < total;) {
        if (i == total / 2 && !killed.exchange(true)) nodes[1]->Stop();
        int u = i % users;
        c.uid = account(u).uid;
        c.sessionKey = account(u).sessionKey;
        c.retryKey = "credit-" + std::to_string(i);
        for (int attempt = 0; attempt < 50; ++attempt) {
          auto r = c.Call("/User/record_record", {{"money", "3000"}, {"is_win", "0"}});
          if (r.is_object() && r["code"] == 1) {
            ++acked;
            ++ackedPerUser[u];
            break;
          }
          ++retries;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
      (void)t;
    });
  for (auto& t : pool) t.join();
  EXPECT_TRUE(killed);
  EXPECT_EQ(acked, total);
  std::printf("credits: %d acknowledged, %d retried\n", acked.load(), retries.load());

  server::ApiStore audit(uri);
  EXPECT_TRUE(audit.BalancesAddUp());
  auto db = server::OpenSqlDb(uri);
  auto& q = db->Prepare("SELECT COUNT(*) FROM ledger WHERE reason='match'");
  ASSERT_TRUE(q.Step());
  EXPECT_EQ(q.Int(0), total);  // every acknowledged credit, none twice
  db->EndStatements();
  for (int u = 0; u < users; ++u) {
    auto& b = db->Prepare("SELECT balance FROM users WHERE id=?");
    ASSERT_TRUE(b.Bind(1, account(u).uid).Step());
    std::int64_t signGold = u == 0 ? 100 : 0;
    EXPECT_EQ(b.Int(0), 1000 + signGold + 3000LL * ackedPerUser[u]) << u;
    db->EndStatements();
  }
  std::filesystem::remove_all(updateDir);
}

}  // namespace
