#pragma once
// Internal to engine/web: libcurl set-up shared by the async client and the streams.
#include <curl/curl.h>

#include <string>

#include "engine/web/WebRequest.h"

namespace engine::webdetail {

void EnsureCurl();  // curl_global_init once per process

// One easy handle with everything it points to; owns them all.
struct Transfer {
  CURL* easy = nullptr;
  curl_mime* mime = nullptr;
  curl_slist* headers = nullptr;
  WebRequest request;  // kept alive: the raw body is sent from here
  std::string body;
  bool bodyTooLong = false;  // the body passed request.maxBodyBytes
  char errbuf[CURL_ERROR_SIZE] = {};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  // Builds the handle for `request`.  Returns false with `error` set when the request cannot
  // be built (a missing upload file, a bad option).
  bool Build(WebRequest request, std::string& error);
  // The response after the transfer ended with `code`.
  WebResponse Finish(CURLcode code);
};

}  // namespace engine::webdetail
