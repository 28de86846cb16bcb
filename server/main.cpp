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
// The signal handler does no more than set this flag, because little else is allowed inside one;
// main polls it and does the real shutdown.
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }
}  // namespace

// Exit codes: 0 after a requested stop or --help, 1 when a mode cannot start, 2 when the command
// line is wrong.
int main(int argc, char** argv) {
  server::ServerOptions base;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      std::fprintf(stderr, "hideseek-server: unexpected argument %s\n", argv[i]);
      return 2;
    }
    // Accepts "--port=8080", "--port 8080" and a bare "--game", which gets the value "1". The next
    // argument is taken as a value unless it starts with "--", so a single dash, as in "--port
    // -5", still counts as one. A repeated switch keeps its last value.
    std::string key = a.substr(2), value = "1";
    if (auto eq = key.find('='); eq != std::string::npos) {
      value = key.substr(eq + 1);
      key = key.substr(0, eq);
    } else if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
      value = argv[++i];
    } else {
      // Remembers that no value was given, which the stored "1" alone could not tell from an
      // explicit "--game=1".
      base.bare.insert(key);
    }
    base.args[key] = value;
  }
  if (base.Has("help") || base.args.empty()) {
    // The README carries this list word for word.
    std::printf(
        "usage: hideseek-server MODE... [options]   (each mode on its own port, printed once listening)\n"
        "  --api                 the backend API\n"
        "  --update-root DIR     the update files under DIR\n"
        "  --game                the sproto game server\n"
        "  --host H              address to listen on (default 127.0.0.1)\n"
        "  --port P              port of every mode without its own (default 0: an ephemeral port)\n"
        "  --api-port P          port of --api\n"
        "  --update-port P       port of --update-root\n"
        "  --game-port P         port of --game\n"
        "  --db FILE|URI         --api: the SQLite file (default hideseek-api.db in the working folder)\n"
        "                        or a postgresql:// URI\n"
        "  --salt TEXT           --api: the request signature salt (default $HIDESEEK_SIGN_SALT, else built in)\n"
        "  --api-config FILE     --api: JSON with \"db\" and/or \"sign_salt\", read before --db and --salt\n"
        "  --ignore-range        --update-root: answer every request with the whole file\n"
        "  --cut-after N         --update-root: close each download after N body bytes (for resume tests)\n"
        "  --cut-count K         --update-root: with --cut-after, cut only the first K downloads\n"
        "  --request-log FILE    --update-root: append \"METHOD path range status\" lines to FILE\n"
        "  --heartbeat-ms N      --game: period of the heartbeat pushes (default 5000, 0: none)\n"
        "  --game-key FILE       --game: RSA private key (PEM) of the encryption handshake\n"
        "                        (default: the development key in server/game/dev-keys)\n"
        "  --max-connections N   --game: connections served at once; more are refused (default 10000)\n"
        "  --read-timeout-ms N   --game: a started packet must be complete within N ms (default 10000)\n"
        "  --idle-timeout-ms N   --game: a connection silent for N ms is closed (default 600000)\n"
        "  --write-queue-kb N    --game: a client leaving more than N KB unread is cut off (default 256)\n"
        "  --handshake-wait-ms N --game: heartbeats wait N ms for an encryption handshake (default 500)\n"
        "  --help                this list\n");
    return base.Has("help") ? 0 : 2;
  }
  base.host = base.Get("host", "127.0.0.1");
  try {
    base.port = static_cast<int>(base.Number("port", 0, 0, 65535));
    // The results are thrown away: this only checks the ports of all modes, named or not, so that
    // a malformed one is refused before anything has started.
    for (auto& info : server::ServerModes()) base.Number(info.portFlag, 0, 0, 65535);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hideseek-server: %s\n", e.what());
    return 2;
  }

  std::vector<std::unique_ptr<server::ServerMode>> running;
  // Modes start in the order of the registered list, not in that of the command line.
  for (auto& info : server::ServerModes()) {
    if (!base.Has(info.flag)) continue;
    // Each mode gets its own copy, so its port does not leak into the next one. With "--port 8000
    // --game-port 9000 --api --game" the API listens on 8000 and the game server on 9000.
    server::ServerOptions opts = base;
    if (base.Has(info.portFlag)) opts.port = static_cast<int>(base.Number(info.portFlag, 0, 0, 65535));
    auto mode = info.create();
    int port = -1;
    try {
      port = mode->Start(opts);
    } catch (const std::exception& e) {  // a malformed switch of the mode's own
      std::fprintf(stderr, "hideseek-server: %s: %s\n", info.flag.c_str(), e.what());
      // Returning here destroys the modes already in the list; the game and update servers stop
      // their threads in their destructors.
      return 2;
    }
    if (port < 0) {
      std::fprintf(stderr, "hideseek-server: %s failed to start\n", info.flag.c_str());
      return 1;
    }
    std::printf("hideseek-server: %s listening on %s:%d\n", info.flag.c_str(), opts.host.c_str(), port);
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for this line
    // would not see it while the server runs.
    std::fflush(stdout);
    running.push_back(std::move(mode));
  }
  // Reached when there are options but none of them names a mode, as with "--port 8000" alone.
  if (running.empty()) {
    std::fprintf(stderr, "hideseek-server: no mode given (--api, --update-root DIR, --game)\n");
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // With the signal ignored, a write to a connection the peer has closed fails with an error
  // instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The list still owns the modes here; leaving main destroys them, and the Stop in their
  // destructors then finds nothing left to do.
  for (auto& m : running) m->Stop();
  return 0;
}
