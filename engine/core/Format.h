#pragma once
// "{0} of {1}" style formatting, as texts and log lines are written: {i} is the i-th argument,
// {i:Nk} a number with k decimals and thousands separators (N alone: 2 decimals); "{{" and "}}"
// are literal braces.  Texts come from content, so a placeholder without an argument, or with a
// form not listed here, is left as it stands.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

// One argument: text, a whole number or a fractional one.
using FormatArg = std::variant<std::string, std::int64_t, std::uint64_t, double>;

namespace detail_format {
template <class T>
FormatArg ToArg(const T& v) {
  if constexpr (std::is_convertible_v<T, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    return std::string(v ? "True" : "False");
  } else if constexpr (std::is_same_v<T, char>) {
    return std::string(1, v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return std::int64_t(v);
  } else if constexpr (std::is_integral_v<T>) {
    return std::uint64_t(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    return double(v);
  } else {
    std::ostringstream os;
    os << v;
    return os.str();
  }
}
}  // namespace detail_format

std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args);

template <class... A>
std::string Format(std::string_view format, const A&... args) {
  return FormatArgs(format, {detail_format::ToArg(args)...});
}

}  // namespace engine
