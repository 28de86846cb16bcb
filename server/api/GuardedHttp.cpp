#include "server/api/GuardedHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace server {

std::string RefusalBody(const std::string& msg) {
  return nlohmann::json{{"code", 0}, {"msg", msg}, {"data", nullptr}}.dump();
}

namespace {

using Clock = std::chrono::steady_clock;

// Set on the accepting thread while it hands over a connection no slot can take.
thread_local bool t_noSlot = false;

// A thread per connection slot; a connection arriving when every slot is taken is handled at
// once on the accepting thread, which only answers 503 and closes it.
// A slot is free from the start, not from when its thread first waits: a connection that comes
// before the threads have run is queued for them, not turned away as busy.
class SlotQueue : public httplib::TaskQueue {
 public:
  explicit SlotQueue(int slots) : m_free(slots) {
    for (int i = 0; i < slots; ++i) m_threads.emplace_back([this] { Work(); });
  }
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(m_mu);
      if (m_free > 0) {
        --m_free;
        m_jobs.push_back(std::move(fn));
        m_cv.notify_one();
        return;
      }
    }
    t_noSlot = true;
    fn();
    t_noSlot = false;
  }
  void shutdown() override {
    {
      std::lock_guard lock(m_mu);
      m_stop = true;
    }
    m_cv.notify_all();
    for (auto& t : m_threads) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(m_mu);
        m_cv.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) return;  // stopping
        fn = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      fn();
      std::lock_guard lock(m_mu);
      ++m_free;
    }
  }
  std::mutex m_mu;
  std::condition_variable m_cv;
  std::deque<std::function<void()>> m_jobs;
  std::vector<std::thread> m_threads;
  int m_free;  // slots not holding a connection
  bool m_stop = false;
};

int MillisUntil(Clock::time_point deadline) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

bool WaitFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int rc;
  do rc = ::poll(&p, 1, ms);
  while (rc < 0 && errno == EINTR);
  return rc > 0;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

const std::string kMultipartTypeName = Lower(kMultipartTypeHeader);

bool IsMultipartType(const std::string& lowerValue) {
  size_t start = lowerValue.find_first_not_of(" \t");
  return start != std::string::npos && lowerValue.compare(start, 19, "multipart/form-data") == 0;
}

