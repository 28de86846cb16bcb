#pragma once
// A private PostgreSQL cluster for tests: initdb and pg_ctl in a temporary folder, listening on
// loopback only, trust authentication for its one user.  PostgreSQL refuses to run as root, so
// under root the cluster belongs to "nobody" and its programs run through runuser.
#include <pwd.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/web/LocalServer.h"

class PgCluster {
 public:
  // Starts the cluster; on failure `error` says why and the cluster is not usable.
  PgCluster() {
    bin = FindBin();
    if (bin.empty()) {
      error = "PostgreSQL server programs not found (install the postgresql package)";
      return;
    }
    if (::geteuid() == 0) {
      passwd* pw = ::getpwnam("nobody");
      if (!pw) {
        error = "running as root and no unprivileged user \"nobody\" exists to own the cluster";
        return;
      }
      m_uid = pw->pw_uid;
      m_gid = pw->pw_gid;
      m_prefix = "runuser -u nobody -- ";
    }
    char tmpl[] = "/tmp/hs_pg_XXXXXX";
    if (!::mkdtemp(tmpl)) {
      error = "cannot make a temporary folder";
      return;
    }
    dir = tmpl;
    if (::geteuid() == 0 && ::chown(dir.c_str(), m_uid, m_gid) != 0) {
      error = "cannot hand the cluster folder to nobody";
      return;
    }
    port = DeadPort();
    std::string data = dir + "/data";
    if (!Run(bin + "/initdb -D " + data + " -U hs --auth=trust -E UTF8 --no-sync --no-instructions >" + dir +
             "/initdb.log 2>&1")) {
      error = "initdb failed (see " + dir + "/initdb.log)";
      return;
    }
    // Fast and loopback-only: the tests kill API nodes, never the database.
    std::string opts = "-p " + std::to_string(port) + " -k " + dir +
                       " -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c max_connections=200";
    if (!Run(bin + "/pg_ctl -D " + data + " -o \"" + opts + "\" -l " + dir + "/server.log -w -t 30 start >/dev/null")) {
      error = "pg_ctl start failed (see " + dir + "/server.log)";
      return;
    }
    started = true;
  }
  ~PgCluster() {
    if (started) Run(bin + "/pg_ctl -D " + dir + "/data -m immediate -w stop >/dev/null 2>&1");
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  bool ok() const { return started; }
  std::string Uri(const std::string& db = "postgres") const {
    return "postgresql://hs@127.0.0.1:" + std::to_string(port) + "/" + db;
  }
  // Creates database `name` (letters, digits, underscores only).
  bool CreateDatabase(const std::string& name) {
    return Run(bin + "/psql -q -h 127.0.0.1 -p " + std::to_string(port) + " -U hs -d postgres -c 'CREATE DATABASE " +
               name + "' >/dev/null 2>&1");
  }

  std::string bin, dir, error;
  int port = 0;
  bool started = false;

 private:
  static std::string FindBin() {
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
      if (std::filesystem::exists(e.path() / "bin" / "pg_ctl")) return (e.path() / "bin").string();
    return {};
  }

 private:
  bool Run(const std::string& cmd) { return std::system((m_prefix + cmd).c_str()) == 0; }

  uid_t m_uid = 0;
  gid_t m_gid = 0;
  std::string m_prefix;
};
