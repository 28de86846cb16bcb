#pragma once
// The reference backend API: every operation of the game's account backend over HTTP
// (multipart/form-data POSTs), accounts in SQLite.  Used by hideseek-server --api and linked
// into the game for its embedded default backend.
#include <memory>
#include <string>

namespace server {

// The salt the game uses unless its settings say otherwise; both sides must agree.
inline constexpr const char* kDefaultSignSalt = "hsK7q2Zx";

class ApiServer {
 public:
  ApiServer();
  ~ApiServer();
  ApiServer(const ApiServer&) = delete;
  ApiServer& operator=(const ApiServer&) = delete;

  // Opens the database, binds host:port (0: an ephemeral port) and serves on background
  // threads (`threads` 0: enough for a loaded server).  Each open keep-alive connection holds a
  // thread, so even the game's embedded copy wants more than its peak of parallel requests (16).
  // Returns the bound port, or -1 (with the reason on stderr) on failure.
  int Start(const std::string& host, int port, const std::string& dbPath, const std::string& salt = kDefaultSignSalt,
            unsigned threads = 0);
  void Stop();
  int port() const;

  // True when every account's balances equal the sum of its ledger (benchmarks, tests).
  bool BalancesAddUp();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace server
