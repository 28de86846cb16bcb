// The unpacker on arbitrary bytes: it either refuses the stream or yields whole groups that
// pack back to a stream unpacking to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/sproto/SpError.h"
#include "engine/sproto/SpPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string plain;
  try {
    engine::SpUnpack(in, plain);
  } catch (const engine::SpError&) {
    return 0;
  }
  if (plain.size() % 8 != 0) std::abort();
  std::string packed = engine::SpPack(plain);
  if (packed.size() > engine::SpPackBound(plain.size())) std::abort();
  if (engine::SpUnpack(packed) != plain) std::abort();
  return 0;
}
