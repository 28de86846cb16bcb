// hideseek-server: the reference backend API, the update file server and the sproto game
// server.  Every mode named on the command line starts on its own port and prints
//   "hideseek-server: <mode> listening on <host>:<port>"
// once it accepts connections, so tests can start it on ephemeral ports.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "server/common/ServerMode.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }
}  // namespace

int main(int argc, char** argv) {
  server::ServerOptions base;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      std::fprintf(stderr, "hideseek-server: unexpected argument %s\n", argv[i]);
      return 2;
    }
    std::string key = a.substr(2), value = "1";
    if (auto eq = key.find('='); eq != std::string::npos) {
      value = key.substr(eq + 1);
      key = key.substr(0, eq);
    } else if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
      value = argv[++i];
    }
    base.args[key] = value;
  }
  if (base.Has("help") || base.args.empty()) {
    std::printf("usage: hideseek-server [--api] [--update-root DIR] [--game] [--port P]\n"
                "  [--api-port P] [--update-port P] [--game-port P] [--host H] [--db FILE] ...\n");
    return base.Has("help") ? 0 : 2;
  }
  base.host = base.Get("host", "127.0.0.1");
  try {
    base.port = static_cast<int>(base.Number("port", 0, 0, 65535));
    for (auto& info : server::ServerModes()) base.Number(info.portFlag, 0, 0, 65535);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hideseek-server: %s\n", e.what());
    return 2;
  }

  std::vector<std::unique_ptr<server::ServerMode>> running;
  for (auto& info : server::ServerModes()) {
    if (!base.Has(info.flag)) continue;
    server::ServerOptions opts = base;
    if (base.Has(info.portFlag)) opts.port = static_cast<int>(base.Number(info.portFlag, 0, 0, 65535));
    auto mode = info.create();
    int port = -1;
    try {
      port = mode->Start(opts);
    } catch (const std::exception& e) {  // a malformed switch of the mode's own
      std::fprintf(stderr, "hideseek-server: %s: %s\n", info.flag.c_str(), e.what());
      return 2;
    }
    if (port < 0) {
      std::fprintf(stderr, "hideseek-server: %s failed to start\n", info.flag.c_str());
      return 1;
    }
    std::printf("hideseek-server: %s listening on %s:%d\n", info.flag.c_str(), opts.host.c_str(), port);
    std::fflush(stdout);
    running.push_back(std::move(mode));
  }
  if (running.empty()) {
    std::fprintf(stderr, "hideseek-server: no mode given (--api, --update-root DIR, --game)\n");
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto& m : running) m->Stop();
  return 0;
}
