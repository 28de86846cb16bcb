// The sproto schema language: a hand-written parser that reproduces the spacing rules of the
// reference grammar, then resolves type references scope by scope and checks maps and indexes.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "engine/sproto/SpError.h"
#include "engine/sproto/SpSchemaBuilder.h"

namespace engine {

namespace {

// With this limit the longest skip record the encoder can write is 2 * 32766 - 1 = 65531, which
// fits 16 bits, and the positions kept in byTag fit int16_t.
constexpr int kMaxFieldTag = 32766;
constexpr int kMaxDecimal = 9;  // 10^N must fit the 32-bit multiplier other implementations use

// What followed the type name: nothing, "()" for a map, "(name)" for a key field, or "(2)" for a
// number of decimals.
enum class Paren { None, Empty, Word, Digits };

// A field as written. The type name stays text until Parse resolves it, since the type may be
// defined further down.
struct RawField {
  std::string name;
  int tag = 0;
  bool array = false;
  std::string typeName;
  Paren paren = Paren::None;
  std::string parenText;
  int line = 0;
};

struct RawType {
  std::string fullName;
  std::vector<RawField> fields;
  int line = 0;
};

// The request or response part of a protocol; given also serves to detect a second one.
struct RawSlot {
  bool given = false;
  bool nil = false;
  std::string typeName;  // full name (inline structs: "<proto>.request")
  bool inlineStruct = false;
  int line = 0;
};

struct RawProtocol {
  std::string name;
  int tag = 0;
  RawSlot request, response;
  int line = 0;
};

bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parse asks this before resolving a name, so a user type with one of these names is not reached
// by its bare name.
bool IsBuiltin(const std::string& name) {
  return name == "integer" || name == "boolean" || name == "string" || name == "binary" || name == "double";
}

// Recursive descent over the text with a single cursor, m_p, and a line counter for messages. The
// results collect in types and protocols, and the first error throws.
class Parser {
 public:
  // The text is only viewed and must outlive Run; the parsed names are copies.
  Parser(std::string_view text, std::string_view file) : m_s(text), m_file(file) {}

  void Run() {
    SkipWs();
    while (m_p < m_s.size()) {
      if (m_s[m_p] == '.')
        TypeDef("");
      else if (IsWordStart(m_s[m_p]))
        Protocol();
      else
        Syntax();
      // Definitions need whitespace or a comment between them, so ".A{}.B{}" is a syntax error;
      // only the end of the text needs none.
      bool spaced = SkipWs();
      if (m_p < m_s.size() && !spaced) Syntax();
    }
  }

  std::vector<RawType> types;
  std::vector<RawProtocol> protocols;
  const std::string& File() const { return m_file; }

  // Public so that Parse can report errors found after parsing with the same file name.
  [[noreturn]] void Fail(const std::string& message, int line) const { throw SpSchemaError(message, m_file, line); }

 private:
  [[noreturn]] void Syntax() const { Fail("syntax error", m_line); }

  // Whitespace and comments; true when anything was skipped.
  bool SkipWs() {
    // A comment is skipped up to its newline but not past it, so the newline branch still counts
    // the line.
    size_t start = m_p;
    while (m_p < m_s.size()) {
      char c = m_s[m_p];
      if (c == ' ' || c == '\t') {
        ++m_p;
      } else if (c == '\n') {
        ++m_p;
        ++m_line;
      } else if (c == '\r' && m_p + 1 < m_s.size() && m_s[m_p + 1] == '\n') {
        // CR LF counts as one line end. A lone CR outside a comment is not whitespace and ends the
        // loop.
        m_p += 2;
        ++m_line;
      } else if (c == '#') {
        while (m_p < m_s.size() && m_s[m_p] != '\n') ++m_p;
      } else {
        break;
      }
    }
    return m_p != start;
  }

  // Skips no whitespace itself; callers do so wherever the grammar allows it.
  void Expect(char c) {
    if (m_p >= m_s.size() || m_s[m_p] != c) Syntax();
    ++m_p;
  }

  bool Peek(char c) const { return m_p < m_s.size() && m_s[m_p] == c; }

  std::string Word() {
    if (m_p >= m_s.size() || !IsWordStart(m_s[m_p])) Syntax();
    size_t start = m_p;
    while (m_p < m_s.size() && IsWordChar(m_s[m_p])) ++m_p;
    return std::string(m_s.substr(start, m_p - start));
  }

  std::string Digits() {
    if (m_p >= m_s.size() || !IsDigit(m_s[m_p])) Syntax();
    size_t start = m_p;
    while (m_p < m_s.size() && IsDigit(m_s[m_p])) ++m_p;
    return std::string(m_s.substr(start, m_p - start));
  }

