#include "engine/web/HttpStream.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <cctype>

#include "engine/web/CurlGlobal.h"

namespace engine {

using Clock = std::chrono::steady_clock;

struct HttpStream::Impl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string buf;
  std::size_t pos = 0;
  bool headersDone = false;
  bool responseSeen = false;  // a final status line and its headers arrived
  bool paused = false;        // the body callback asked curl to hold its data
  static constexpr std::size_t kMaxPending = 1 << 20;
  std::string etag, lastModified;  // of the latest response's headers
  bool location = false;           // the latest response names another place (a redirect)
  bool done = false;
  CURLcode result = CURLE_OK;
  std::atomic<bool> aborted{false};
  char errbuf[CURL_ERROR_SIZE] = {};

  ~Impl() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headers) curl_slist_free_all(headers);
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    // Every response (a redirect's too) starts with its status line: its validators start over.
    if (line.rfind("HTTP/", 0) == 0) {
      self->etag.clear();
      self->lastModified.clear();
      self->location = false;
    } else if (HeaderValue(line, "location")) {
      self->location = true;
    } else if (auto v = HeaderValue(line, "etag")) {
      self->etag = *v;
    } else if (auto v = HeaderValue(line, "last-modified")) {
      self->lastModified = *v;
    }
    if (n == 2 && data[0] == '\r' && data[1] == '\n') {
      long status = 0;
      curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
      // 1xx interim answers are skipped, and so are redirects curl goes on to follow.
      const bool followed = status >= 300 && status < 400 && status != 304 && self->location;
      if (status >= 200 && !followed) self->headersDone = self->responseSeen = true;
    }
    return n;
  }

  // The trimmed value of header `name` (lower case) when `line` is that header.
  static std::optional<std::string> HeaderValue(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
    for (size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return std::nullopt;
    std::string_view v = line.substr(name.size() + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.remove_suffix(1);
    return std::string(v);
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (self->aborted) return 0;  // makes curl fail the transfer
    if (self->pos == self->buf.size()) {
      self->buf.clear();
      self->pos = 0;
    }
    self->headersDone = self->responseSeen = true;
    // A burst of socket reads within one round stops here: curl holds the rest until Read has
    // handed this out, so the buffer never grows past about one socket read.
    if (self->buf.size() - self->pos >= kMaxPending) {
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->buf.append(data, size * count);
    return size * count;
  }

  // One round of I/O: waits up to `waitMs` for the socket, then lets curl work.
  void Step(int waitMs) {
    int running = 0;
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        done = true;
        result = msg->data.result;
        headersDone = true;
      }
    }
  }

  std::string ErrorText() const {
    if (aborted) return "aborted";
    return errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
  }
};

HttpStream::HttpStream() : m_impl(std::make_unique<Impl>()) {}
HttpStream::~HttpStream() = default;

