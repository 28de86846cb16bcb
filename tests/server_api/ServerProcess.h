#pragma once
// Starts the real hideseek-server binary on an ephemeral port for a test or benchmark and stops
// it again.  The port is read from the line the server prints once it listens.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

class ServerProcess {
 public:
  // `args` follow the binary name, e.g. {"--api", "--db", path}; `mode` names the listening line to
  // wait for; `stopSignal` ends it (SIGKILL when there is nothing to save and idle keep-alive
  // connections must not be waited for).
  explicit ServerProcess(std::vector<std::string> args, const std::string& mode = "api", int stopSignal = SIGTERM)
      : m_stopSignal(stopSignal) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::string bin = std::string(HS_BIN_DIR) + "/hideseek-server";
      std::vector<char*> argv{bin.data()};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    m_out = fdopen(out[0], "r");
    std::string want = "hideseek-server: " + mode + " listening on 127.0.0.1:";
    char line[512];
    while (std::fgets(line, sizeof line, m_out)) {
      std::string l = line;
      if (l.rfind(want, 0) == 0) {
        port = std::stoi(l.substr(want.size()));
        return;
      }
    }
    Stop();
    throw std::runtime_error("hideseek-server did not start");
  }
  ~ServerProcess() { Stop(); }

  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, m_stopSignal);
      int status = 0;
      waitpid(m_pid, &status, 0);
      m_pid = -1;
    }
    if (m_out) {
      std::fclose(m_out);
      m_out = nullptr;
    }
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
  int port = 0;

 private:
  int m_stopSignal = SIGTERM;
  pid_t m_pid = -1;
  std::FILE* m_out = nullptr;
};

// A fresh database path under the temp folder, removed (with its WAL files) afterwards.
class TempDb {
 public:
  explicit TempDb(const std::string& tag)
      : path((std::filesystem::temp_directory_path() / ("hs_api_" + tag + "_" + std::to_string(getpid()) + ".db"))
                 .string()) {
    Remove();
  }
  ~TempDb() { Remove(); }
  void Remove() {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  }
  std::string path;
};

// A settings file for --api-config under the temp folder, removed afterwards.
class TempConfig {
 public:
  TempConfig(const std::string& tag, const nlohmann::json& settings)
      : path((std::filesystem::temp_directory_path() / ("hs_api_" + tag + "_" + std::to_string(getpid()) + ".json"))
                 .string()) {
    std::ofstream(path) << settings.dump();
  }
  ~TempConfig() { std::filesystem::remove(path); }
  std::string path;
};
