#pragma once
// A plain description of an object pool, for scripts.
#include <memory>
#include <string>

#include "engine/core/Template.h"

struct PoolInfo {
  std::string poolName;
  std::shared_ptr<engine::ObjectTemplate> prefab;
  int poolSize = 0;
  bool fixedSize = false;
};
