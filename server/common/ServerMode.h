#pragma once
// A mode of hideseek-server (--api, --update-root, --game).  Each mode registers a factory
// once (HS_REGISTER_SERVER_MODE); main() starts every mode named on the command line.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: an ephemeral port, printed on stdout once listening
  // Every "--key value" / "--flag" of the command line, without the dashes ("db", "salt", ...).
  std::map<std::string, std::string> args;
  // The switches given without a value (their `args` entry reads "1").
  std::set<std::string> bare;

  std::string Get(const std::string& key, const std::string& fallback = "") const {
    auto it = args.find(key);
    return it == args.end() ? fallback : it->second;
  }
  bool Has(const std::string& key) const { return args.count(key) != 0; }
  // The whole text of `key` as a decimal integer within [lo, hi], else `fallback` when absent;
  // throws std::invalid_argument naming the switch for anything else ("abc", "70000", "5x", no
  // value at all).
  long long Number(const std::string& key, long long fallback, long long lo, long long hi) const;
};

class ServerMode {
 public:
  virtual ~ServerMode() = default;
  // Binds and starts serving in the background; returns the bound port, or -1 on failure.
  virtual int Start(const ServerOptions& options) = 0;
  virtual void Stop() = 0;
};

struct ServerModeInfo {
  std::string flag;  // the command-line switch that turns the mode on, e.g. "api"
  std::string portFlag;  // its own port switch, e.g. "api-port" (else --port)
  std::unique_ptr<ServerMode> (*create)();
};

std::vector<ServerModeInfo>& ServerModes();

struct ServerModeRegistrar {
  ServerModeRegistrar(ServerModeInfo info) { ServerModes().push_back(std::move(info)); }
};

}  // namespace server

#define HS_REGISTER_SERVER_MODE(flag, portFlag, Type)                                    \
  static ::server::ServerModeRegistrar s_register_##Type{::server::ServerModeInfo{       \
      flag, portFlag, []() -> std::unique_ptr<::server::ServerMode> { return std::make_unique<Type>(); }}}
