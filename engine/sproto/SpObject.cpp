/*
 * Implements the parts of the tagged-union value that own memory or walk the tree: creating and
 * destroying the string, table or array in the union, member and element access, comparison and
 * the text dump. m_kind says which union member is alive, so code that creates or destroys one
 * must update m_kind along with it. Accessors that may write, such as operator[] and Push, turn a
 * nil object into the container they need and throw std::logic_error on a wrong kind, while const
 * ones answer with null or a shared empty container.
 */
#include "engine/sproto/SpObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace engine {

namespace {
// Let the const accessors return a reference for a wrong kind without changing the object.
const std::string kEmptyString;
const SpObject::Table kEmptyTable;
const SpObject::Array kEmptyArray;
}  // namespace

// A union does not destroy its members, so the live one is destroyed by hand. Reset calls this
// only for String and the kinds after it.
void SpObject::ReleaseStorage() {
  switch (m_kind) {
    case Kind::String: m_s.~basic_string(); break;
    case Kind::Table: m_t.~vector(); break;
    case Kind::Array: m_a.~vector(); break;
    default: break;
  }
  m_kind = Kind::Nil;
  m_i = 0;
}

// Expects an object that owns no storage, since nothing is released here. m_kind changes last, so
// a copy that throws leaves it at Nil. Tables and arrays copy their children recursively.
void SpObject::CopyFrom(const SpObject& o) {
  switch (o.m_kind) {
    case Kind::String: new (&m_s) std::string(o.m_s); break;
    case Kind::Table: new (&m_t) Table(o.m_t); break;
    case Kind::Array: new (&m_a) Array(o.m_a); break;
    default: m_i = o.m_i; break;  // the widest scalar carries every scalar's bits
  }
  m_kind = o.m_kind;
}

void SpObject::MoveStorage(SpObject&& o) noexcept {
  switch (o.m_kind) {
    case Kind::String: new (&m_s) std::string(std::move(o.m_s)); break;
    case Kind::Table: new (&m_t) Table(std::move(o.m_t)); break;
    case Kind::Array: new (&m_a) Array(std::move(o.m_a)); break;
    default: m_i = o.m_i; break;
  }
  m_kind = o.m_kind;
  // A moved-from string or vector is still a live object, so Reset destroys it and leaves the
  // source nil.
  o.Reset();
}

// Drops the old content first, so references into it end here.
SpObject::Table& SpObject::MakeTable() {
  Reset();
  new (&m_t) Table();
  m_kind = Kind::Table;
  return m_t;
}

SpObject::Array& SpObject::MakeArray() {
  Reset();
  new (&m_a) Array();
  m_kind = Kind::Array;
  return m_a;
}

SpObject SpObject::NewTable() {
  SpObject o;
  o.MakeTable();
  return o;
}

SpObject SpObject::NewArray() {
  SpObject o;
  o.MakeArray();
  return o;
}

const std::string& SpObject::EmptyString() { return kEmptyString; }

// Searches linearly and appends a nil member if the key is missing. The append may reallocate the
// table, so a reference from an earlier call should not be kept across it.
SpObject& SpObject::operator[](std::string_view key) {
  if (IsNil()) MakeTable();
  if (m_kind != Kind::Table) throw std::logic_error("SpObject: member access on a non-table");
  for (auto& m : m_t)
    if (m.key == key) return m.value;
  m_t.emplace_back(std::string(key), SpObject());
  return m_t.back().value;
}

const SpObject* SpObject::Find(std::string_view key) const {
  if (m_kind != Kind::Table) return nullptr;
  for (auto& m : m_t)
    if (m.key == key) return &m.value;
  return nullptr;
}

SpObject* SpObject::Find(std::string_view key) {
  return const_cast<SpObject*>(static_cast<const SpObject*>(this)->Find(key));
}

bool SpObject::Remove(std::string_view key) {
  if (m_kind != Kind::Table) return false;
  for (auto it = m_t.begin(); it != m_t.end(); ++it)
    if (it->key == key) {
      m_t.erase(it);
      return true;
    }
  return false;
}

const SpObject::Table& SpObject::Members() const { return m_kind == Kind::Table ? m_t : kEmptyTable; }

SpObject::Table& SpObject::Members() {
  if (IsNil()) MakeTable();
  if (m_kind != Kind::Table) throw std::logic_error("SpObject: members of a non-table");
  return m_t;
}

// Taking the value by copy means an element of this same array can be pushed even if the vector
// reallocates.
SpObject& SpObject::Push(SpObject value) {
  if (IsNil()) MakeArray();
  if (m_kind != Kind::Array) throw std::logic_error("SpObject: push on a non-array");
  m_a.push_back(std::move(value));
  return m_a.back();
}

const SpObject::Array& SpObject::Elements() const { return m_kind == Kind::Array ? m_a : kEmptyArray; }

SpObject::Array& SpObject::Elements() {
  if (IsNil()) MakeArray();
  if (m_kind != Kind::Array) throw std::logic_error("SpObject: elements of a non-array");
  return m_a;
}

size_t SpObject::Size() const {
  if (m_kind == Kind::Array) return m_a.size();
  if (m_kind == Kind::Table) return m_t.size();
  return 0;
}

// Kinds must match, so Integer 1 differs from Double 1.0, and tables are equal only with their
// members in the same order.
bool SpObject::operator==(const SpObject& o) const {
  if (m_kind != o.m_kind) return false;
  switch (m_kind) {
    case Kind::Nil: return true;
    case Kind::Boolean: return m_b == o.m_b;
    case Kind::Integer: return m_i == o.m_i;
    case Kind::Double: return m_d == o.m_d;
    case Kind::String: return m_s == o.m_s;
    case Kind::Table: return m_t == o.m_t;
    case Kind::Array: return m_a == o.m_a;
  }
  return false;
}

namespace {
void Indent(std::string& out, int depth) { out.append(size_t(depth), '\t'); }

// Tries rising precision until the text reads back equal: 0.25 fails as "0.2" and succeeds as
// "0.25", while 100.0 already passes as "1e+02". NaN never compares equal and takes the 17-digit
// text.
std::string NumberText(double d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  // Prefer the shortest text that reads back the same.
  for (int prec = 1; prec <= 17; ++prec) {
    char shortBuf[32];
    std::snprintf(shortBuf, sizeof shortBuf, "%.*g", prec, d);
    if (std::strtod(shortBuf, nullptr) == d) return shortBuf;
  }
  return buf;
}
}  // namespace

// A key and its value sit at the same indent, one level below their table.
void SpObject::DumpTo(std::string& out, int depth) const {
  Indent(out, depth);
  switch (GetKind()) {
    case Kind::Nil: out += "<null>\n"; break;
    case Kind::Boolean: out += AsBoolean() ? "True\n" : "False\n"; break;
    case Kind::Integer: out += std::to_string(AsInteger()) + "\n"; break;
    case Kind::Double: out += NumberText(AsDouble()) + "\n"; break;
    case Kind::String: out += AsString() + "\n"; break;
    case Kind::Table:
      out += "<table>\n";
      for (const auto& m : Members()) {
        Indent(out, depth + 1);
        out += "<key : " + m.key + ">\n";
        m.value.DumpTo(out, depth + 1);
      }
      break;
    case Kind::Array:
      out += "<array>\n";
      for (const auto& e : Elements()) e.DumpTo(out, depth + 1);
      break;
  }
}

std::string SpObject::Dump() const {
  std::string out;
  DumpTo(out, 0);
  return out;
}

std::string SpDump(const SpObject* obj) { return obj ? obj->Dump() : "SpObject obj == null"; }

}  // namespace engine
