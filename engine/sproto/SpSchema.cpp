/*
 * Looks up the types and protocols of a compiled schema, lists them as text, and converts the
 * schema to and from its binary bundle. ToBundle encodes the types through the bundle's own schema
 * and then appends the protocols by hand; FromBundle decodes both through that schema and checks
 * them while rebuilding. In a bundle, types refer to each other by position in the type list,
 * which becomes a pointer on loading. Lookups depend on types being sorted by name and protocols
 * by tag, so a bundle in another order is refused.
 */
#include "engine/sproto/SpSchema.h"

#include <algorithm>

#include "engine/sproto/SpCodec.h"
#include "engine/sproto/SpError.h"
#include "engine/sproto/SpSchemaBuilder.h"
#include "engine/sproto/SpWire.h"

namespace engine {

namespace {

// The compiled form is itself a sproto message of this schema.
const char kBundleSchema[] = R"(
.group    { type 0 : *type          protocol 1 : *protocol }
.type     { name 0 : string         fields 1 : *field }
.field    { name 0 : string   buildin 1 : integer   type 2 : integer   tag 3 : integer
            array 4 : boolean key 5 : integer       map 6 : boolean }
.protocol { name 0 : string   tag 1 : integer   request 2 : integer   response 3 : integer
            confirm 4 : boolean }
)";

// Parsed once, on first use; C++ makes the initialisation of a local static thread-safe, so
// callers need no lock.
const SpSchema& BundleSchema() {
  static const std::shared_ptr<SpSchema> s = SpSchema::Parse(kBundleSchema, "=bundle");
  return *s;
}

// For a struct field the result points into the type's own name, so it is valid no longer than the
// schema.
const char* TypeName(const SpField& f) {
  switch (f.type) {
    case SpFieldType::Integer: return "integer";
    case SpFieldType::Boolean: return "boolean";
    case SpFieldType::String: return f.binary ? "binary" : "string";
    case SpFieldType::Double: return "double";
    case SpFieldType::Struct: return f.st->name.c_str();
  }
  return "?";
}

}  // namespace

const SpType* SpSchema::GetType(std::string_view fullName) const {
  auto it = std::lower_bound(m_types.begin(), m_types.end(), fullName,
                             [](const std::unique_ptr<SpType>& t, std::string_view n) { return t->name < n; });
  // lower_bound gives the first name not below the wanted one, which may be a neighbour: with
  // types A and C, asking for B lands on C, hence the equality test.
  return it != m_types.end() && (*it)->name == fullName ? it->get() : nullptr;
}

const SpProtocol* SpSchema::GetProtocol(std::string_view name) const {
  // Protocols are ordered by tag, not name, so this is a linear scan; the first match wins if a
  // name occurs twice.
  for (const auto& p : m_protocols)
    if (p.name == name) return &p;
  return nullptr;
}

const SpProtocol* SpSchema::GetProtocol(int tag) const {
  auto it = std::lower_bound(m_protocols.begin(), m_protocols.end(), tag,
                             [](const SpProtocol& p, int t) { return p.tag < t; });
  // The pointer goes into the vector itself, so m_protocols must not change once lookups have
  // begun.
  return it != m_protocols.end() && it->tag == tag ? &*it : nullptr;
}

std::string SpSchema::Dump() const {
  std::string out = "=== " + std::to_string(m_types.size()) + " types ===\n";
  for (const auto& t : m_types) {
    out += t->name + "\n";
    for (const auto& f : t->fields) {
      // An array field `list` with tag 2, element type Item and key 0 comes out as `list (2) *Item
      // key[0]`; an integer `price` with tag 3 and exponent 2 as `price (3) integer(2)`.
      out += "\t" + f.name + " (" + std::to_string(f.tag) + ") " + (f.array ? "*" : "") + TypeName(f);
      if (f.IsDecimal()) out += "(" + std::to_string(f.decimal) + ")";
      if (f.key >= 0) out += std::string(f.map ? " map" : " key") + "[" + std::to_string(f.key) + "]";
      out += "\n";
    }
  }
  out += "=== " + std::to_string(m_protocols.size()) + " protocols ===\n";
  for (const auto& p : m_protocols) {
    out += "\t" + p.name + " (" + std::to_string(p.tag) + ")";
    if (p.request) out += " request:" + p.request->name;
    if (p.response) out += " response:" + p.response->name;
    if (p.confirm) out += " response nil";
    out += "\n";
  }
  return out;
}

