/*
 * Opens a URL through an installed handler or, without one, through the desktop's xdg-open. Both
 * routes pass the scheme check first, and the mutex guards the shared handler slot.
 */
#include "engine/web/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>

#include "engine/core/Log.h"

extern char** environ;

namespace engine {
namespace {
std::mutex g_mu;
std::function<bool(const std::string&)> g_handler;

bool AllowedScheme(const std::string& url) {
  for (const char* scheme : {"http://", "https://", "market://"})
    if (url.rfind(scheme, 0) == 0) return true;
  return false;
}

bool SystemOpen(const std::string& url) {
  // The URL is passed as one argument with no shell between, so characters such as & need no
  // quoting.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
  // xdg-open hands the URL to the desktop and exits quickly; reap it so no zombie is left.
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

bool UrlOpener::Open(const std::string& url) {
  if (!AllowedScheme(url)) {
    Log::Warning("UrlOpener: refused to open a URL without an http(s) or market scheme");
    return false;
  }
  // Copied under the lock and called outside it, so a handler may itself call SetHandler without
  // deadlock.
  std::function<bool(const std::string&)> handler;
  {
    std::lock_guard lock(g_mu);
    handler = g_handler;
  }
  return handler ? handler(url) : SystemOpen(url);
}

void UrlOpener::SetHandler(std::function<bool(const std::string&)> handler) {
  std::lock_guard lock(g_mu);
  g_handler = std::move(handler);
}

}  // namespace engine