// The connection as httplib reads it: one request at a time, through the limits.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(socket_t sock, const HttpLimits& limits, const std::function<void(const std::string&)>& onRefusal)
      : m_sock(sock), m_limits(limits), m_onRefusal(onRefusal) {}

  // Sends what is gathered, then waits up to the idle time for the next request's first byte.
  bool WaitForRequest() {
    if (!m_out.empty() && !Flush()) return false;
    if (!m_buf.empty()) return true;
    return WaitFor(m_sock, POLLIN, m_limits.idleSeconds * 1000);
  }
  void BeginRequest() {
    m_deadline = Clock::now() + std::chrono::seconds(m_limits.requestSeconds);
    m_head.clear();
    m_headPos = 0;
    m_haveHead = false;
    m_chunked = false;
    m_length = 0;
    m_bodyRead = 0;
  }
  // True when the connection may carry another request.
  bool CanContinue() const { return !m_failed && m_haveHead && !m_chunked && m_bodyRead == m_length; }

  bool is_readable() const override {
    if (m_headPos < m_head.size() || !m_buf.empty()) return true;
    return WaitFor(m_sock, POLLIN, MillisUntil(m_deadline));
  }
  bool is_writable() const override { return WaitFor(m_sock, POLLOUT, m_limits.writeSeconds * 1000); }

  ssize_t read(char* ptr, size_t size) override {
    if (m_failed) return -1;
    if (!m_haveHead && !ReadHead()) return -1;
    if (m_headPos < m_head.size()) {
      size_t n = std::min(size, m_head.size() - m_headPos);
      std::copy_n(m_head.data() + m_headPos, n, ptr);
      m_headPos += n;
      return static_cast<ssize_t>(n);
    }
    if (m_chunked) {
      // Chunk framing is small next to the cap; a body past it is refused while it arrives.
      if (m_bodyRead > m_limits.maxBodyBytes + m_limits.maxBodyBytes / 8 + 1024) {
        Refuse("413 Payload Too Large", "request too large");
        return -1;
      }
    } else {
      if (m_bodyRead >= m_length) return 0;
      size = std::min<size_t>(size, m_length - m_bodyRead);
    }
    ssize_t n = ReadRaw(ptr, size);
    if (n > 0) m_bodyRead += static_cast<size_t>(n);
    return n;
  }

  // Writes are gathered and sent together (the status and headers with the body, one packet)
  // before the next read and at the end of each request.
  ssize_t write(const char* ptr, size_t size) override {
    if (m_failed) return -1;
    m_out.append(ptr, size);
    if (m_out.size() >= 64 * 1024 && !Flush()) return -1;
    return static_cast<ssize_t>(size);
  }
  bool Flush() {
    size_t off = 0;
    while (off < m_out.size()) {
      // A reply fits the socket buffer nearly always: wait for room only when it is full.
      ssize_t n;
      do n = ::send(m_sock, m_out.data() + off, m_out.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
      while (n < 0 && errno == EINTR);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!is_writable()) break;
        continue;
      }
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    bool ok = off == m_out.size();
    m_out.clear();
    if (!ok) m_failed = true;
    return ok;
  }

  // Asked for every request; the connection's ends do not change, so they are looked up once.
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    if (m_peerPort < 0) Address(true, m_peerIp, m_peerPort);
    ip = m_peerIp;
    port = m_peerPort;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    if (m_localPort < 0) Address(false, m_localIp, m_localPort);
    ip = m_localIp;
    port = m_localPort;
  }
  socket_t socket() const override { return m_sock; }

  // Answers a refusal the guard decides itself and marks the connection for closing.
  void Refuse(const char* status, const std::string& msg) {
    m_out.clear();
    m_failed = true;
    if (m_onRefusal) m_onRefusal(msg);
    std::string body = RefusalBody(msg);
    std::string reply = std::string("HTTP/1.1 ") + status +
                        "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
    SendAllAndLinger(m_sock, reply, m_limits.writeSeconds * 1000);
  }

  // Sends `reply`, then reads and drops what the client is still sending for a moment, so the
  // close does not reset the connection before the client has read the answer.
  static void SendAllAndLinger(socket_t sock, const std::string& reply, int writeMs, int lingerMs = 500) {
    size_t off = 0;
    while (off < reply.size() && WaitFor(sock, POLLOUT, writeMs)) {
      ssize_t n = ::send(sock, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    ::shutdown(sock, SHUT_WR);
    auto until = Clock::now() + std::chrono::milliseconds(lingerMs);
    char sink[4096];
    std::size_t dropped = 0;
    while (dropped < (1u << 20) && WaitFor(sock, POLLIN, MillisUntil(until))) {
      ssize_t n = ::recv(sock, sink, sizeof sink, 0);
      if (n <= 0) break;
      dropped += static_cast<size_t>(n);
    }
  }

 private:
  // Raw bytes: the read-ahead buffer first, then the socket, within the request deadline.
  ssize_t ReadRaw(char* ptr, size_t size) {
    if (!m_buf.empty()) {
      size_t n = std::min(size, m_buf.size());
      std::copy_n(m_buf.data(), n, ptr);
      m_buf.erase(0, n);
      return static_cast<ssize_t>(n);
    }
    if (!m_out.empty() && !Flush()) return -1;  // "100 Continue" goes out before the body comes in
    ssize_t n = ::recv(m_sock, ptr, size, MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      m_failed = true;
      return -1;
    }
    if (!WaitFor(m_sock, POLLIN, MillisUntil(m_deadline))) {
      Refuse("408 Request Timeout", "request too slow");
      return -1;
    }
    do n = ::recv(m_sock, ptr, size, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) m_failed = true;
    return n;
  }

  // Reads the request line and headers whole, within the caps, and hands httplib a checked
  // copy: no Range, a multipart type moved aside (kMultipartTypeHeader), and "Connection:
  // close" after a chunked body (its end is not tracked here).
  bool ReadHead() {
    size_t end = std::string::npos;
    size_t scanned = 0;
    int lines = 0;
    for (;;) {
      while (end == std::string::npos) {
        size_t nl = m_buf.find('\n', scanned);
        if (nl == std::string::npos) break;
        size_t lineLen = nl + 1 - scanned;
        scanned = nl + 1;
        if (lineLen <= 2 && lines > 0) end = scanned;  // the empty line ends the block
        else if (++lines > m_limits.maxHeaderLines + 1) {
          Refuse("431 Request Header Fields Too Large", "too many request headers");
          return false;
        }
      }
      if (end != std::string::npos) break;
      if (m_buf.size() > m_limits.maxHeaderBytes) {
        Refuse("431 Request Header Fields Too Large", "request headers too large");
        return false;
      }
      char tmp[4096];
      ssize_t n = ::recv(m_sock, tmp, sizeof tmp, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        if (!WaitFor(m_sock, POLLIN, MillisUntil(m_deadline))) {
          if (!m_buf.empty()) Refuse("408 Request Timeout", "request too slow");
          m_failed = true;
          return false;
        }
        do n = ::recv(m_sock, tmp, sizeof tmp, 0);
        while (n < 0 && errno == EINTR);
      }
      if (n <= 0) {
        m_failed = true;
        return false;
      }
      m_buf.append(tmp, static_cast<size_t>(n));
    }
    if (end > m_limits.maxHeaderBytes) {
      Refuse("431 Request Header Fields Too Large", "request headers too large");
      return false;
    }
    std::string block = m_buf.substr(0, end);
    m_buf.erase(0, end);

    std::vector<std::string> kept;
    size_t pos = 0;
    bool first = true;
    while (pos < block.size()) {
      size_t nl = block.find('\n', pos);
      std::string line = block.substr(pos, nl + 1 - pos);
      pos = nl + 1;
      if (line == "\r\n" || line == "\n") break;
      if (first) {
        first = false;
        kept.push_back(line);
        continue;
      }
      size_t colon = line.find(':');
      std::string name = Lower(line.substr(0, colon == std::string::npos ? 0 : colon));
      std::string value = colon == std::string::npos ? "" : Lower(line.substr(colon + 1));
      if (name == "range" || name == "if-range" || name == kMultipartTypeName) continue;
      if (name == "content-type" && IsMultipartType(value)) {
        kept.push_back(std::string(kMultipartTypeHeader) + ":" + line.substr(colon + 1));
        continue;
      }
      if (name == "content-length") {
        std::string digits;
        for (char c : value)
          if (c >= '0' && c <= '9') digits += c;
        if (digits.size() > 12 || (!digits.empty() && std::stoull(digits) > m_limits.maxBodyBytes)) {
          Refuse("413 Payload Too Large", "request too large");
          return false;
        }
        if (!digits.empty()) m_length = std::stoull(digits);
      }
      if (name == "transfer-encoding" && value.find("chunked") != std::string::npos) m_chunked = true;
      kept.push_back(line);
    }
    if (m_chunked) {
      m_length = 0;
      std::erase_if(kept, [](const std::string& l) { return Lower(l).rfind("connection:", 0) == 0; });
      kept.push_back("Connection: close\r\n");
    }
    for (auto& l : kept) m_head += l;
    m_head += "\r\n";
    m_haveHead = true;
    return true;
  }

  void Address(bool peer, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int rc = peer ? ::getpeername(m_sock, reinterpret_cast<sockaddr*>(&addr), &len)
                  : ::getsockname(m_sock, reinterpret_cast<sockaddr*>(&addr), &len);
    ip.clear();
    port = 0;
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      port = ntohs(a->sin6_port);
    }
    ip = text;
  }

  socket_t m_sock;
  const HttpLimits& m_limits;
  const std::function<void(const std::string&)>& m_onRefusal;
  std::string m_buf;   // bytes read ahead of what httplib took
  std::string m_head;  // the checked header block being handed over
  std::string m_out;   // reply bytes not yet sent
  size_t m_headPos = 0;
  bool m_haveHead = false;
  bool m_chunked = false;
  bool m_failed = false;
  size_t m_length = 0;
  size_t m_bodyRead = 0;
  Clock::time_point m_deadline;
  mutable std::string m_peerIp, m_localIp;
  mutable int m_peerPort = -1, m_localPort = -1;
};

}  // namespace

