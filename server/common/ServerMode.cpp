#include "server/common/ServerMode.h"

#include <charconv>
#include <stdexcept>

namespace server {

std::vector<ServerModeInfo>& ServerModes() {
  static std::vector<ServerModeInfo> modes;
  return modes;
}

long long ServerOptions::Number(const std::string& key, long long fallback, long long lo, long long hi) const {
  auto it = args.find(key);
  if (it == args.end()) return fallback;
  const std::string& v = it->second;
  long long n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi)
    throw std::invalid_argument("--" + key + " wants a whole number from " + std::to_string(lo) + " to " +
                                std::to_string(hi) + ", not \"" + v + "\"");
  return n;
}

}  // namespace server
