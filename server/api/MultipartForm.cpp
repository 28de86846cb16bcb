/*
 * Reads the fields of a form body by searching for its delimiter text. MultipartBoundary takes the
 * boundary out of the Content-Type value, and ParseMultipartForm then walks the body part by part,
 * taking the field name from the part's disposition line. Both get their values through Parameter.
 * Parsing works on views and the results are copied out, so nothing returned points into the
 * request.
 */
#include "server/api/MultipartForm.h"

namespace server {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is folded, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(s[i]) != prefix[i]) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of parameter `key` (lower case) in a header value "type; k=v; k2=\"v2\"".
std::optional<std::string_view> Parameter(std::string_view value, std::string_view key, bool mustQuote) {
  std::size_t pos = value.find(';');
  while (pos != std::string_view::npos) {
    std::size_t next = value.find(';', pos + 1);
    std::string_view item = Trim(value.substr(pos + 1, next == std::string_view::npos ? next : next - pos - 1));
    // The '=' must follow the key directly, so a search for name passes over filename= and name*=.
    if (StartsWithNoCase(item, key) && item.size() > key.size() && item[key.size()] == '=') {
      std::string_view v = item.substr(key.size() + 1);
      if (v.size() >= 2 && v.front() == '"') {
        // A quoted value may hold ';': take it up to its closing quote.
        std::size_t start = static_cast<std::size_t>(item.data() - value.data()) + key.size() + 2;
        // The search runs in value because item was cut at the first ';'. For form-data;
        // name="a;b" the item is name="a, yet the closing quote is found after b and the result is
        // a;b.
        std::size_t close = value.find('"', start);
        if (close == std::string_view::npos) return std::nullopt;
        return value.substr(start, close - start);
      }
      if (mustQuote) return std::nullopt;
      return v;
    }
    pos = next;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
  auto b = Parameter(contentType, "boundary", false);
  if (!b || b->empty() || b->size() > 70) return std::nullopt;
  return std::string(*b);
}

std::optional<FormFields> ParseMultipartForm(std::string_view body, std::string_view boundary) {
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + std::string(boundary);
  const std::string nextPart = "\r\n" + delimiter;
  // The first delimiter opens the body (anything before it is a preamble to ignore).
  std::size_t pos = body.rfind(delimiter, 0) == 0 ? 0 : body.find(nextPart);
  if (pos == std::string_view::npos) return std::nullopt;
  // Skips the line break when the match was nextPart, so pos ends just past the delimiter either
  // way.
  pos = body.find(delimiter, pos) + delimiter.size();
  FormFields fields;
  for (;;) {
    // A delimiter has just been found, so pos is at most the body size and compare cannot throw.
    if (body.compare(pos, 2, "--") == 0) return fields;  // the closing delimiter
    // Transport padding may follow a delimiter before its line end.
    std::size_t eol = body.find("\r\n", pos);
    if (eol == std::string_view::npos || !Trim(body.substr(pos, eol - pos)).empty()) return std::nullopt;
    pos = eol + 2;
    std::optional<std::string> name;
    for (;;) {  // the part's header lines, up to an empty line
      eol = body.find("\r\n", pos);
      if (eol == std::string_view::npos) return std::nullopt;
      std::string_view line = body.substr(pos, eol - pos);
      pos = eol + 2;
      if (line.empty()) break;
      if (!StartsWithNoCase(line, "content-disposition:")) continue;
      // 20 is the length of "content-disposition:".
      std::string_view value = Trim(line.substr(20));
      if (!StartsWithNoCase(value, "form-data") ||
          (value.size() > 9 && value[9] != ';' && value[9] != ' ' && value[9] != '\t'))
        return std::nullopt;
      auto n = Parameter(value, "name", true);
      if (!n) return std::nullopt;
      name = std::string(*n);
    }
    if (!name) return std::nullopt;
    // The line break before a delimiter belongs to the delimiter, not to the content. An empty
    // field has nextPart right at pos and gives an empty string.
    std::size_t end = body.find(nextPart, pos);
    if (end == std::string_view::npos) return std::nullopt;
    // Repeated names are kept as separate entries.
    fields.emplace_back(std::move(*name), std::string(body.substr(pos, end - pos)));
    pos = end + nextPart.size();
  }
}

}  // namespace server
