#include "game/content/ObjectParser.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/shell/StringFormat.h"

namespace {

constexpr const char* kBadFormat = "Input string was not in a correct format.";

std::string Overflow(const char* typeName) {
  return std::string("Value was either too large or too small for ") + (typeName[0] == 'I' || typeName[0] == 'U' ? "an " : "a ") +
         typeName + ".";
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Decimal integer text with an optional sign and surrounding white space, range-checked
// against [lo, hi].  Out-of-range numbers are format errors too (they would otherwise wrap).
template <class T>
bool ParseInteger(std::string_view text, void* field, std::string& message, const char* typeName) {
  if (text.empty()) {
    *static_cast<T*>(field) = 0;
    return true;
  }
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) {
    message = kBadFormat;
    return false;
  }
  for (char c : s)
    if (c < '0' || c > '9') {
      message = kBadFormat;
      return false;
    }
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec == std::errc::result_out_of_range) {
    message = Overflow(typeName);
    return false;
  }
  if (ec != std::errc() || ptr != s.data() + s.size()) {
    message = kBadFormat;
    return false;
  }
  if constexpr (std::is_signed_v<T>) {
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<T>::max()) + 1 : std::uint64_t(std::numeric_limits<T>::max());
    if (magnitude > limit) {
      message = Overflow(typeName);
      return false;
    }
    *static_cast<T*>(field) = negative ? T(-std::int64_t(magnitude - 1) - 1) : T(magnitude);
  } else {
    if ((negative && magnitude != 0) || magnitude > std::uint64_t(std::numeric_limits<T>::max())) {
      message = Overflow(typeName);
      return false;
    }
    *static_cast<T*>(field) = T(magnitude);
  }
  return true;
}

// Decimal number text: sign, digits with an optional fraction, optional exponent.
template <class T>
bool ParseFloating(std::string_view text, void* field, std::string& message, const char* typeName) {
  if (text.empty()) {
    *static_cast<T*>(field) = 0;
    return true;
  }
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Only digits, one point and an exponent: from_chars would also take "inf" and "nan".
  bool digits = false, point = false, exp = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point && !exp) {
      point = true;
    } else if ((c == 'e' || c == 'E') && digits && !exp) {
      exp = true;
      if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) ++i;
      if (i + 1 >= s.size()) {
        message = kBadFormat;
        return false;
      }
    } else {
      message = kBadFormat;
      return false;
    }
  }
  if (!digits) {
    message = kBadFormat;
    return false;
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Underflow rounds to zero; overflow is an error.
    bool tiny = false;
    for (std::size_t i = 0; i < s.size(); ++i)
      if ((s[i] == 'e' || s[i] == 'E') && i + 1 < s.size() && s[i + 1] == '-') tiny = true;
    if (!tiny) {
      message = Overflow(typeName);
      return false;
    }
    v = 0;
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    message = kBadFormat;
    return false;
  }
  if (negative) v = -v;
  if (std::is_same_v<T, float> && std::fabs(v) > double(FLT_MAX)) {
    message = Overflow(typeName);
    return false;
  }
  *static_cast<T*>(field) = T(v);
  return true;
}

bool ParseString(std::string_view text, void* field, std::string&) {
  static_cast<std::string*>(field)->assign(text.data(), text.size());
  return true;
}

#define HS_INT_CONVERTER(T, NAME) \
  {typeid(T), [](std::string_view t, void* f, std::string& m) { return ParseInteger<T>(t, f, m, NAME); }}
#define HS_FLOAT_CONVERTER(T, NAME) \
  {typeid(T), [](std::string_view t, void* f, std::string& m) { return ParseFloating<T>(t, f, m, NAME); }}

}  // namespace

const std::unordered_map<std::type_index, ObjectParser::Converter>& ObjectParser::_predefinedConverters() {
  static const std::unordered_map<std::type_index, Converter> table = {
      HS_INT_CONVERTER(long, "Int64"),
      HS_INT_CONVERTER(long long, "Int64"),
      HS_INT_CONVERTER(unsigned long, "UInt64"),
      HS_INT_CONVERTER(unsigned long long, "UInt64"),
      HS_INT_CONVERTER(int, "Int32"),
      HS_INT_CONVERTER(unsigned int, "UInt32"),
      HS_INT_CONVERTER(short, "Int16"),
      HS_INT_CONVERTER(unsigned short, "UInt16"),
      HS_INT_CONVERTER(signed char, "SByte"),
      HS_INT_CONVERTER(unsigned char, "Byte"),
      HS_FLOAT_CONVERTER(float, "Single"),
      HS_FLOAT_CONVERTER(double, "Double"),
      {typeid(std::string), &ParseString},
  };
  return table;
}

std::string ObjectParser::FormatErrorText(std::string_view field, std::string_view value, std::string_view message) {
  return Format("format error for field {0}, value is {1}, error message = {2}", std::string(field), std::string(value),
                std::string(message));
}

namespace {

// The enumeration rule: a member's exact name, else a decimal member value, else unchanged.
void ApplyEnum(const ConfigField& f, std::string_view text, void* field) {
  for (const auto& m : f.enumMembers)
    if (m.name == text) {
      f.setEnum(field, m.value);
      return;
    }
  std::string_view s = Trim(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || s.empty()) return;
  for (const auto& m : f.enumMembers)
    if (m.value == v) {
      f.setEnum(field, v);
      return;
    }
}

}  // namespace

ObjectParser::Result ObjectParser::Parse(const engine::XmlElement& node, ConfigItem& obj, const ConfigClass& type) {
  const auto& converters = _predefinedConverters();
  for (engine::XmlAttribute a = node.firstAttribute(); a; a = a.next()) {
    const ConfigField* f = type.FindField(a.name());
    if (!f) continue;
    void* field = f->Address(obj);
    const std::string_view text = a.value();
    if (f->isEnum) {
      if (!text.empty()) ApplyEnum(*f, text, field);
      continue;
    }
    auto it = converters.find(f->type);
    if (it == converters.end()) continue;  // bools, lists, records: left as they are
    std::string message;
    if (!it->second(text, field, message)) {
      lastError = FormatErrorText(a.name(), text, message);
      return Result::FormatError;
    }
  }
  return Result::OK;
}
