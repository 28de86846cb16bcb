#pragma once
// Starts hideseek-server with the given arguments on an ephemeral port and stops it again.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace nettest {

// How the child starts: a lower descriptor limit (0 keeps the test's), stderr into a file.
struct ServerLaunch {
  rlim_t maxFiles = 0;
  std::string stderrPath;
  int cpu = -1;  // pin the server to this core (benchmarks); -1: anywhere
};

class ServerProcess {
 public:
  using Launch = ServerLaunch;
  explicit ServerProcess(std::vector<std::string> args, const Launch& launch = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      if (!launch.stderrPath.empty()) {
        int err = open(launch.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
      }
      if (launch.cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(launch.cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
      }
      if (launch.maxFiles > 0) {
        rlimit lim{launch.maxFiles, launch.maxFiles};
        setrlimit(RLIMIT_NOFILE, &lim);
      }
      std::vector<char*> argv;
      std::string bin = HS_BIN_DIR "/hideseek-server";
      argv.push_back(bin.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512];
    while (f && std::fgets(line, sizeof line, f)) {
      // "hideseek-server: game listening on 127.0.0.1:PORT"
      const char* at = std::strstr(line, "listening on ");
      const char* colon = at ? std::strrchr(at, ':') : nullptr;
      if (colon) {
        m_port = std::atoi(colon + 1);
        break;
      }
    }
    m_out = f;
  }
  ~ServerProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status;
      waitpid(m_pid, &status, 0);
    }
    if (m_out) std::fclose(m_out);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  int Port() const { return m_port; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_port = -1;
  FILE* m_out = nullptr;
};

}  // namespace nettest