namespace {

// A struct's bytes from its records and data part.
std::string StructBytes(const std::vector<uint16_t>& records, const std::string& data) {
  // Two bytes for the record count plus two per record: records {0, 4} take 6 bytes before the
  // data starts.
  std::string out(2 + 2 * records.size(), '\0');
  spwire::PutU16(out.data(), uint32_t(records.size()));
  for (size_t i = 0; i < records.size(); ++i) spwire::PutU16(out.data() + 2 + 2 * i, records[i]);
  return out + data;
}

// One protocol record.  Standard loaders read protocol records by position, so every missing
// tag gets a skip record of its own (`01 00 01 00`, never a merged `03 00`).
std::string ProtocolRecord(const SpProtocol& p) {
  std::vector<uint16_t> records;
  std::string data;
  // Small values sit in the record as (v + 1) * 2, so 0 becomes 2 and 7 becomes 16. The +1 keeps
  // the value 0 apart from record 0, which says the value is in the data part; odd records skip
  // tags. Data chunks must follow the order of their records.
  auto integer = [&](int64_t v) {
    if (v >= 0 && v <= spwire::kMaxInline) {
      records.push_back(uint16_t((v + 1) * 2));
    } else {
      records.push_back(0);
      spwire::PutIntegerChunk(data, v);
    }
  };
  records.push_back(0);
  spwire::PutBytesChunk(data, p.name.data(), p.name.size());
  integer(p.tag);
  // A gap is filled just when a later field follows. Tag 7 with confirm and no request gives
  // records 0, 16, 1, 1, 4, the last being (1 + 1) * 2 for true; with neither request nor reply
  // the list stops at 0, 16.
  const bool replies = p.response || p.confirm;
  if (p.request)
    integer(p.request->index);
  else if (replies)
    records.push_back(1);
  if (p.response)
    integer(p.response->index);
  else if (p.confirm)
    records.push_back(1);
  if (p.confirm) records.push_back(4);
  return StructBytes(records, data);
}

}  // namespace

std::string SpSchema::ToBundle() const {
  SpObject group = SpObject::NewTable();
  if (!m_types.empty()) {
    SpObject& types = group["type"];
    types = SpObject::NewArray();
    for (const auto& t : m_types) {
      SpObject rec = SpObject::NewTable();
      rec["name"] = t->name;
      if (!t->fields.empty()) {
        SpObject& fields = rec["fields"];
        fields = SpObject::NewArray();
        for (const auto& f : t->fields) {
          SpObject fr = SpObject::NewTable();
          fr["name"] = f.name;
          if (f.type == SpFieldType::Struct) {
            fr["type"] = int64_t(f.st->index);
          } else {
            // `type` has three readings, told apart by `buildin`: without it a type index, with it
            // the exponent of a decimal or 1 for binary. integer(2) is written as buildin 0, type
            // 2.
            fr["buildin"] = int64_t(f.type);
            if (f.IsDecimal()) fr["type"] = int64_t(f.decimal);
            if (f.binary) fr["type"] = int64_t(1);
          }
          fr["tag"] = int64_t(f.tag);
          if (f.array) fr["array"] = true;
          if (f.key >= 0) fr["key"] = int64_t(f.key);
          if (f.map) fr["map"] = true;
          fields.Push(std::move(fr));
        }
      }
      types.Push(std::move(rec));
    }
  }
  // Holds the types alone; `protocol` is left unset in `group`.
  std::string out = SpEncode(*BundleSchema().GetType("group"), group);
  if (m_protocols.empty()) return out;
  // The protocol array goes after the types by hand (see ProtocolRecord).
  std::string protocols;
  for (const auto& p : m_protocols) {
    std::string rec = ProtocolRecord(p);
    spwire::PutBytesChunk(protocols, rec.data(), rec.size());
  }
  // With types present, `out` starts with a two-byte count and one two-byte record; dropping those
  // 4 bytes leaves the finished types chunk to reuse under a new header.
  std::string typesChunk = m_types.empty() ? std::string() : out.substr(4);
  // Record 1 skips tag 0 when there are no types, so that the following 0 still stands for tag 1,
  // `protocol`.
  std::vector<uint16_t> records{uint16_t(m_types.empty() ? 1 : 0), 0};
  std::string data = typesChunk;
  spwire::PutBytesChunk(data, protocols.data(), protocols.size());
  return StructBytes(records, data);
}

