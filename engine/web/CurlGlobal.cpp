/*
 * Turns a WebRequest into a configured libcurl easy handle and the finished transfer into a
 * WebResponse. Build prepares the handle without running it, AppendBody collects the body while
 * curl works, and Finish reads the outcome. Curl keeps raw pointers to the Transfer, its error
 * buffer and its request body, so the object must stay alive and in place until the transfer is
 * over.
 */
#include "engine/web/CurlGlobal.h"

#include <cstdio>
#include <mutex>

namespace engine::webdetail {

void EnsureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {
// Returning fewer bytes than offered is curl's signal to stop. With a limit of 1000 and 900 bytes
// held, a chunk of 200 is dropped whole; a chunk of 100 still fits. A limit of 0 means none.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->request.maxBodyBytes > 0 && t->body.size() + n > t->request.maxBodyBytes) {
    t->bodyTooLong = true;
    return 0;  // makes curl fail the transfer
  }
  t->body.append(data, n);
  return n;
}

bool FileReadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}
}  // namespace

// The easy handle goes first because it still refers to the form and the header list.
Transfer::~Transfer() {
  if (easy) curl_easy_cleanup(easy);
  if (mime) curl_mime_free(mime);
  if (headers) curl_slist_free_all(headers);
}

// Call once per Transfer: the handle pointers are overwritten, not released. After a false return
// the destructor frees whatever was already made.
bool Transfer::Build(WebRequest req, std::string& error) {
  EnsureCurl();
  // Moved into the member before any option is set, since the body pointer given to curl below
  // must outlive this call.
  request = std::move(req);
  easy = curl_easy_init();
  if (!easy) {
    error = "curl_easy_init failed";
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  // Curl applies this to a length the server announces; AppendBody also counts what really
  // arrives.
  if (request.maxBodyBytes > 0)
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  if (request.timeoutMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  if (request.connectTimeoutMs > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);

  for (auto& [name, value] : request.headers)
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  // No "Expect: 100-continue" round trip for larger bodies.
  headers = curl_slist_append(headers, "Expect:");

  // GET is tested first, so a form or body on a GET request is ignored.
  if (request.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (!request.form.empty()) {
    mime = curl_mime_init(easy);
    for (auto& part : request.form) {
      curl_mimepart* p = curl_mime_addpart(mime);
      curl_mime_name(p, part.name.c_str());
      if (part.isFile) {
        if (!FileReadable(part.filePath)) {
          error = "cannot open upload file " + part.filePath;
          return false;
        }
        if (curl_mime_filedata(p, part.filePath.c_str()) != CURLE_OK) {
          error = "cannot read upload file " + part.filePath;
          return false;
        }
        curl_mime_filename(p, part.fileName.c_str());
      } else {
        curl_mime_data(p, part.value.data(), part.value.size());
      }
    }
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
  } else {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // Curl does not copy this data; the explicit size lets the body contain zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    if (!request.contentType.empty())
      headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
  }
  // Replaces only the method word: a PUT, for example, still sends its body through the POST
  // set-up above.
  if (request.method != "GET" && request.method != "POST")
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  return true;
}

// Here ok means the transfer completed, so a 404 answer has ok true and status 404. The body is
// moved out, so call this once.
WebResponse Transfer::Finish(CURLcode code) {
  WebResponse r;
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    r.ok = true;
    r.status = static_cast<int>(status);
    r.body = std::move(body);
  } else if (bodyTooLong || code == CURLE_FILESIZE_EXCEEDED) {
    r.error = "the response is longer than " + std::to_string(request.maxBodyBytes) + " bytes";
  } else {
    r.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(code));
  }
  return r;
}

}  // namespace engine::webdetail
