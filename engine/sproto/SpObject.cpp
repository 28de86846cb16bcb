#include "engine/sproto/SpObject.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
const std::string kEmptyString;
const SpObject::Table kEmptyTable;
const SpObject::Array kEmptyArray;
}  // namespace

SpObject SpObject::NewTable() {
  SpObject o;
  o.m_v.emplace<Table>();
  return o;
}

SpObject SpObject::NewArray() {
  SpObject o;
  o.m_v.emplace<Array>();
  return o;
}

bool SpObject::AsBoolean() const {
  if (auto* b = std::get_if<bool>(&m_v)) return *b;
  return false;
}

int64_t SpObject::AsInteger() const {
  if (auto* i = std::get_if<int64_t>(&m_v)) return *i;
  if (auto* d = std::get_if<double>(&m_v)) return int64_t(*d);
  if (auto* b = std::get_if<bool>(&m_v)) return *b ? 1 : 0;
  return 0;
}

double SpObject::AsDouble() const {
  if (auto* d = std::get_if<double>(&m_v)) return *d;
  if (auto* i = std::get_if<int64_t>(&m_v)) return double(*i);
  return 0.0;
}

const std::string& SpObject::AsString() const {
  if (auto* s = std::get_if<std::string>(&m_v)) return *s;
  return kEmptyString;
}

SpObject& SpObject::operator[](std::string_view key) {
  if (IsNil()) m_v.emplace<Table>();
  auto& t = std::get<Table>(m_v);  // throws bad_variant_access on a non-table: a caller's bug
  for (auto& m : t)
    if (m.key == key) return m.value;
  t.push_back(SpMember{std::string(key), SpObject()});
  return t.back().value;
}

const SpObject* SpObject::Find(std::string_view key) const {
  auto* t = std::get_if<Table>(&m_v);
  if (!t) return nullptr;
  for (auto& m : *t)
    if (m.key == key) return &m.value;
  return nullptr;
}

SpObject* SpObject::Find(std::string_view key) {
  return const_cast<SpObject*>(static_cast<const SpObject*>(this)->Find(key));
}

const SpObject* SpObject::Find(std::string_view key, size_t& hint) const {
  auto* t = std::get_if<Table>(&m_v);
  if (!t) return nullptr;
  const size_t n = t->size();
  for (size_t k = 0; k < n; ++k) {
    size_t i = hint + k;
    if (i >= n) i -= n;
    const SpMember& m = (*t)[i];
    if (m.key.size() == key.size() && m.key == key) {
      hint = i + 1;
      return &m.value;
    }
  }
  return nullptr;
}

bool SpObject::Remove(std::string_view key) {
  auto* t = std::get_if<Table>(&m_v);
  if (!t) return false;
  for (auto it = t->begin(); it != t->end(); ++it)
    if (it->key == key) {
      t->erase(it);
      return true;
    }
  return false;
}

const SpObject::Table& SpObject::Members() const {
  auto* t = std::get_if<Table>(&m_v);
  return t ? *t : kEmptyTable;
}

SpObject::Table& SpObject::Members() {
  if (IsNil()) m_v.emplace<Table>();
  return std::get<Table>(m_v);
}

SpObject& SpObject::Push(SpObject value) {
  if (IsNil()) m_v.emplace<Array>();
  auto& a = std::get<Array>(m_v);
  a.push_back(std::move(value));
  return a.back();
}

const SpObject::Array& SpObject::Elements() const {
  auto* a = std::get_if<Array>(&m_v);
  return a ? *a : kEmptyArray;
}

SpObject::Array& SpObject::Elements() {
  if (IsNil()) m_v.emplace<Array>();
  return std::get<Array>(m_v);
}

size_t SpObject::Size() const {
  if (auto* a = std::get_if<Array>(&m_v)) return a->size();
  if (auto* t = std::get_if<Table>(&m_v)) return t->size();
  return 0;
}

bool SpObject::operator==(const SpObject& other) const { return m_v == other.m_v; }

namespace {
void Indent(std::string& out, int depth) { out.append(size_t(depth), '\t'); }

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
