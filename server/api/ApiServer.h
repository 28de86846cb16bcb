#pragma once
// The reference backend API: every operation of the game's account backend over HTTP
// (multipart/form-data POSTs), accounts in SQLite or PostgreSQL.  Used by hideseek-server --api
// and linked into the game for its embedded default backend.
#include <memory>
#include <string>
#include <vector>

#include "server/api/ApiStore.h"
#include "server/api/HttpLimits.h"

namespace server {

// The salt the game uses unless its settings say otherwise; both sides must agree.
inline constexpr const char* kDefaultSignSalt = "hsK7q2Zx";

// The header with the HMAC of a request's parameters under the session key of the login reply.
inline constexpr const char* kSessionSignHeader = "X-HS-Session-Sign";
// The header a client repeats unchanged when it retries a request after a lost reply.
inline constexpr const char* kRetryKeyHeader = "Idempotency-Key";

struct ApiSettings {
  std::string db = "hideseek-api.db";  // SQLite file, or a "postgresql://" URI
  std::string salt = kDefaultSignSalt;
  // Refuse requests for a uid without the session header (off only for clients that predate it).
  bool requireSessionSign = true;
  StoreOptions store;
  HttpLimits http;
  // Requests a second per uid and per client address, with their bursts (0: unlimited).
  double uidRate = 20, uidBurst = 60;
  double addressRate = 200, addressBurst = 400;
  // New guest accounts per address: an hourly rate and a burst.
  double newGuestsPerHour = 60, newGuestBurst = 20;
  // Peers whose "X-Real-IP" header names the client (the balancer in front); others are the client.
  std::vector<std::string> trustedProxies;
};

// Reads the JSON settings file over `settings` (keys as in deploy/api-config.json); the
// reason on failure.
bool LoadApiSettings(const std::string& path, ApiSettings& settings, std::string& error);

// The canonical text the session header signs: the path, then every form field sorted by name
// and value, each as "<length>:<name><length>:<value>".
std::string SessionSignText(const std::string& path, std::vector<std::pair<std::string, std::string>> fields);

class ApiServer {
 public:
  ApiServer();
  ~ApiServer();
  ApiServer(const ApiServer&) = delete;
  ApiServer& operator=(const ApiServer&) = delete;

  // Opens the database, binds host:port (0: an ephemeral port) and serves on background
  // threads.  Returns the bound port, or -1 (with the reason on stderr) on failure.
  int Start(const std::string& host, int port, const ApiSettings& settings);
  // The embedded default: SQLite at `dbPath`, `threads` connection slots (0: the default).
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
