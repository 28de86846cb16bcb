// The update list as the server (or whoever stands in for it) sends it: any bytes are parsed,
// and a list that parses goes on into the version comparisons and the choice of packs.  A
// version that is not dotted decimals is a format error (std::invalid_argument) by contract;
// note that a list which parses can still carry one, and the caller has to expect it.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/core/Log.h"
#include "game/hotupdate/HotUpdater.h"
#include "game/hotupdate/VersionMgr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine::Log::SetConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto list = HotUpdater::ParseUpdateList(text, &error);
  if (!list) return 0;
  try {
    for (const auto& entry : *list) {
      VersionMgr::CompareVersion(entry.appVersion, "1.0.0.0");
      VersionMgr::VersionCode(entry.appVersion);
      for (const auto& pack : entry.updateList) VersionMgr::CompareVersion(pack.resVersion, entry.appVersion);
    }
    HotUpdater updater;
    updater.CalculateUpdatePackList(*list);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
