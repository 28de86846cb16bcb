#pragma once
// Packets received by the I/O thread and not yet drained by the main thread.
#include <mutex>
#include <vector>

#include "engine/sproto/SpStream.h"

class PackageQueue {
 public:
  void pushCmd(engine::SpStream stream);
  // Appends every queued packet to `list` in arrival order, then empties the queue.
  void getCmdListAndClear(std::vector<engine::SpStream>& list);
  void Clear();
  size_t Count() const;

 private:
  std::vector<engine::SpStream> _cmdList;
  mutable std::mutex _dataLocker;
};