  // Decimal text to a number, saturating far above every limit we check.
  static int64_t Number(const std::string& digits) {
    int64_t v = 0;
    for (char c : digits) {
      v = v * 10 + (c - '0');
      // Clamping at 2^40 on each step keeps v * 10 + 9 far inside int64_t, however many digits
      // follow.
      if (v > (int64_t(1) << 40)) return int64_t(1) << 40;
    }
    return v;
  }

  // No space is accepted around the dots: "A. B" fails because Word must start right after the
  // dot.
  std::string TypeRef() {
    std::string name = Word();
    while (Peek('.')) {
      ++m_p;
      name += '.';
      name += Word();
    }
    return name;
  }

  // ".Name { ... }" with the scope prefix of the enclosing type.
  void TypeDef(const std::string& prefix) {
    int line = m_line;
    Expect('.');
    std::string name = Word();
    SkipWs();
    std::string full = prefix.empty() ? name : prefix + "." + name;
    Body(full, line);
  }

  // "{ field | typedef ... }" for the type `full`.
  void Body(const std::string& full, int line) {
    Expect('{');
    // An index, not a reference, because a nested TypeDef pushes to the same vector and may
    // reallocate it. For the same reason t is looked up again for each field.
    size_t index = types.size();
    types.push_back(RawType{full, {}, line});
    SkipWs();
    while (!Peek('}')) {
      // Peek is false at the end of the text, so a missing closing brace is caught here.
      if (m_p >= m_s.size()) Syntax();
      if (Peek('.')) {
        TypeDef(full);
      } else {
        RawField f = Field();
        RawType& t = types[index];
        // Names and tags must both be unique within a type, but tags may come in any order; Parse
        // sorts them later.
        for (const auto& other : t.fields) {
          if (other.name == f.name) Fail("redefine " + f.name + " in type " + full, f.line);
          if (other.tag == f.tag) Fail("redefine tag " + std::to_string(f.tag) + " in type " + full, f.line);
        }
        t.fields.push_back(std::move(f));
      }
      bool spaced = SkipWs();
      if (!Peek('}') && !spaced) Syntax();
    }
    ++m_p;
  }

  // For "items 3 : *Item(id)" this yields name items, tag 3, array set, typeName Item and
  // Paren::Word with parenText "id". Spaces are optional around the colon but not accepted after
  // '*' or before '('.
  RawField Field() {
    RawField f;
    f.line = m_line;
    f.name = Word();
    // The space is required because digits are word characters: "a1" would be read as one name.
    if (!SkipWs()) Syntax();
    int64_t tag = Number(Digits());
    if (tag > kMaxFieldTag)
      Fail("tag " + std::to_string(tag) + " of " + f.name + " is too large (at most " + std::to_string(kMaxFieldTag) + ")",
           f.line);
    f.tag = int(tag);
    SkipWs();
    Expect(':');
    SkipWs();
    if (Peek('*')) {
      ++m_p;
      f.array = true;
    }
    f.typeName = TypeRef();
    if (Peek('(')) {
      ++m_p;
      SkipWs();
      if (Peek(')')) {
        f.paren = Paren::Empty;
      } else if (m_p < m_s.size() && IsDigit(m_s[m_p])) {
        f.paren = Paren::Digits;
        f.parenText = Digits();
      } else {
        f.paren = Paren::Word;
        f.parenText = Word();
      }
      SkipWs();
      Expect(')');
    }
    return f;
  }

  void Protocol() {
    RawProtocol p;
    p.line = m_line;
    p.name = Word();
    if (!SkipWs()) Syntax();
    int64_t tag = Number(Digits());
    // Number returns 64 bits, so the comparison happens before the value is narrowed to int.
    if (tag > 0x7fffffff) Fail("protocol tag " + std::to_string(tag) + " of " + p.name + " is too large", p.line);
    p.tag = int(tag);
    SkipWs();
    Expect('{');
    SkipWs();
    while (!Peek('}')) {
      if (m_p >= m_s.size()) Syntax();
      int line = m_line;
      std::string kind = Word();
      if (kind != "request" && kind != "response") Syntax();
      if (!SkipWs()) Syntax();
      // Request and response may come in either order, each at most once, and both may be absent.
      RawSlot& slot = kind == "request" ? p.request : p.response;
      if (slot.given) Fail("redefine " + kind + " in protocol " + p.name, line);
      slot.given = true;
      slot.line = line;
      if (Peek('{')) {
        slot.inlineStruct = true;
        // An inline body is stored among the ordinary types under a dotted name such as
        // "login.request". It therefore clashes with a type "request" nested in a type "login",
        // which Parse reports as redefined.
        slot.typeName = p.name + "." + kind;
        Body(slot.typeName, line);
      } else {
        slot.typeName = TypeRef();
        // "nil" is no type reference: Parse turns it into the confirm flag for a response and
        // treats it as absent for a request.
        slot.nil = slot.typeName == "nil";
      }
      bool spaced = SkipWs();
      if (!Peek('}') && !spaced) Syntax();
    }
    ++m_p;
    protocols.push_back(std::move(p));
  }

