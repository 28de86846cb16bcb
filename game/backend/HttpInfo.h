#pragma once
// The per-URL memory of the backend client: whether a request to the URL is running and the
// last reply received for it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct HttpInfo {
  int32_t state = 0;               // 1 while a request to the URL is running
  std::optional<std::string> str;  // the last reply text; none until the first reply
};

// Full URL -> its HttpInfo; entries are created on first use and kept for the whole process.
class HttpList {
 public:
  static inline std::map<std::string, HttpInfo> list;
  static HttpInfo& Get(const std::string& url) { return list[url]; }
};
