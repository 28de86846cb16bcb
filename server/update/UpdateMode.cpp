// hideseek-server --update-root DIR: the update list and the pack files of DIR over HTTP.
//   --update-port P       its own port (else --port, else an ephemeral one)
//   --ignore-range        answer range requests with the whole file (200), for tests
//   --cut-after N         close each response after N body bytes, for tests
//   --cut-count K         with --cut-after: cut only the first K responses
//   --request-log FILE    append one line per request ("GET /path bytes=10- 206")
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "server/common/ServerMode.h"
#include "server/update/UpdateServer.h"

namespace server {
namespace {

class UpdateMode : public ServerMode {
 public:
  int Start(const ServerOptions& options) override {
    UpdateServerConfig config;
    config.root = options.Get("update-root");
    if (config.root.empty() || config.root == "1") {
      std::fprintf(stderr, "hideseek update: --update-root needs a folder\n");
      return -1;
    }
    config.ignoreRanges = options.Has("ignore-range");
    // A malformed number throws, and the command line is refused.
    config.cutAfter = options.Number("cut-after", -1, 0, std::numeric_limits<std::int64_t>::max());
    config.cutCount = static_cast<int>(options.Number("cut-count", 0, 0, std::numeric_limits<int>::max()));
    config.requestLog = options.Get("request-log");
    return m_server.Start(options.host, options.port, config);
  }
  void Stop() override { m_server.Stop(); }

 private:
  UpdateServer m_server;
};

HS_REGISTER_SERVER_MODE("update-root", "update-port", UpdateMode);

}  // namespace
}  // namespace server