  std::string_view m_s;
  std::string m_file;
  size_t m_p = 0;
  int m_line = 1;
};

// Inside "A.B", "X" is tried as "A.B.X", "A.X", then "X".
const RawType* Resolve(const std::map<std::string, const RawType*>& byName, const std::string& scope,
                       const std::string& ref) {
  // The search starts with the type's own nested types and drops one scope per turn. A dotted
  // reference works the same way: "C.D" inside "A" is tried as "A.C.D", then "C.D". The empty
  // prefix is the last try.
  std::string prefix = scope;
  for (;;) {
    std::string candidate = prefix.empty() ? ref : prefix + "." + ref;
    auto it = byName.find(candidate);
    if (it != byName.end()) return it->second;
    if (prefix.empty()) return nullptr;
    size_t dot = prefix.rfind('.');
    prefix = dot == std::string::npos ? std::string() : prefix.substr(0, dot);
  }
}

}  // namespace

// Fills byTag so that byTag[tag] is the position in fields, or -1 for an unused tag. Needs fields
// sorted, since the last one supplies the highest tag.
void SpSchemaBuilder::IndexFields(SpType& type) {
  type.byTag.clear();
  if (type.fields.empty()) return;
  int maxTag = type.fields.back().tag;
  // Bounds the table by the field count: with 3 fields the limit is 4 * 3 + 64 = 76, so a highest
  // tag of 77 leaves byTag empty.
  if (maxTag > 4 * int(type.fields.size()) + 64) return;  // sparse: binary search instead
  type.byTag.assign(size_t(maxTag) + 1, int16_t(-1));
  for (size_t i = 0; i < type.fields.size(); ++i) type.byTag[size_t(type.fields[i].tag)] = int16_t(i);
}

// Works in stages: parse the text, reject duplicates, create the types, fill in their fields, then
// link the protocols. A failure at any stage throws before a schema is returned.
std::shared_ptr<SpSchema> SpSchema::Parse(std::string_view text, std::string_view file) {
  Parser parser(text, file);
  // Must finish before byName is built, which points into parser.types; a later push there could
  // leave those pointers dangling.
  parser.Run();

  // Names: types and protocols live in separate namespaces.
  std::map<std::string, const RawType*> byName;
  for (const auto& t : parser.types)
    if (!byName.emplace(t.fullName, &t).second) parser.Fail("redefined " + t.fullName, t.line);
  {
    // Protocols must be unique by name and also by tag.
    std::map<std::string, int> protoNames;
    std::map<int, std::string> protoTags;
    for (const auto& p : parser.protocols) {
      if (!protoNames.emplace(p.name, p.tag).second) parser.Fail("redefined " + p.name, p.line);
      if (!protoTags.emplace(p.tag, p.name).second)
        parser.Fail("redefined protocol tag " + std::to_string(p.tag) + " at " + p.name, p.line);
    }
  }

  auto schema = std::make_shared<SpSchema>();
  auto& types = SpSchemaBuilder::Types(*schema);
  std::map<std::string, SpType*> built;  // sorted by name = the index order
  // Creates the types empty before any field is filled in, so a field can point to a type later in
  // the order or to its own type. Each type is allocated separately, so its address holds while
  // the list grows.
  for (const auto& [name, raw] : byName) {
    auto t = std::make_unique<SpType>();
    t->name = name;
    t->index = int(types.size());
    built[name] = t.get();
    types.push_back(std::move(t));
  }

  for (const auto& [name, raw] : byName) {
    SpType& type = *built[name];
    for (const RawField& rf : raw->fields) {
      SpField f;
      f.name = rf.name;
      f.tag = rf.tag;
      f.array = rf.array;
      const std::string& tn = rf.typeName;
      if (IsBuiltin(tn)) {
        if (tn == "integer") f.type = SpFieldType::Integer;
        if (tn == "boolean") f.type = SpFieldType::Boolean;
        if (tn == "double") f.type = SpFieldType::Double;
        if (tn == "string" || tn == "binary") f.type = SpFieldType::String;
        f.binary = tn == "binary";
        if (rf.paren == Paren::Digits) {
          if (f.type != SpFieldType::Integer)
            parser.Fail("Invalid decimal " + rf.parenText + " on " + tn + " field " + f.name + " in type " + name, rf.line);
          int64_t n = 0;
          // The clamp at 1000 stops long digit strings from overflowing and still leaves them
          // above kMaxDecimal.
          for (char c : rf.parenText) n = std::min<int64_t>(n * 10 + (c - '0'), 1000);
          if (n > kMaxDecimal)
            parser.Fail("Invalid decimal " + rf.parenText + " on field " + f.name + " in type " + name + " (at most " +
                            std::to_string(kMaxDecimal) + ")",
                        rf.line);
          f.decimal = int(n);
          // "integer(2)" gives multiplier 100 and "integer(0)" gives 1. Rounding guards against a
          // pow result slightly below the whole number.
          f.multiplier = int64_t(std::llround(std::pow(10.0, double(n))));
        } else if (rf.array && rf.paren != Paren::None) {
          // A key on an array of built-ins has no element fields to index by.
          parser.Fail("Invalid map index :" + rf.parenText, rf.line);
        }
      } else {
        const RawType* target = Resolve(byName, name, tn);
        if (!target) parser.Fail("Undefined type " + tn + " in type " + name, rf.line);
        f.type = SpFieldType::Struct;
        // Finds an entry for any resolved target, because built has the same names as byName.
        f.st = built[target->fullName];
        if (rf.paren == Paren::Digits)
          parser.Fail("Invalid decimal " + rf.parenText + " on struct field " + f.name + " in type " + name, rf.line);
        // Without '*' a key or map marker means nothing; the reference accepts and ignores it.
        if (rf.array && rf.paren == Paren::Empty) {
          if (target->fields.size() != 2)
            parser.Fail("Invalid map definition: " + f.name + ", must only have two fields", rf.line);
          // The field with the lower tag is the key, whichever was written first: with "value 1"
          // before "key 0", key is chosen. The raw fields are not sorted, so both tags are
          // compared.
          const RawField* keyField =
              target->fields[0].tag < target->fields[1].tag ? &target->fields[0] : &target->fields[1];
          if (!IsBuiltin(keyField->typeName) || keyField->array)
            parser.Fail("Invalid map index :" + keyField->name, rf.line);
          f.map = true;
          f.key = keyField->tag;
        } else if (rf.array && rf.paren == Paren::Word) {
          // Here the key is chosen by name and the element type may have any number of fields; it
          // must still be a built-in and not an array.
          const RawField* keyField = nullptr;
          for (const auto& tf : target->fields)
            if (tf.name == rf.parenText) keyField = &tf;
          if (!keyField || !IsBuiltin(keyField->typeName) || keyField->array)
            parser.Fail("Invalid map index :" + rf.parenText, rf.line);
          f.key = keyField->tag;
        }
      }
      type.fields.push_back(std::move(f));
    }
    // Encoder::Struct computes its tag gaps from this order, and IndexFields and FieldByTagSparse
    // depend on it too, so the sort comes first.
    std::sort(type.fields.begin(), type.fields.end(), [](const SpField& a, const SpField& b) { return a.tag < b.tag; });
    SpSchemaBuilder::IndexFields(type);
  }

  auto& protocols = SpSchemaBuilder::Protocols(*schema);
  for (const RawProtocol& rp : parser.protocols) {
    SpProtocol p;
    p.name = rp.name;
    p.tag = rp.tag;
    for (int which = 0; which < 2; ++which) {
      const RawSlot& slot = which == 0 ? rp.request : rp.response;
      if (!slot.given || slot.nil) {
        // Only an explicit "response nil" sets confirm; a response left out does not.
        if (which == 1 && slot.nil) p.confirm = true;
        continue;
      }
      // Unlike field types, there is no scope search here. Inline structs are found too, since
      // their dotted name is the full name.
      auto it = built.find(slot.typeName);  // named request/response types need the exact full name
      if (it == built.end())
        parser.Fail(std::string("Undefined ") + (which == 0 ? "request" : "response") + " type " + slot.typeName +
                        " in protocol " + rp.name,
                    slot.line);
      (which == 0 ? p.request : p.response) = it->second;
    }
    protocols.push_back(std::move(p));
  }
  // Tags were checked to be unique, so the order is fully determined and independent of the order
  // in the text.
  std::sort(protocols.begin(), protocols.end(), [](const SpProtocol& a, const SpProtocol& b) { return a.tag < b.tag; });
  return schema;
}

}  // namespace engine
