#pragma once
// A blocking HTTP GET whose body is pulled in small reads, for downloads running on their own
// thread: Open waits for the response headers (optionally from a byte offset), Read hands out
// the body piece by piece, Abort (safe from any thread) makes a pending or later Read fail.
// Nothing holds more than about 1 MB of body at a time (curl is held back while that waits).
// A stream may be opened on one thread and read on another (the download thread), as long as
// two threads never use it at once; only Abort may be called concurrently.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class HttpStream {
 public:
  HttpStream();
  ~HttpStream();
  HttpStream(const HttpStream&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;

  // Sends the GET (with "Range: bytes=<rangeStart>-" when rangeStart > 0, and "If-Range:
  // <ifRange>" with it when given, so a changed file comes whole) and waits up to `timeoutMs`
  // for the status line and headers.  Redirects are followed (at most 5, http and https only).
  // False on a transport failure or time-out, with Error() set; an HTTP error status is not a
  // failure here (check Status()).
  bool Open(const std::string& url, std::int64_t rangeStart = 0, long timeoutMs = 5000,
            const std::string& ifRange = {});

  int Status() const { return m_status; }
  // Content-Length of this response, -1 when the server did not send one.
  std::int64_t ContentLength() const { return m_contentLength; }
  // The validators of the final response (empty when absent): what a resume's If-Range sends.
  const std::string& ETag() const { return m_etag; }
  const std::string& LastModified() const { return m_lastModified; }
  // Body bytes handed out by Read so far.
  std::int64_t BodyBytes() const { return m_bodyBytes; }
  const std::string& Error() const { return m_error; }

  // Up to `size` body bytes; 0 at the end of the body, -1 on an error or after Abort().
  // Gives up when no byte arrives for `idleTimeoutMs`.
  long Read(char* buffer, std::size_t size, long idleTimeoutMs = 30000);

  // Makes the stream fail; safe to call from another thread while Read is blocked.
  void Abort();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  int m_status = 0;
  std::int64_t m_contentLength = -1;
  std::int64_t m_bodyBytes = 0;
  std::string m_etag, m_lastModified;
  std::string m_error;
};

struct DownloadResult {
  bool ok = false;         // the whole body reached the file
  int status = 0;          // HTTP status (0 when no response arrived)
  bool resumed = false;    // the server honoured the range (206) and bytes were appended
  std::int64_t fileSize = 0;  // bytes in the file afterwards
  std::string error;
};

// Downloads `url` into `path` through a 4,096-byte buffer.  A body that ends short of its
// Content-Length is a failure.  With resumeFrom > 0 a range from
// that offset is asked for and appended when the server answers 206; any other success status
// restarts the file from zero.  `progress` gets the file size after every chunk and may return
// false to abort.  Runs on the calling thread.  An HTTP error status (>= 400) is a failure and
// leaves the file as it was.
DownloadResult DownloadToFile(const std::string& url, const std::string& path, std::int64_t resumeFrom = 0,
                              const std::function<bool(std::int64_t)>& progress = {}, long headerTimeoutMs = 5000);

}  // namespace engine
