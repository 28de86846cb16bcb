#pragma once
// A decoded (or to-be-encoded) sproto value: nil, boolean, integer, double, string/binary, table
// (named members) or array.  Value semantics: copying an object copies the whole tree, which is
// what the resend cache needs for its deep copies.
//
// Map (`*T()`) and main-index (`*T(key)`) fields keep their wire shape here: an array of element
// tables.  A script binding that wants the keyed view builds it from the field's key tag.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <new>
#include <vector>

namespace engine {

struct SpMember;

class SpObject {
 public:
  enum class Kind : uint8_t { Nil, Boolean, Integer, Double, String, Table, Array };
  using Array = std::vector<SpObject>;
  using Table = std::vector<SpMember>;

  SpObject() : m_kind(Kind::Nil), m_i(0) {}
  SpObject(bool b) : m_kind(Kind::Boolean), m_b(b) {}
  SpObject(int i) : m_kind(Kind::Integer), m_i(i) {}
  SpObject(int64_t i) : m_kind(Kind::Integer), m_i(i) {}
  SpObject(double d) : m_kind(Kind::Double), m_d(d) {}
  SpObject(const char* s) : m_kind(Kind::String) { new (&m_s) std::string(s); }
  SpObject(std::string s) : m_kind(Kind::String) { new (&m_s) std::string(std::move(s)); }
  SpObject(std::string_view s) : m_kind(Kind::String) { new (&m_s) std::string(s); }
  SpObject(const char* data, size_t size) : m_kind(Kind::String) { new (&m_s) std::string(data, size); }
  SpObject(const SpObject& o) : m_kind(Kind::Nil), m_i(0) { CopyFrom(o); }
  SpObject(SpObject&& o) noexcept : m_kind(Kind::Nil), m_i(0) { MoveFrom(std::move(o)); }
  SpObject& operator=(const SpObject& o) {
    if (this != &o) {
      SpObject copy(o);
      Reset();
      MoveFrom(std::move(copy));
    }
    return *this;
  }
  SpObject& operator=(SpObject&& o) noexcept {
    if (this != &o) {
      Reset();
      MoveFrom(std::move(o));
    }
    return *this;
  }
  ~SpObject() { Reset(); }

  static SpObject NewTable();
  static SpObject NewArray();

  Kind GetKind() const { return m_kind; }
  bool IsNil() const { return m_kind == Kind::Nil; }
  bool IsBoolean() const { return GetKind() == Kind::Boolean; }
  bool IsInteger() const { return GetKind() == Kind::Integer; }
  bool IsDouble() const { return GetKind() == Kind::Double; }
  bool IsString() const { return GetKind() == Kind::String; }
  bool IsTable() const { return GetKind() == Kind::Table; }
  bool IsArray() const { return GetKind() == Kind::Array; }

  // Readers convert between numbers and return false / 0 / "" for other kinds.
  bool AsBoolean() const { return m_kind == Kind::Boolean && m_b; }
  int64_t AsInteger() const {
    switch (m_kind) {
      case Kind::Integer: return m_i;
      case Kind::Double: return int64_t(m_d);
      case Kind::Boolean: return m_b ? 1 : 0;
      default: return 0;
    }
  }
  double AsDouble() const {
    switch (m_kind) {
      case Kind::Double: return m_d;
      case Kind::Integer: return double(m_i);
      default: return 0.0;
    }
  }
  const std::string& AsString() const { return m_kind == Kind::String ? m_s : EmptyString(); }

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

  // Replace the object by an empty table / array and return its storage (decoders fill it).
  Table& MakeTable();
  Array& MakeArray();
  // Back to nil, releasing what the object held.
  void Reset() {
    if (m_kind >= Kind::String) ReleaseStorage();
    m_kind = Kind::Nil;
  }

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
  static const std::string& EmptyString();
  void DumpTo(std::string& out, int depth) const;
  void CopyFrom(const SpObject& o);
  void MoveFrom(SpObject&& o) noexcept {
    if (o.m_kind < Kind::String) {
      m_i = o.m_i;  // the widest scalar carries every scalar's bits
      m_kind = o.m_kind;
      o.m_kind = Kind::Nil;
      return;
    }
    MoveStorage(std::move(o));
  }
  void ReleaseStorage();
  void MoveStorage(SpObject&& o) noexcept;

  // A hand-made tagged union: destroying and moving scalars costs nothing this way.
  Kind m_kind;
  union {
    bool m_b;
    int64_t m_i;
    double m_d;
    std::string m_s;
    Table m_t;
    Array m_a;
  };
};

struct SpMember {
  SpMember() = default;
  SpMember(std::string k, SpObject v) : key(std::move(k)), value(std::move(v)) {}
  SpMember(const std::string& k) : key(k) {}
  // The value built in place from `args`.
  template <class... A>
  SpMember(const std::string& k, std::in_place_t, A&&... args) : key(k), value(std::forward<A>(args)...) {}
  std::string key;
  SpObject value;
  bool operator==(const SpMember& o) const { return key == o.key && value == o.value; }
};

// Equal keys; field names are short, so this beats a call to memcmp.
inline bool SpSameKey(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

inline const SpObject* SpObject::Find(std::string_view key, size_t& hint) const {
  if (m_kind != Kind::Table) return nullptr;
  const size_t n = m_t.size();
  for (size_t k = 0, i = hint; k < n; ++k, ++i) {
    if (i >= n) i = 0;
    const SpMember& m = m_t[i];
    if (SpSameKey(m.key, key)) {
      hint = i + 1;
      return &m.value;
    }
  }
  return nullptr;
}

// The dump of an argument that may be missing: "SpObject obj == null" then.
std::string SpDump(const SpObject* obj);

}  // namespace engine