std::shared_ptr<SpSchema> SpSchema::FromBundle(std::string_view bundle) {
  const SpSchema& meta = BundleSchema();
  SpObject group;
  try {
    SpDecode(*meta.GetType("group"), bundle, group);
  } catch (const SpError&) {
    return nullptr;
  }
  auto schema = std::make_shared<SpSchema>();
  auto& types = SpSchemaBuilder::Types(*schema);
  const auto& typeRecs = group.Find("type") ? group.Find("type")->Elements() : SpObject::Array();
  // All types are created before any field is read, since a field may refer to its own type or a
  // later one. Each is allocated separately, so pointers to it survive growth of the list.
  for (size_t i = 0; i < typeRecs.size(); ++i) {
    const SpObject* name = typeRecs[i].Find("name");
    if (!name) return nullptr;
    auto t = std::make_unique<SpType>();
    t->name = name->AsString();
    t->index = int(i);
    types.push_back(std::move(t));
  }
  for (size_t i = 0; i < typeRecs.size(); ++i) {
    SpType& t = *types[i];
    const SpObject* fields = typeRecs[i].Find("fields");
    if (!fields) continue;
    int lastTag = -1;
    for (const SpObject& fr : fields->Elements()) {
      const SpObject *name = fr.Find("name"), *buildin = fr.Find("buildin"), *type = fr.Find("type"),
                     *tag = fr.Find("tag");
      if (!name || !tag || (!buildin && !type)) return nullptr;
      SpField f;
      f.name = name->AsString();
      f.tag = int(tag->AsInteger());
      // The test uses the full 64-bit value, not the narrowed f.tag. Starting from -1 it admits
      // tag 0 and refuses negative and repeated tags.
      if (tag->AsInteger() <= lastTag || tag->AsInteger() > 0xffff) return nullptr;  // must ascend
      lastTag = f.tag;
      if (buildin) {
        int64_t b = buildin->AsInteger();
        // Struct is 4 in the enum, but a struct field is marked by the absence of `buildin`, so 4
        // is refused too.
        if (b < 0 || b >= 4) return nullptr;
        f.type = SpFieldType(b);
        if (type) {
          int64_t extra = type->AsInteger();
          if (f.type == SpFieldType::Integer) {
            // 10^18 is the largest power of ten an int64_t holds, so the loop below can't
            // overflow. Exponent 2 gives multiplier 100; an explicit 0 gives 1, which still counts
            // as decimal.
            if (extra < 0 || extra > 18) return nullptr;
            f.decimal = int(extra);
            f.multiplier = 1;
            for (int k = 0; k < f.decimal; ++k) f.multiplier *= 10;
          } else if (f.type == SpFieldType::String) {
            f.binary = extra == 1;
          } else {
            return nullptr;  // booleans and doubles carry no subtype
          }
        }
      } else {
        int64_t ti = type->AsInteger();
        // Checked before indexing; the loaded type count is the bound, as all types exist by now.
        if (ti < 0 || ti >= int64_t(types.size())) return nullptr;
        f.type = SpFieldType::Struct;
        f.st = types[size_t(ti)].get();
      }
      if (const SpObject* a = fr.Find("array")) f.array = a->AsBoolean();
      if (const SpObject* k = fr.Find("key")) f.key = int(k->AsInteger());
      if (const SpObject* m = fr.Find("map")) f.map = m->AsBoolean();
      t.fields.push_back(std::move(f));
    }
    SpSchemaBuilder::IndexFields(t);
  }
  auto& protocols = SpSchemaBuilder::Protocols(*schema);
  if (const SpObject* protos = group.Find("protocol")) {
    for (const SpObject& pr : protos->Elements()) {
      const SpObject *name = pr.Find("name"), *tag = pr.Find("tag");
      if (!name || !tag) return nullptr;
      SpProtocol p;
      p.name = name->AsString();
      p.tag = int(tag->AsInteger());
      // The third letter picks the target: `q` in "request", `s` in "response". An absent slot
      // leaves its pointer null.
      for (const char* slot : {"request", "response"}) {
        const SpObject* idx = pr.Find(slot);
        if (!idx) continue;
        int64_t ti = idx->AsInteger();
        if (ti < 0 || ti >= int64_t(types.size())) return nullptr;
        (slot[2] == 'q' ? p.request : p.response) = types[size_t(ti)].get();
      }
      if (const SpObject* c = pr.Find("confirm")) p.confirm = c->AsBoolean();
      if (!protocols.empty() && protocols.back().tag >= p.tag) return nullptr;  // found by binary search
      protocols.push_back(std::move(p));
    }
  }
  // Name lookups rely on the sorted order the parser writes.
  for (size_t i = 1; i < types.size(); ++i)
    if (!(types[i - 1]->name < types[i]->name)) return nullptr;
  return schema;
}

}  // namespace engine
