/*
 * Fills numbered places in a text in a single pass, so braces inside an argument are not expanded
 * again.
 */
#include "game/shell/StringFormat.h"

std::string FormatList(std::string_view f, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(f.size() + 16);
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    // Doubled braces stand for one: "{{0}}" gives "{0}".
    if (c == '{' && i + 1 < f.size() && f[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '}' && i + 1 < f.size() && f[i + 1] == '}') {
      out += '}';
      ++i;
    } else if (c == '{') {
      size_t close = f.find('}', i);
      size_t idx = 0;
      bool ok = close != std::string_view::npos && close > i + 1;
      for (size_t k = i + 1; ok && k < close; ++k) {
        if (f[k] < '0' || f[k] > '9') ok = false;
        else idx = idx * 10 + static_cast<size_t>(f[k] - '0');
      }
      // With two arguments "{1}" takes the second, while "{5}", "{}" and "{x}" stay as written.
      if (ok && idx < args.size()) {
        out += args[idx];
        i = close;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
  return out;
}
