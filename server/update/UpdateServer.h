#pragma once
// The update file server: serves the update list and the pack files of one folder over HTTP,
// with single byte ranges (206), streaming every file from disk in small pieces.  Two switches
// exist for tests: ignoring ranges (always 200 with the whole file) and cutting a response off
// after a number of body bytes (the connection is closed mid-body).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace server {

struct UpdateServerConfig {
  std::string root;            // the served folder
  bool ignoreRanges = false;   // answer every request with the whole file
  std::int64_t cutAfter = -1;  // >= 0: close the connection after this many body bytes
  int cutCount = 0;            // with cutAfter: cut only the first N responses (0: every one)
  std::string requestLog;      // append "METHOD path range status" lines to this file
};

class UpdateServer {
 public:
  UpdateServer();
  ~UpdateServer();
  // Binds and serves on its own threads; the bound port, or -1 (with a message on stderr).
  int Start(const std::string& host, int port, UpdateServerConfig config);
  void Stop();

 private:
  void LogRequest(const std::string& line);
  std::unique_ptr<httplib::Server> m_http;
  std::thread m_thread;
  UpdateServerConfig m_config;
  std::string m_rootCanonical;
  std::atomic<int> m_cuts{0};
  std::mutex m_logMutex;
};

}  // namespace server
