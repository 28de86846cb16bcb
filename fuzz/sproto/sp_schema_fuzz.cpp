// The schema parser on arbitrary text: it either refuses it with a schema error or yields a
// schema whose compiled form loads back to the same schema.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/sproto/SpError.h"
#include "engine/sproto/SpSchema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<engine::SpSchema> s;
  try {
    s = engine::SpSchema::Parse(text);
  } catch (const engine::SpSchemaError&) {
    return 0;
  }
  std::string bundle = s->ToBundle();
  auto loaded = engine::SpSchema::FromBundle(bundle);
  if (!loaded || loaded->ToBundle() != bundle) std::abort();
  // Arbitrary bytes as a compiled form must not crash the loader either.
  (void)engine::SpSchema::FromBundle(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
