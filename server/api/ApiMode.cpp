// hideseek-server --api: the reference backend on its own port.
//   --db TARGET        SQLite file (default hideseek-api.db in the working folder) or a
//                      postgresql:// URI shared by several nodes
//   --salt TEXT        signature salt (else $HIDESEEK_SIGN_SALT, else the game's default)
//   --api-config FILE  JSON settings (deploy/api-config.json lists them), read before the
//                      switches above
#include <cstdio>
#include <cstdlib>

#include "server/api/ApiServer.h"
#include "server/common/ServerMode.h"

namespace server {
namespace {

class ApiMode : public ServerMode {
 public:
  int Start(const ServerOptions& options) override {
    ApiSettings settings;
    if (const char* env = std::getenv("HIDESEEK_SIGN_SALT"); env && *env) settings.salt = env;
    if (options.Has("api-config")) {
      std::string error;
      if (!LoadApiSettings(options.Get("api-config"), settings, error)) {
        std::fprintf(stderr, "hideseek api: %s\n", error.c_str());
        return -1;
      }
    }
    settings.db = options.Get("db", settings.db);
    settings.salt = options.Get("salt", settings.salt);
    return m_server.Start(options.host, options.port, settings);
  }
  void Stop() override { m_server.Stop(); }

 private:
  ApiServer m_server;
};

HS_REGISTER_SERVER_MODE("api", "api-port", ApiMode);

}  // namespace
}  // namespace server
