/*
 * Hands packets from the thread that receives them to the thread that drains them, with each
 * access under one lock.
 */
#include "game/net/PackageQueue.h"

void PackageQueue::pushCmd(engine::SpStream stream) {
  std::lock_guard lock(_dataLocker);
  _cmdList.push_back(std::move(stream));
}

void PackageQueue::getCmdListAndClear(std::vector<engine::SpStream>& list) {
  std::lock_guard lock(_dataLocker);
  if (list.empty()) {
    list.swap(_cmdList);  // the common case: hand the whole batch over without copying
    return;
  }
  // Packets already in `list` are older and stay in front, so arrival order is kept.
  for (auto& s : _cmdList) list.push_back(std::move(s));
  _cmdList.clear();
}

void PackageQueue::Clear() {
  std::lock_guard lock(_dataLocker);
  _cmdList.clear();
}

size_t PackageQueue::Count() const {
  std::lock_guard lock(_dataLocker);
  return _cmdList.size();
}
