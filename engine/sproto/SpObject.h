#pragma once
// A decoded (or to-be-encoded) sproto value: nil, boolean, integer, double, string/binary, table
// (named members) or array.  Value semantics: copying an object copies the whole tree, which is
// what the resend cache needs for its deep copies.
//
// Map (`*T()`) and main-index (`*T(key)`) fields keep their wire shape here: an array of element
// tables.  A script binding that wants the keyed view builds it from the field's key tag.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

struct SpMember;

class SpObject {
 public:
  enum class Kind : uint8_t { Nil, Boolean, Integer, Double, String, Table, Array };
  using Array = std::vector<SpObject>;
  using Table = std::vector<SpMember>;

  SpObject() = default;
  SpObject(bool b) : m_v(b) {}
  SpObject(int i) : m_v(int64_t(i)) {}
  SpObject(int64_t i) : m_v(i) {}
  SpObject(double d) : m_v(d) {}
  SpObject(const char* s) : m_v(std::string(s)) {}
  SpObject(std::string s) : m_v(std::move(s)) {}
  SpObject(std::string_view s) : m_v(std::string(s)) {}

  static SpObject NewTable();
  static SpObject NewArray();

  Kind GetKind() const { return Kind(m_v.index()); }
  bool IsNil() const { return m_v.index() == 0; }
  bool IsBoolean() const { return GetKind() == Kind::Boolean; }
  bool IsInteger() const { return GetKind() == Kind::Integer; }
  bool IsDouble() const { return GetKind() == Kind::Double; }
  bool IsString() const { return GetKind() == Kind::String; }
  bool IsTable() const { return GetKind() == Kind::Table; }
  bool IsArray() const { return GetKind() == Kind::Array; }

  // Readers convert between numbers and return false / 0 / "" for other kinds.
  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsDouble() const;
  const std::string& AsString() const;

  // Table access.  operator[] turns a nil object into a table and adds missing members.
  SpObject& operator[](std::string_view key);
  const SpObject* Find(std::string_view key) const;
  SpObject* Find(std::string_view key);
  // Find for the encoder: tries `hint` first (members built in field order hit at once) and
  // leaves it at the position after the match.
  const SpObject* Find(std::string_view key, size_t& hint) const;
  bool Remove(std::string_view key);
  const Table& Members() const;
  Table& Members();

  // Array access.  Push turns a nil object into an array.
  SpObject& Push(SpObject value);
  const Array& Elements() const;
  Array& Elements();
  // Elements of an array, members of a table, 0 otherwise.
  size_t Size() const;

  // One line per node, indented by a tab per level (see SpDump for a possibly missing object).
  std::string Dump() const;

  bool operator==(const SpObject& other) const;

 private:
  void DumpTo(std::string& out, int depth) const;
  std::variant<std::monostate, bool, int64_t, double, std::string, Table, Array> m_v;
};

struct SpMember {
  std::string key;
  SpObject value;
  bool operator==(const SpMember& o) const { return key == o.key && value == o.value; }
};

// The dump of an argument that may be missing: "SpObject obj == null" then.
std::string SpDump(const SpObject* obj);

}  // namespace engine
