/*
 * Reads a dynamically typed value as the type the caller needs, with a neutral result instead of
 * an error when the stored type has no conversion. Each reader probes the variant with get_if,
 * which gives a null pointer on a mismatch and never throws.
 */
#include "engine/core/Value.h"

#include <sstream>

namespace engine {

bool Value::AsBool() const {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* i = std::get_if<int64_t>(&v)) return *i != 0;
  if (auto* o = std::get_if<Ref<Object>>(&v)) return bool(*o);
  // What is left is true unless nil, so 0.0 and an empty string count as true.
  return !IsNil();
}

int64_t Value::AsInt() const {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  // Truncates toward zero: 2.9 gives 2, -2.9 gives -2.
  if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  return 0;
}

double Value::AsNumber() const {
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  return 0;
}

std::string Value::AsString() const {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    std::ostringstream os;
    // Default stream precision, six significant digits: 3.14159265 becomes "3.14159".
    os << *d;
    return os.str();
  }
  if (auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  return "";
}

Object* Value::AsObject() const {
  if (auto* o = std::get_if<Ref<Object>>(&v)) return o->Get();
  return nullptr;
}

const ValueList* Value::AsList() const {
  if (auto* l = std::get_if<std::shared_ptr<ValueList>>(&v)) return l->get();
  return nullptr;
}

}  // namespace engine
