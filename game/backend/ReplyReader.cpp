/*
 * Converts parsed JSON into plain ints and strings, turning each mismatch it detects into a
 * ReplyError that callers can catch as one type. Field, Int and Str insist that the field exists,
 * while the two Read overloads let a missing or null one pass. Both ways share AsInt, so a number
 * is judged by the same rules in either.
 */
#include "game/backend/ReplyReader.h"

#include <cmath>
#include <limits>

namespace reply {

nlohmann::json Parse(const std::string& text) {
  // The false turns off the library's own parse exceptions; bad text comes back as a discarded
  // value instead.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) throw ReplyError("the reply is not JSON");
  return j;
}

const nlohmann::json& Field(const nlohmann::json& obj, const char* name) {
  if (!obj.is_object()) throw ReplyError(std::string("no object holding \"") + name + "\"");
  auto it = obj.find(name);
  if (it == obj.end()) throw ReplyError(std::string("missing field \"") + name + "\"");
  return *it;
}

namespace {
int AsInt(const nlohmann::json& v, const char* name) {
  if (v.is_number_integer()) {
    // Read wide first, so 3000000000 is refused instead of being cut down to an int.
    auto n = v.get<long long>();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
      throw ReplyError(std::string("field \"") + name + "\" is out of range");
    return static_cast<int>(n);
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    // A whole-valued float passes: 5.0 gives 5, while 5.5 falls through to the throw.
    if (std::trunc(d) == d && std::abs(d) <= std::numeric_limits<int>::max()) return static_cast<int>(d);
  }
  throw ReplyError(std::string("field \"") + name + "\" is not an integer");
}
}  // namespace

int Int(const nlohmann::json& obj, const char* name) { return AsInt(Field(obj, name), name); }

std::string Str(const nlohmann::json& obj, const char* name) {
  const auto& v = Field(obj, name);
  if (!v.is_string()) throw ReplyError(std::string("field \"") + name + "\" is not a string");
  return v.get<std::string>();
}

// dump() would keep the quotes around a string, so strings are taken directly; 7 and "7" both give
// 7.
std::string Text(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

void Read(const nlohmann::json& obj, const char* name, int& out) {
  if (!obj.is_object()) throw ReplyError(std::string("no object holding \"") + name + "\"");
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return;
  // AsInt throws before the assignment, so a bad value leaves `out` untouched.
  out = AsInt(*it, name);
}

void Read(const nlohmann::json& obj, const char* name, std::string& out) {
  if (!obj.is_object()) throw ReplyError(std::string("no object holding \"") + name + "\"");
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return;
  if (!it->is_string()) throw ReplyError(std::string("field \"") + name + "\" is not a string");
  out = it->get<std::string>();
}

}  // namespace reply
