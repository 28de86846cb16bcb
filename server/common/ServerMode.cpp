#include "server/common/ServerMode.h"

namespace server {

std::vector<ServerModeInfo>& ServerModes() {
  static std::vector<ServerModeInfo> modes;
  return modes;
}

}  // namespace server
