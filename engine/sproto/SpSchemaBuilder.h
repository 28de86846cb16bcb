#pragma once
// Internal: how the parser and the bundle loader fill a schema.
#include "engine/sproto/SpSchema.h"

namespace engine {

class SpSchemaBuilder {
 public:
  static std::vector<std::unique_ptr<SpType>>& Types(SpSchema& s) { return s.m_types; }
  static std::vector<SpProtocol>& Protocols(SpSchema& s) { return s.m_protocols; }
  // Builds the per-type tag lookup once fields are sorted.
  static void IndexFields(SpType& type);
};

}  // namespace engine
