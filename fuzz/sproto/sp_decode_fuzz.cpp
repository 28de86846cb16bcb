// The decoder on arbitrary bytes against a schema with every kind of field: it either refuses
// them or yields an object that encodes and decodes back to itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/sproto/SpCodec.h"
#include "engine/sproto/SpError.h"
#include "engine/sproto/SpPack.h"
#include "engine/sproto/SpRpc.h"

namespace {

const char kSchema[] = R"(
.package { type 0 : integer  session 1 : integer  ud 2 : string }
.Item { id 0 : integer  name 1 : string  tags 2 : *string }
.All {
  i 0 : integer  b 1 : boolean  s 2 : string  bin 3 : binary  d 4 : double  dec 5 : integer(2)
  ia 6 : *integer  ba 7 : *boolean  sa 8 : *string  da 9 : *double  deca 10 : *integer(3)
  st 11 : Item  sta 12 : *Item  self 13 : All  map 14 : *Item2()  idx 15 : *Item(id)  far 3000 : integer
}
.Item2 { k 0 : string  v 1 : All }
ping 1 { request All  response Item }
)";

const engine::SpSchema& Schema() {
  static auto s = engine::SpSchema::Parse(kSchema);
  return *s;
}

// A decimal field is carried as a double: beyond 2^53 units of its precision the double cannot
// hold every integer the wire can, and encoding it back rounds to a neighbour.  Such objects are
// still decoded and encoded (for memory errors); only their bytes are not compared.
bool HoldsInexactDecimal(const engine::SpObject& o) {
  constexpr double kExact = 9007199254740992.0 / 1000.0;  // 2^53 units of the finest precision
  auto big = [&](const engine::SpObject& v) { return v.IsDouble() && !(std::fabs(v.AsDouble()) < kExact); };
  if (o.IsArray()) {
    for (const auto& e : o.Elements())
      if (HoldsInexactDecimal(e)) return true;
    return false;
  }
  if (!o.IsTable()) return false;
  for (const auto& m : o.Members()) {
    if (m.key == "dec" && big(m.value)) return true;
    if (m.key == "deca" && m.value.IsArray())
      for (const auto& e : m.value.Elements())
        if (big(e)) return true;
    if (HoldsInexactDecimal(m.value)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const engine::SpType& all = *Schema().GetType("All");
  std::string_view in(reinterpret_cast<const char*>(data), size);
  engine::SpObject obj;
  size_t used = 0;
  try {
    used = engine::SpDecode(all, in, obj);
  } catch (const engine::SpError&) {
    used = size_t(-1);
  }
  if (used != size_t(-1)) {
    if (used > size) std::abort();
    // NaN payloads do not compare equal to themselves; compare the encodings instead.
    std::string enc = engine::SpEncode(all, obj);
    engine::SpObject again;
    if (engine::SpDecode(all, enc, again) != enc.size()) std::abort();
    if (!HoldsInexactDecimal(obj) && engine::SpEncode(all, again) != enc) std::abort();
  }
  // The same bytes as a packed RPC message.
  static std::shared_ptr<engine::SpSchema> shared = engine::SpSchema::Parse(kSchema);
  engine::SpRpc rpc(shared);
  rpc.Attach(shared);
  rpc.AddSession(1, 1);
  try {
    engine::SpRpcMessage m = rpc.Dispatch(in);
    (void)m;
  } catch (const engine::SpError&) {
  }
  return 0;
}
