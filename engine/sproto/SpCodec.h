#pragma once
// Encoding and decoding of one sproto struct between its wire bytes (unpacked) and an SpObject.
// Both throw SpError on values the type cannot carry or bytes that are not a valid encoding.
#include <string>
#include <string_view>

#include "engine/sproto/SpObject.h"
#include "engine/sproto/SpSchema.h"
#include "engine/sproto/SpVisit.h"

namespace engine {


// Appends the encoding of `obj` (a table, or nil for "no fields") as `type` to `out`.
void SpEncode(const SpType& type, const SpObject& obj, std::string& out);
std::string SpEncode(const SpType& type, const SpObject& obj);

// Decodes one struct from the front of `data` into `out` (replaced by a table).  Returns the
// number of bytes the struct used; bytes after it are ignored (padding from unpacking).
// (SpDecodeInto of SpVisit.h decodes into the caller's own structures instead.)
size_t SpDecode(const SpType& type, std::string_view data, SpObject& out);

// The defaults of a type as the script API shows them: 0, 0.0, false, "", nested
// { __type = name } and arrays as { __array = element default }.
SpObject SpDefault(const SpType& type);

}  // namespace engine
