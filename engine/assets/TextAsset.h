#pragma once
// A text (or raw bytes) asset: XML tables, version files, scripts.
#include <string>

#include "engine/core/Asset.h"

namespace engine {

class TextAsset : public Asset {
 public:
  std::string name;  // last path segment without extension
  std::string text;  // the file's bytes, unchanged
  const std::string& bytes() const { return text; }
};

}  // namespace engine
