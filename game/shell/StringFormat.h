#pragma once
// "{0} of {1}" style formatting, as the game's texts and log lines are written.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace detail_format {
template <class T>
std::string ToText(const T& v) {
  if constexpr (std::is_convertible_v<T, std::string_view>) {
    return std::string(std::string_view(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "True" : "False";
  } else {
    std::ostringstream os;
    os << v;
    return os.str();
  }
}
}  // namespace detail_format

// Replaces {0}, {1}, ... with the arguments; "{{" and "}}" are literal braces.  A placeholder
// without an argument is left as it stands.
std::string FormatList(std::string_view format, const std::vector<std::string>& args);

template <class... A>
std::string Format(std::string_view format, const A&... args) {
  return FormatList(format, {detail_format::ToText(args)...});
}
