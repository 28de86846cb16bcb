/*
 * Fills numbered placeholders in one pass from left to right. FormatArgs finds the braces,
 * Placeholder checks what stands between them, and Plain or Grouped renders the argument. Inserted
 * text is not scanned again, so braces inside an argument stay literal.
 */
#include "engine/core/Format.h"

#include <fmt/format.h>

#include <locale>

namespace engine {
namespace {

// Thousands separated by "," and a "." decimal point, whatever the process locale says.
const std::locale& Grouping() {
  struct Punct : std::numpunct<char> {
    char do_decimal_point() const override { return '.'; }
    char do_thousands_sep() const override { return ','; }
    // The character with value 3, not the digit, is the group size, and it repeats: 1234567
    // becomes 1,234,567.
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale owns the facet and deletes it, so the new needs no matching delete.
  static const std::locale loc(std::locale::classic(), new Punct);
  return loc;
}

std::string Plain(const FormatArg& arg) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_same_v<T, double>) return fmt::format("{:g}", v);
        else return fmt::format("{}", v);
      },
      arg);
}

// Whole numbers are not converted to double: their zeros are appended as text, so 1234 with 2
// decimals gives "1,234.00" and large 64-bit values keep every digit.
std::string Grouped(const FormatArg& arg, int decimals) {
  return std::visit(
      [decimals](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) return v;  // text has no digits to group
        else if constexpr (std::is_same_v<T, double>) return fmt::format(Grouping(), "{:.{}Lf}", v, decimals);
        else return fmt::format(Grouping(), "{:L}", v) + (decimals > 0 ? "." + std::string(decimals, '0') : "");
      },
      arg);
}

bool Digits(std::string_view s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos; }

// The text of one placeholder's inside ("1" or "1:N3"); false when it is not one.
bool Placeholder(std::string_view inside, const std::vector<FormatArg>& args, std::string& out) {
  std::string_view index = inside.substr(0, inside.find(':'));
  // The length limit keeps std::stoul below from overflowing on a long run of digits.
  if (!Digits(index) || index.size() > 4) return false;
  size_t n = std::stoul(std::string(index));
  if (n >= args.size()) return false;
  if (index.size() == inside.size()) {
    out += Plain(args[n]);
    return true;
  }
  std::string_view spec = inside.substr(index.size() + 1);
  if (spec.empty() || (spec[0] != 'N' && spec[0] != 'n')) return false;
  std::string_view decimals = spec.substr(1);
  if (!decimals.empty() && (!Digits(decimals) || decimals.size() > 2)) return false;
  out += Grouped(args[n], decimals.empty() ? 2 : std::stoi(std::string(decimals)));
  return true;
}

}  // namespace

std::string FormatArgs(std::string_view f, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(f.size() + 16);
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    // Doubled braces are tested before placeholders, so "{{0}}" yields "{0}" and not the argument.
    if ((c == '{' || c == '}') && i + 1 < f.size() && f[i + 1] == c) {
      out += c;
      ++i;
      continue;
    }
    size_t close = c == '{' ? f.find('}', i) : std::string_view::npos;
    if (close != std::string_view::npos && Placeholder(f.substr(i + 1, close - i - 1), args, out)) {
      i = close;
    } else {
      // Only this character is copied and scanning resumes right after it, so a later placeholder
      // still works: "{x{0}" with 7 gives "{x7".
      out += c;
    }
  }
  return out;
}

}  // namespace engine
