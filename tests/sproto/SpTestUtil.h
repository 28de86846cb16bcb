/*
 * Turns hex text into raw bytes and back, and builds SpObject trees from JSON text, so a codec
 * test can write its input and expected result as literals. Obj parses the text and passes the
 * tree to FromJson, which calls itself for the elements of arrays and objects. Norm runs Bytes and
 * then Hex, so two spellings of the same bytes compare equal.
 */
#pragma once
// Helpers for the codec tests: hex text <-> bytes and SpObject trees written as JSON.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "engine/sproto/SpObject.h"

namespace sptest {

inline std::string Bytes(std::string_view hex) {
  std::string out;
  // Holds the high digit while its partner is awaited, -1 between bytes. Separators leave it
  // alone, so "0 A" still gives 0x0a; a lone last digit gives no byte.
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(char(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

inline std::string Hex(std::string_view bytes) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that c >> 4 stays in 0..15 for bytes from 0x80 up; a negative char would index
  // before the table.
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// Canonical hex text for comparisons ("0A 0b" -> "0a 0b").
inline std::string Norm(std::string_view hex) { return Hex(Bytes(hex)); }

inline engine::SpObject FromJson(const nlohmann::json& j) {
  using engine::SpObject;
  switch (j.type()) {
    case nlohmann::json::value_t::null: return SpObject();
    case nlohmann::json::value_t::boolean: return SpObject(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return SpObject(j.get<int64_t>());
    case nlohmann::json::value_t::number_float: return SpObject(j.get<double>());
    case nlohmann::json::value_t::string: return SpObject(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      SpObject a = SpObject::NewArray();
      for (const auto& e : j) a.Push(FromJson(e));
      return a;
    }
    case nlohmann::json::value_t::object: {
      SpObject t = SpObject::NewTable();
      for (const auto& [k, v] : j.items()) t[k] = FromJson(v);
      return t;
    }
    default: return SpObject();
  }
}

inline engine::SpObject Obj(const char* json) { return FromJson(nlohmann::json::parse(json)); }

}  // namespace sptest
