#include "game/content/ObjectParser.h"

#include <algorithm>
#include <cctype>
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

// The number's text without its surrounding white space and a leading "+" (which from_chars
// does not take); false when what follows the "+" is another sign.
bool Unsigned(std::string_view& s) {
  s = Trim(s);
  if (s.empty() || s.front() != '+') return true;
  s.remove_prefix(1);
  return s.empty() || s.front() != '-';
}

// Decimal integer text with an optional sign and surrounding white space, range-checked
// against the field's type.  Out-of-range numbers are format errors too (they would otherwise
// wrap).
template <class T>
bool ParseInteger(std::string_view text, void* field, std::string& message, const char* typeName) {
  if (text.empty()) {
    *static_cast<T*>(field) = 0;
    return true;
  }
  std::string_view s = text;
  if (!Unsigned(s) || s.empty()) {
    message = kBadFormat;
    return false;
  }
  // "-0" is zero for an unsigned field too.
  if constexpr (std::is_unsigned_v<T>)
    if (s.size() > 1 && s.front() == '-' && s.find_first_not_of('0', 1) == std::string_view::npos) s.remove_prefix(1);
  T v{};
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ptr != s.data() + s.size() || ec == std::errc::invalid_argument) {
    // A digit run that stops early is a bad format; a sign on an unsigned field is out of range.
    bool signedNumber = std::is_unsigned_v<T> && s.front() == '-' && s.size() > 1 &&
                        s.find_first_not_of("0123456789", 1) == std::string_view::npos;
    message = signedNumber ? Overflow(typeName) : kBadFormat;
    return false;
  }
  if (ec == std::errc::result_out_of_range) {
    message = Overflow(typeName);
    return false;
  }
  *static_cast<T*>(field) = v;
  return true;
}

// Decimal number text: sign, digits with an optional fraction, optional exponent.
template <class T>
bool ParseFloating(std::string_view text, void* field, std::string& message, const char* typeName) {
  if (text.empty()) {
    *static_cast<T*>(field) = 0;
    return true;
  }
  std::string_view s = text;
  bool ok = Unsigned(s);
  std::string_view digits = !s.empty() && s.front() == '-' ? s.substr(1) : s;
  // from_chars would also take "inf", "nan" and a second sign.
  ok = ok && !digits.empty() && (std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.');
  double v = 0;
  auto [ptr, ec] = ok ? std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general)
                      : std::from_chars_result{s.data(), std::errc::invalid_argument};
  if (ec == std::errc::invalid_argument || ptr != s.data() + s.size()) {
    message = kBadFormat;
    return false;
  }
  if (ec == std::errc::result_out_of_range) {
    // Underflow rounds to zero; overflow is an error.
    std::string_view exponent = s.substr(std::min(s.find_first_of("eE"), s.size()));
    if (exponent.size() < 2 || exponent[1] != '-') {
      message = Overflow(typeName);
      return false;
    }
    v = 0;
  }
  // Converted as a double, then narrowed: the field's value is what the table's text says.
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
  for (engine::XmlAttribute a = node.firstAttribute(); a; a = a.next()) {
    const ConfigField* f = type.FindField(a.name());
    if (!f) continue;
    void* field = f->Address(obj);
    const std::string_view text = a.value();
    if (f->isEnum) {
      if (!text.empty()) ApplyEnum(*f, text, field);
      continue;
    }
    if (!f->converterResolved) {
      auto it = _predefinedConverters().find(f->type);
      f->converter = it == _predefinedConverters().end() ? nullptr : it->second;
      f->converterResolved = true;
    }
    if (!f->converter) continue;  // bools, lists, records: left as they are
    std::string message;
    if (!f->converter(text, field, message)) {
      lastError = FormatErrorText(a.name(), text, message);
      return Result::FormatError;
    }
  }
  return Result::OK;
}
