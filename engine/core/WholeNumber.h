#pragma once
// Numeric command-line switches: the whole value as a decimal number within a range, and the one
// message every program gives for anything else.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

// The whole of `text` as a decimal number within [lo, hi]; empty for anything else: spaces, a
// "+", a "-" where no negative number is allowed, trailing characters, a value out of the range
// or too big for T.
template <class T>
std::optional<T> ParseWholeNumber(std::string_view text, T lo, T hi) {
  static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
  if (text.empty() || (text[0] == '-' && lo >= T(0))) return std::nullopt;
  T n{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < lo || n > hi) return std::nullopt;
  return n;
}

// "--port wants a whole number from 0 to 65535, not "abc"".
template <class T>
std::string WholeNumberError(std::string_view name, T lo, T hi, std::string_view text) {
  return std::string(name) + " wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
         ", not \"" + std::string(text) + "\"";
}

}  // namespace engine
