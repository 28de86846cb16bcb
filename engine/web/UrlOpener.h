#pragma once
// Opens a URL with the system's handler (browser or store).  The URL goes to the opener as one
// argument; no shell sees it.  Tests and headless runs may replace the opener.
#include <functional>
#include <string>

namespace engine {

class UrlOpener {
 public:
  // True when the opener was started.  Only http, https and market URLs are passed on.
  static bool Open(const std::string& url);
  // Replaces the system opener (an empty function restores it).
  static void SetHandler(std::function<bool(const std::string&)> handler);
};

}  // namespace engine
