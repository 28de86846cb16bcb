#pragma once
// Debian's nginx started for a test or benchmark with a configuration of its own: a scratch
// prefix (pid, logs, temp folders), loopback only, serving one folder.  Besides the plain files
// it serves /noranges/ (max_ranges 0: ranges ignored, whole files), /moved/<name> (302 to
// /<name>), /loop/<n> (a redirect chain) and /ftp.zip (a redirect to a non-http address).  The
// access log records the method, path, Range, If-Range and status of every request.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class NginxServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/nginx";
  static bool Available() { return ::access(kBinary, X_OK) == 0; }

  NginxServer(const std::filesystem::path& root, const std::filesystem::path& prefix) : m_prefix(prefix) {
    namespace fs = std::filesystem;
    fs::create_directories(prefix / "tmp");
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
      const int candidate = FreePort();
      WriteConfig(root, candidate);
      m_pid = fork();
      if (m_pid == 0) {
        std::string p = prefix.string() + "/", c = (prefix / "nginx.conf").string(), e = (prefix / "error.log").string();
        execl(kBinary, kBinary, "-p", p.c_str(), "-c", c.c_str(), "-e", e.c_str(), nullptr);
        _exit(127);
      }
      if (WaitListening(candidate)) {
        port = candidate;
      } else {
        Stop();  // the port was taken meanwhile, or nginx refused the configuration
      }
    }
    if (port == 0) throw std::runtime_error("nginx did not start: " + ReadFile(prefix / "error.log"));
  }
  ~NginxServer() { Stop(); }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  // Access log lines: "GET /p.zip range=bytes=100- if_range=\"etag\" 206".
  std::vector<std::string> Requests(const std::string& path = "") const {
    std::vector<std::string> out;
    std::ifstream in(m_prefix / "access.log");
    for (std::string l; std::getline(in, l);)
      if (path.empty() || l.find(" " + path + " ") != std::string::npos) out.push_back(l);
    return out;
  }

  int port = 0;

 private:
  void WriteConfig(const std::filesystem::path& root, int listenPort) {
    const std::string p = m_prefix.string();
    std::ofstream conf(m_prefix / "nginx.conf", std::ios::trunc);
    // Workers drop to the `user` only when started as root; as anyone else the line is refused.
    if (::geteuid() == 0) conf << "user root;\n";
    conf << "daemon off;\nworker_processes 1;\npid " << p << "/nginx.pid;\nerror_log " << p << "/error.log warn;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  log_format probe '$request_method $uri range=$http_range if_range=$http_if_range $status';\n"
         << "  access_log " << p << "/access.log probe;\n"
         << "  client_body_temp_path " << p << "/tmp/body;\n  proxy_temp_path " << p << "/tmp/proxy;\n"
         << "  fastcgi_temp_path " << p << "/tmp/fastcgi;\n  uwsgi_temp_path " << p << "/tmp/uwsgi;\n"
         << "  scgi_temp_path " << p << "/tmp/scgi;\n"
         << "  types { application/zip zip; application/json json; }\n  default_type application/octet-stream;\n"
         << "  sendfile on;\n  keepalive_timeout 5;\n"
         << "  server {\n    listen 127.0.0.1:" << listenPort << ";\n    root " << root.string() << ";\n"
         << "    location /noranges/ { alias " << root.string() << "/; max_ranges 0; }\n"
         << "    location ~ ^/moved/(.*)$ { return 302 /$1; }\n"
         << "    location ~ ^/loop/(.*)$ { return 302 /loop/$1x; }\n"
         << "    location = /ftp.zip { return 302 ftp://127.0.0.1:" << listenPort << "/p.zip; }\n"
         << "  }\n}\n";
  }
  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
  }
  bool WaitListening(int listenPort) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
      }
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(listenPort));
      bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Stop() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);  // the master takes its workers down with it
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
  }
  static std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path m_prefix;
  pid_t m_pid = -1;
};
