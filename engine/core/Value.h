#pragma once
// A dynamically typed value: event arguments, reflected fields read by name, script values.
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

struct Value;
using ValueList = std::vector<Value>;

struct Value {
  using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, glm::vec2, glm::vec3,
                               glm::vec4, glm::quat, Ref<Object>, std::shared_ptr<ValueList>>;
  Storage v;

  Value() = default;
  Value(bool b) : v(b) {}
  Value(int i) : v(int64_t(i)) {}
  Value(int64_t i) : v(i) {}
  Value(float f) : v(double(f)) {}
  Value(double d) : v(d) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(glm::vec2 x) : v(x) {}
  Value(glm::vec3 x) : v(x) {}
  Value(glm::vec4 x) : v(x) {}
  Value(glm::quat x) : v(x) {}
  Value(Object* o) : v(Ref<Object>(o)) {}
  Value(Ref<Object> o) : v(std::move(o)) {}
  Value(ValueList list) : v(std::make_shared<ValueList>(std::move(list))) {}

  bool IsNil() const { return std::holds_alternative<std::monostate>(v); }
  template <class T>
  bool Is() const { return std::holds_alternative<T>(v); }
  bool AsBool() const;
  int64_t AsInt() const;      // numbers convert; others 0
  double AsNumber() const;    // numbers convert; others 0
  std::string AsString() const;  // strings as they are; numbers and bools as text
  Object* AsObject() const;
  const ValueList* AsList() const;
};

}  // namespace engine