GuardedServer::GuardedServer(HttpLimits limits, std::function<void(const std::string&)> onRefusal)
    : m_limits(limits), m_onRefusal(std::move(onRefusal)) {
  set_payload_max_length(m_limits.maxBodyBytes);
  set_read_timeout(m_limits.requestSeconds, 0);
  set_write_timeout(m_limits.writeSeconds, 0);
  set_keep_alive_timeout(m_limits.idleSeconds);
  int slots = std::max(1, m_limits.maxConnections);
  new_task_queue = [slots] { return new SlotQueue(slots); };
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  if (t_noSlot) {
    if (m_onRefusal) m_onRefusal("server busy");
    std::string body = RefusalBody("server busy");
    GuardedStream::SendAllAndLinger(sock,
                                    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; "
                                    "charset=utf-8\r\nRetry-After: 1\r\nConnection: close\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body,
                                    100, 20);  // on the accepting thread: keep it short
    ::close(sock);
    return true;
  }
  ++m_open;
  int one = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  {
    GuardedStream strm(sock, m_limits, m_onRefusal);
    for (int left = 100000; left > 0 && is_running(); --left) {
      if (!strm.WaitForRequest()) break;
      strm.BeginRequest();
      bool closed = false;
      bool ok = process_request(strm, left == 1, closed, [](httplib::Request& req) { req.ranges.clear(); });
      if (!strm.Flush() || !ok || closed || !strm.CanContinue()) break;
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  --m_open;
  return true;
}

}  // namespace server
