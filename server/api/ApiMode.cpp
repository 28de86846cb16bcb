// hideseek-server --api: the reference backend on its own port.
//   --db FILE      database (default hideseek-api.db in the working folder)
//   --salt TEXT    signature salt (else $HIDESEEK_SIGN_SALT, else the game's default)
//   --api-config FILE  JSON with "db" and/or "sign_salt", read before the switches above
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "server/api/ApiServer.h"
#include "server/common/ServerMode.h"

namespace server {
namespace {

class ApiMode : public ServerMode {
 public:
  int Start(const ServerOptions& options) override {
    std::string db = "hideseek-api.db";
    std::string salt = kDefaultSignSalt;
    if (const char* env = std::getenv("HIDESEEK_SIGN_SALT"); env && *env) salt = env;
    if (options.Has("api-config")) {
      std::ifstream f(options.Get("api-config"));
      auto cfg = nlohmann::json::parse(f, nullptr, false);
      if (!f || cfg.is_discarded() || !cfg.is_object()) {
        std::fprintf(stderr, "hideseek api: cannot read %s\n", options.Get("api-config").c_str());
        return -1;
      }
      if (cfg.contains("db") && cfg["db"].is_string()) db = cfg["db"];
      if (cfg.contains("sign_salt") && cfg["sign_salt"].is_string()) salt = cfg["sign_salt"];
    }
    db = options.Get("db", db);
    salt = options.Get("salt", salt);
    return m_server.Start(options.host, options.port, db, salt);
  }
  void Stop() override { m_server.Stop(); }

 private:
  ApiServer m_server;
};

HS_REGISTER_SERVER_MODE("api", "api-port", ApiMode);

}  // namespace
}  // namespace server
