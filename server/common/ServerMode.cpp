/*
 * Holds the list of registered modes and reads numeric switches strictly.
 */
#include "server/common/ServerMode.h"

#include <stdexcept>
#include <string_view>

#include "engine/core/WholeNumber.h"

namespace server {

std::vector<ServerModeInfo>& ServerModes() {
  // Built on first use, so registrars running during static initialisation find it ready whatever
  // the file order.
  static std::vector<ServerModeInfo> modes;
  return modes;
}

long long ServerOptions::Number(const std::string& key, long long fallback, long long lo, long long hi) const {
  auto it = args.find(key);
  if (it == args.end()) return fallback;
  // Its stored "1" would otherwise pass as a number.
  if (bare.count(key)) throw std::invalid_argument("--" + key + " needs a value");
  if (auto n = engine::ParseWholeNumber(std::string_view(it->second), lo, hi)) return *n;
  throw std::invalid_argument(engine::WholeNumberError("--" + key, lo, hi, it->second));
}

}  // namespace server
