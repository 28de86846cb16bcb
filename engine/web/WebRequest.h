#pragma once
// What a web request carries and what comes back.  Plain data, no library types, so game code
// can build requests without seeing libcurl.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// One part of a multipart/form-data body.  A file part reads its bytes from filePath when the
// request is sent; a missing file fails the request.
struct WebFormPart {
  std::string name;
  std::string value;     // text parts
  std::string filePath;  // file parts: where the bytes come from
  std::string fileName;  // file parts: the name announced to the server
  bool isFile = false;

  static WebFormPart Text(std::string name, std::string value) {
    WebFormPart p;
    p.name = std::move(name);
    p.value = std::move(value);
    return p;
  }
  static WebFormPart File(std::string name, std::string filePath, std::string fileName) {
    WebFormPart p;
    p.name = std::move(name);
    p.filePath = std::move(filePath);
    p.fileName = std::move(fileName);
    p.isFile = true;
    return p;
  }
};

struct WebRequest {
  std::string method = "POST";  // "GET" or "POST"
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers, in order
  std::vector<WebFormPart> form;  // non-empty: the body is multipart/form-data built from these
  std::string body;               // otherwise the raw body of a POST
  std::string contentType;        // for a raw body
  long timeoutMs = 0;             // 0: no limit of our own
  long connectTimeoutMs = 0;      // 0: the library's default
  std::size_t maxBodyBytes = 0;   // 0: no limit; a longer response body fails the request
};

struct WebResponse {
  bool ok = false;   // transport succeeded (any HTTP status counts as success here)
  int status = 0;    // HTTP status when ok
  std::string body;  // whole body, whatever the status
  std::string error; // transport failure text when !ok
};

}  // namespace engine