bool HttpStream::Open(const std::string& url, std::int64_t rangeStart, long timeoutMs, const std::string& ifRange) {
  webdetail::EnsureCurl();
  auto& s = *m_impl;
  s.multi = curl_multi_init();
  s.easy = curl_easy_init();
  if (!s.multi || !s.easy) {
    m_error = "curl init failed";
    return false;
  }
  curl_easy_setopt(s.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(s.easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(s.easy, CURLOPT_ERRORBUFFER, s.errbuf);
  curl_easy_setopt(s.easy, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  curl_easy_setopt(s.easy, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &Impl::OnBody);
  curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(s.easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(s.easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(s.easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Large socket reads: on a busy core each wake-up of the reading thread takes in as much as
  // has arrived, instead of paying a context switch per 16 KB.
  curl_easy_setopt(s.easy, CURLOPT_BUFFERSIZE, 1L << 20);
  // A CDN answers with a redirect to the file's real place.
  curl_easy_setopt(s.easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(s.easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(s.easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (timeoutMs > 0) curl_easy_setopt(s.easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  if (rangeStart > 0) {
    std::string range = std::to_string(rangeStart) + "-";
    curl_easy_setopt(s.easy, CURLOPT_RANGE, range.c_str());  // copied by curl
    if (!ifRange.empty()) {
      s.headers = curl_slist_append(s.headers, ("If-Range: " + ifRange).c_str());
      curl_easy_setopt(s.easy, CURLOPT_HTTPHEADER, s.headers);
    }
  }
  curl_multi_add_handle(s.multi, s.easy);

  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 300000);
  while (!s.headersDone && !s.aborted) {
    if (Clock::now() >= deadline) {
      m_error = "timed out waiting for the response";
      return false;
    }
    s.Step(50);
  }
  // A transfer that failed after its headers still has its status and the body bytes that came:
  // Read hands those out, then reports the failure.
  if (s.aborted || (s.done && s.result != CURLE_OK && !s.responseSeen)) {
    m_error = s.ErrorText();
    return false;
  }
  long status = 0;
  curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
  m_status = static_cast<int>(status);
  curl_off_t length = -1;
  curl_easy_getinfo(s.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  m_contentLength = length;
  m_etag = s.etag;
  m_lastModified = s.lastModified;
  return true;
}

long HttpStream::Read(char* buffer, std::size_t size, long idleTimeoutMs) {
  auto& s = *m_impl;
  if (!s.easy) return -1;
  auto idleSince = Clock::now();
  while (s.pos == s.buf.size()) {
    if (s.aborted) {
      m_error = "aborted";
      return -1;
    }
    if (s.done) {
      if (s.result == CURLE_OK) return 0;
      m_error = s.ErrorText();
      return -1;
    }
    if (idleTimeoutMs > 0 && Clock::now() - idleSince > std::chrono::milliseconds(idleTimeoutMs)) {
      m_error = "no data received in time";
      return -1;
    }
    std::size_t before = s.buf.size() - s.pos;
    if (s.paused) {
      // Everything handed out: take the held data (delivered from inside the call).
      s.paused = false;
      curl_easy_pause(s.easy, CURLPAUSE_CONT);
      if (s.buf.size() - s.pos != before) continue;
    }
    s.Step(50);
    if (s.buf.size() - s.pos != before) idleSince = Clock::now();
  }
  std::size_t n = std::min(size, s.buf.size() - s.pos);
  std::memcpy(buffer, s.buf.data() + s.pos, n);
  s.pos += n;
  m_bodyBytes += static_cast<std::int64_t>(n);
  return static_cast<long>(n);
}

void HttpStream::Abort() {
  m_impl->aborted = true;
  if (m_impl->multi) curl_multi_wakeup(m_impl->multi);
}

DownloadResult DownloadToFile(const std::string& url, const std::string& path, std::int64_t resumeFrom,
                              const std::function<bool(std::int64_t)>& progress, long headerTimeoutMs) {
  DownloadResult r;
  HttpStream stream;
  if (!stream.Open(url, resumeFrom, headerTimeoutMs)) {
    r.error = stream.Error();
    return r;
  }
  r.status = stream.Status();
  if (r.status >= 400 || r.status < 200) {
    r.error = "HTTP status " + std::to_string(r.status);
    return r;
  }
  bool append = resumeFrom > 0 && r.status == 206;
  std::FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (!f) {
    r.error = "cannot open " + path + " for writing";
    return r;
  }
  std::int64_t size = 0;
  if (append) {
    std::error_code ec;
    size = static_cast<std::int64_t>(std::filesystem::file_size(path, ec));
    r.resumed = true;
  }
  char chunk[4096];
  for (;;) {
    long n = stream.Read(chunk, sizeof chunk);
    if (n < 0) {
      r.error = stream.Error();
      break;
    }
    if (n == 0) {
      r.ok = stream.ContentLength() < 0 || stream.BodyBytes() == stream.ContentLength();
      if (!r.ok) r.error = "the body ended short of its Content-Length";
      break;
    }
    if (std::fwrite(chunk, 1, static_cast<std::size_t>(n), f) != static_cast<std::size_t>(n)) {
      r.error = "write to " + path + " failed";
      break;
    }
    size += n;
    if (progress && !progress(size)) {
      stream.Abort();
      r.error = "aborted";
      break;
    }
  }
  if (std::fclose(f) != 0 && r.ok) {
    r.ok = false;
    r.error = "closing " + path + " failed";
  }
  r.fileSize = size;
  return r;
}

}  // namespace engine
