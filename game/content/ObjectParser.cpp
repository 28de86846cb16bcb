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
// against the field's type.  Out-of-range numbers are format errors too (they would otherwise
// wrap).  One pass over the text: tables hold many numbers.
template <class T>
bool ParseInteger(std::string_view text, void* field, std::string& message, const char* typeName) {
  if (text.empty()) {
    *static_cast<T*>(field) = 0;
    return true;
  }
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && IsSpace(*p)) ++p;
  while (end > p && IsSpace(end[-1])) --end;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end) {
    message = kBadFormat;
    return false;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (; p < end; ++p) {
    const unsigned d = unsigned(*p) - '0';
    if (d > 9) {
      message = kBadFormat;
      return false;
    }
    if (magnitude > (kMax - d) / 10) overflow = true;
    else magnitude = magnitude * 10 + d;
  }
  if (!overflow) {
    if constexpr (std::is_signed_v<T>) {
      const std::uint64_t limit = std::uint64_t(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
      if (magnitude <= limit) {
        *static_cast<T*>(field) = negative ? T(magnitude == 0 ? 0 : -std::int64_t(magnitude - 1) - 1) : T(magnitude);
        return true;
      }
    } else if ((!negative || magnitude == 0) && magnitude <= std::uint64_t(std::numeric_limits<T>::max())) {
      *static_cast<T*>(field) = T(magnitude);
      return true;
    }
  }
  message = Overflow(typeName);
  return false;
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
  // Plain decimals with few digits convert exactly as mantissa / 10^k (both exact doubles, one
  // correctly rounded division); everything else goes through from_chars.
  if (!exp && s.size() <= 16) {
    std::uint64_t mantissa = 0;
    int fraction = -1;
    for (char c : s) {
      if (c == '.') fraction = 0;
      else {
        mantissa = mantissa * 10 + unsigned(c - '0');
        if (fraction >= 0) ++fraction;
      }
    }
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    if (mantissa < (1ull << 53)) {
      v = double(mantissa) / kPow10[fraction < 0 ? 0 : fraction];
      if (negative) v = -v;
      *static_cast<T*>(field) = T(v);
      return true;
    }
  }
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
