#pragma once
// Reading backend replies field by field: numbers into ints, strings into strings.  A field of
// another JSON type throws ReplyError naming the field, so the reader stops right there.
#include <stdexcept>
#include <string>

#include "engine/core/Json.h"

struct ReplyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace reply {

// The whole reply as JSON; throws ReplyError when it is not JSON.
nlohmann::json Parse(const std::string& text);
// obj[name] as an int / string / object; throws when missing or of another type.
int Int(const nlohmann::json& obj, const char* name);
std::string Str(const nlohmann::json& obj, const char* name);
const nlohmann::json& Field(const nlohmann::json& obj, const char* name);
// The text of a value of any type ("id" may be a number or a string).
std::string Text(const nlohmann::json& v);

// Record filling: a missing (or null) field keeps `out`; another type throws.
void Read(const nlohmann::json& obj, const char* name, int& out);
void Read(const nlohmann::json& obj, const char* name, std::string& out);

}  // namespace reply
