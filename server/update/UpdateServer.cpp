/*
 * Serves the files below one folder over HTTP, with byte ranges and deliberately cut downloads.
 * Start resolves the folder, sets up the handler and binds the port, then a thread of its own runs
 * the library's accept loop. For each request the handler checks the path, opens the file, settles
 * range, status and cut, logs, and leaves a callback to stream the body. Handlers run at the same
 * time on pool threads: they only read the configuration, which is set before listening, while the
 * log has a mutex and the cut counter is atomic.
 */
#include "server/update/UpdateServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace server {

namespace {

// The most one call of the content provider reads, so memory per download stays small however
// large the file is.
constexpr size_t kChunk = 64 * 1024;

// A request path that stays inside the served folder ("/update_list.json", "/packs/a.zip").
bool IsSafeRequestPath(const std::string& p) {
  if (p.empty() || p[0] != '/' || p.find('\\') != std::string::npos || p.find('\0') != std::string::npos)
    return false;
  // Walks the segments between slashes and refuses one that is exactly "..", so "/a..b" passes.
  // "/" also passes with an empty segment, and is turned away later because a folder is not a
  // regular file.
  size_t start = 1;
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    std::string seg = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg == "..") return false;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

struct ByteRange {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

enum class RangeKind { None, Satisfiable, Unsatisfiable };

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range; anything else (several ranges, other
// units, junk) is ignored and the whole file is sent, as HTTP allows.
RangeKind ParseRange(const std::string& header, std::int64_t size, ByteRange& out) {
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return RangeKind::None;
  std::string spec = header.substr(prefix.size());
  if (spec.find(',') != std::string::npos) return RangeKind::None;
  size_t dash = spec.find('-');
  if (dash == std::string::npos) return RangeKind::None;
  std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  auto number = [](const std::string& s) -> std::optional<std::int64_t> {
    // 18 digits always fit in 64 bits, so the sum below cannot overflow. A longer number makes the
    // whole header ignored.
    if (s.empty() || s.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  if (a.empty()) {  // suffix: the last n bytes
    auto n = number(b);
    if (!n) return RangeKind::None;
    if (*n == 0) return RangeKind::Unsatisfiable;
    // Asking for more than the file holds gives all of it: "bytes=-500" of 300 bytes is start 0,
    // length 300.
    out.length = std::min(*n, size);
    out.start = size - out.length;
    return size == 0 ? RangeKind::Unsatisfiable : RangeKind::Satisfiable;
  }
  auto first = number(a);
  if (!first) return RangeKind::None;
  std::int64_t last = size - 1;
  if (!b.empty()) {
    auto l = number(b);
    if (!l || *l < *first) return RangeKind::None;
    // An end past the file is pulled back to its last byte: "bytes=900-5000" of 1,000 bytes gives
    // last 999 and length 100.
    last = std::min(*l, size - 1);
  }
  // This also covers an empty file, where even "bytes=0-" starts past the end.
  if (*first >= size) return RangeKind::Unsatisfiable;
  out.start = *first;
  out.length = last - *first + 1;
  return RangeKind::Satisfiable;
}

// An open file shared by the content provider and its releaser.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

UpdateServer::UpdateServer() = default;
UpdateServer::~UpdateServer() { Stop(); }

void UpdateServer::LogRequest(const std::string& line) {
  if (m_config.requestLog.empty()) return;
  // Handlers on different threads log at once; the lock keeps their lines whole. The file is
  // opened for each line, so the line is written out when the stream closes.
  std::lock_guard<std::mutex> lock(m_logMutex);
  std::ofstream out(m_config.requestLog, std::ios::app);
  out << line << "\n";
}

int UpdateServer::Start(const std::string& host, int port, UpdateServerConfig config) {
  m_config = std::move(config);
  std::error_code ec;
  // The root is kept in canonical form because the handler compares it, as text, with the
  // canonical path of the requested file.
  m_rootCanonical = fs::canonical(m_config.root, ec).string();
  if (ec || !fs::is_directory(m_rootCanonical)) {
    std::fprintf(stderr, "hideseek update: %s is not a folder\n", m_config.root.c_str());
    return -1;
  }
  m_http = std::make_unique<httplib::Server>();
  auto& http = *m_http;
  http.new_task_queue = [] { return new httplib::ThreadPool(16); };
  http.set_tcp_nodelay(true);
  http.set_keep_alive_max_count(100000);

  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    const std::string rangeHeader = req.get_header_value("Range");
    // Ranges are answered here, not by the library, so the switches below see every byte.
    const_cast<httplib::Request&>(req).ranges.clear();
    auto finish = [&](int status) {
      res.status = status;
      LogRequest(req.method + " " + req.path + " " + (rangeHeader.empty() ? "-" : rangeHeader) + " " +
                 std::to_string(status));
    };

    if (!IsSafeRequestPath(req.path)) return finish(404);
    std::error_code fec;
    // Resolves symbolic links too, so the comparison below sees where the file really is. A name
    // that does not exist sets fec and ends in 404.
    fs::path file = fs::canonical(fs::path(m_rootCanonical) / req.path.substr(1), fec);
    const std::string fileText = file.string();
    // A matching prefix is not enough: with the root "/srv/up", "/srv/update/x" also begins with
    // it, so the next character must be a slash.
    if (fec || fileText.compare(0, m_rootCanonical.size(), m_rootCanonical) != 0 ||
        (fileText.size() > m_rootCanonical.size() && fileText[m_rootCanonical.size()] != '/'))
      return finish(404);
    auto of = std::make_shared<OpenFile>();
    of->fd = ::open(fileText.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (of->fd < 0 || ::fstat(of->fd, &st) != 0 || !S_ISREG(st.st_mode)) return finish(404);
    const std::int64_t size = st.st_size;

    ByteRange range{0, size};
    int status = 200;
    if (!rangeHeader.empty() && !m_config.ignoreRanges) {
      ByteRange r;
      switch (ParseRange(rangeHeader, size, r)) {
        case RangeKind::Satisfiable:
          range = r;
          status = 206;
          res.set_header("Content-Range", "bytes " + std::to_string(r.start) + "-" +
                                              std::to_string(r.start + r.length - 1) + "/" + std::to_string(size));
          break;
        case RangeKind::Unsatisfiable:
          res.set_header("Content-Range", "bytes */" + std::to_string(size));
          return finish(416);
        case RangeKind::None:
          break;
      }
    }
    if (!m_config.ignoreRanges) res.set_header("Accept-Ranges", "bytes");

    std::int64_t cutAt = -1;
    // Only a body longer than the limit counts as a cut, so short files do not use up --cut-count.
    // fetch_add hands each request its own number: with a count of 2, those numbered 0 and 1 are
    // cut. A count of 0 cuts them all.
    if (m_config.cutAfter >= 0 && m_config.cutAfter < range.length) {
      int done = m_cuts.fetch_add(1);
      if (m_config.cutCount <= 0 || done < m_config.cutCount) cutAt = m_config.cutAfter;
    }
    const std::string type = req.path.size() > 5 && req.path.compare(req.path.size() - 5, 5, ".json") == 0
                                 ? "application/json"
                                 : "application/octet-stream";
    // Logged before the body is sent, so a download that is cut later still shows 200 or 206.
    finish(status);
    // Only an empty file gets here, since a satisfiable range holds at least one byte.
    if (range.length == 0) {
      res.set_content("", type);
      return;
    }
    const std::int64_t base = range.start;
    res.set_content_provider(
        size_t(range.length), type,
        [of, base, cutAt](size_t offset, size_t length, httplib::DataSink& sink) {
          std::vector<char> buf(std::min(length, kChunk));
          size_t want = buf.size();
          bool cut = false;
          // offset counts from the start of the body, not of the file. With a cut at 100,000, the
          // first full chunk ends at 65,536 and goes out whole; the second would pass the limit
          // and is shortened to 34,464 bytes.
          if (cutAt >= 0 && std::int64_t(offset + want) >= cutAt) {
            want = cutAt > std::int64_t(offset) ? size_t(cutAt - std::int64_t(offset)) : 0;
            cut = true;
          }
          if (want > 0) {
            // pread takes its own position and leaves the descriptor's alone; base moves the body
            // offset to the start of the range.
            ssize_t n = ::pread(of->fd, buf.data(), want, off_t(base + std::int64_t(offset)));
            if (n <= 0) return false;
            if (!sink.write(buf.data(), size_t(n))) return false;
          }
          return !cut;  // false closes the connection mid-body
        },
        [of](bool) {});
  };
  http.Get(R"(/.*)", handler);

  // Binding before the thread starts lets Start return the real port, or -1 if it is taken.
  int bound = port > 0 ? (http.bind_to_port(host, port) ? port : -1) : http.bind_to_any_port(host);
  if (bound < 0) {
    std::fprintf(stderr, "hideseek update: cannot listen on %s:%d\n", host.c_str(), port);
    return -1;
  }
  m_thread = std::thread([this] { m_http->listen_after_bind(); });
  return bound;
}

void UpdateServer::Stop() {
  // The order matters: stop makes listen_after_bind return, the join waits for that, and only then
  // may the server object the thread was using be freed.
  if (m_http) m_http->stop();
  if (m_thread.joinable()) m_thread.join();
  m_http.reset();
}

}  // namespace server
