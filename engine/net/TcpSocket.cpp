/*
 * Wraps POSIX sockets and a wake-up pipe, turning failures into text or return values. A client
 * connects in steps: BeginConnect starts a non-blocking connect, PollWritable tells when it has
 * ended, and FinishConnect reads the outcome and switches to the blocking mode that SendAll and
 * Receive expect. A listener hands out connected sockets through Accept. WaitReadable can watch a
 * WakePipe beside the socket, so another thread can end the wait.
 */
#include "engine/net/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

namespace {

std::string ErrnoText(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

bool Resolve(const std::string& host, int port, sockaddr_in& addr, std::string* error) {
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  // The cast above wraps an out-of-range port (70000 becomes 4464), so such a port is refused
  // before the address is used.
  if (port < 0 || port > 65535) {
    if (error) *error = "invalid port " + std::to_string(port);
    return false;
  }
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    if (error) *error = "cannot resolve " + host + ": " + gai_strerror(rc);
    return false;
  }
  addr.sin_addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
  freeaddrinfo(res);
  return true;
}

void SetBlocking(int fd, bool blocking) {
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK));
}

}  // namespace

TcpSocket::~TcpSocket() {
  if (m_fd >= 0) ::close(m_fd);
}

bool TcpSocket::BeginConnect(const std::string& host, int port, std::string* error) {
  sockaddr_in addr;
  if (!Resolve(host, port, addr, error)) return false;
  return BeginConnect(addr.sin_addr.s_addr, port, error);
}

bool TcpSocket::Open(std::string* error) {
  // An open descriptor is kept, so the handle obtained from an earlier Open is the one that
  // BeginConnect connects.
  if (m_fd >= 0) return true;
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) {
    if (error) *error = ErrnoText("socket", errno);
    return false;
  }
  SetBlocking(m_fd, false);
  return true;
}

bool TcpSocket::BeginConnect(uint32_t address, int port, std::string* error) {
  if (port < 0 || port > 65535) {
    if (error) *error = "invalid port " + std::to_string(port);
    return false;
  }
  if (!Open(error)) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = address;
  // EINPROGRESS is the normal answer of a non-blocking connect; the real outcome is collected
  // later by FinishConnect.
  if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    if (error) *error = ErrnoText("connect", errno);
    return false;
  }
  return true;
}

bool TcpSocket::PollWritable(int timeoutUs) const {
  if (m_fd < 0) return false;
  pollfd p{m_fd, POLLOUT, 0};
  // Rounds up to whole milliseconds: 1500 us waits 2 ms, and 1 us waits 1 ms instead of becoming a
  // plain check.
  int ms = timeoutUs <= 0 ? 0 : (timeoutUs + 999) / 1000;
  // A failed connect may show up as an error or hang-up, which also counts as finished.
  return ::poll(&p, 1, ms) > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP));
}

bool TcpSocket::FinishConnect(std::string* error) {
  if (m_fd < 0) {
    if (error) *error = "no socket";
    return false;
  }
  int err = 0;
  socklen_t len = sizeof err;
  // Reading SO_ERROR also clears it, so the connect error can be fetched only once.
  if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  if (err != 0) {
    if (error) *error = ErrnoText("connect", err);
    return false;
  }
  // Connected only if the peer address is known (a refused connect can report no error yet).
  sockaddr_in peer;
  socklen_t plen = sizeof peer;
  if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) {
    if (error) *error = ErrnoText("connect", errno == ENOTCONN ? ECONNREFUSED : errno);
    return false;
  }
  SetBlocking(m_fd, true);
  return true;
}

bool TcpSocket::SetSendTimeout(int milliseconds) {
  // Split into seconds and microseconds: 1500 ms gives 1 s and 500000 us. Zero means no time
  // limit.
  timeval tv{milliseconds / 1000, (milliseconds % 1000) * 1000};
  return m_fd >= 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

void TcpSocket::SetNoDelay(bool on) {
  int v = on ? 1 : 0;
  if (m_fd >= 0) ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
}

// On failure part of the data may already have been sent, and the caller is not told how much.
bool TcpSocket::SendAll(const void* data, size_t size, std::string* error) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // ends the process by default.
    ssize_t n = ::send(m_fd, p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      // On a blocking socket EAGAIN means the send time-out ran out, so it is reported as a
      // time-out.
      if (error) *error = ErrnoText("send", errno == EAGAIN ? ETIMEDOUT : errno);
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

long TcpSocket::Receive(void* buffer, size_t size, std::string* error) {
  for (;;) {
    ssize_t n = ::recv(m_fd, buffer, size, 0);
    if (n >= 0) return long(n);
    if (errno == EINTR) continue;
    if (error) *error = ErrnoText("recv", errno);
    return -1;
  }
}

bool TcpSocket::WaitReadable(int timeoutMs, int wakeFd) const {
  pollfd p[2] = {{m_fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int n = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
  if (n <= 0) return false;
  // A wake-up wins even when data is waiting too; the byte stays in the pipe until Drain.
  if (wakeFd >= 0 && (p[1].revents & POLLIN)) return false;
  // Errors and hang-ups count as readable, so the following Receive can report them.
  return p[0].revents != 0;
}

void TcpSocket::Shutdown() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

void TcpSocket::SetLingerReset() {
  if (m_fd < 0) return;
  // Lingering switched on with zero seconds makes close drop unsent data and send a reset.
  linger l{1, 0};
  ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

TcpListener::~TcpListener() { Close(); }

int TcpListener::Listen(const std::string& host, int port, std::string* error, int backlog) {
  sockaddr_in addr;
  if (!Resolve(host, port, addr, error)) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = ErrnoText("socket", errno);
    return -1;
  }
  // Lets a restarted server bind its port while old connections on it are still in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0) {
    // The text is built before close, which could overwrite errno.
    if (error) *error = ErrnoText("bind/listen", errno);
    ::close(fd);
    return -1;
  }
  // For port 0 the system picks the port at bind, so the actual number is read back here.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  m_fd = fd;
  return ntohs(addr.sin_port);
}

std::unique_ptr<TcpSocket> TcpListener::Accept(int timeoutMs) {
  int fd = m_fd;
  if (fd < 0) return nullptr;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return nullptr;
  int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return nullptr;
  return std::make_unique<TcpSocket>(c);
}

void TcpListener::Close() {
  // The exchange gives the descriptor to a single caller, so repeated Close calls and the
  // destructor close it once.
  int fd = m_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

WakePipe::WakePipe() {
  // Both ends are non-blocking: Wake returns at once even when the pipe is full, which is still
  // readable, and the loop in Drain ends when the pipe is empty.
  if (::pipe2(m_fd, O_CLOEXEC | O_NONBLOCK) != 0) m_fd[0] = m_fd[1] = -1;
}

WakePipe::~WakePipe() {
  if (m_fd[0] >= 0) ::close(m_fd[0]);
  if (m_fd[1] >= 0) ::close(m_fd[1]);
}

void WakePipe::Wake() {
  char c = 1;
  if (m_fd[1] >= 0) [[maybe_unused]] ssize_t n = ::write(m_fd[1], &c, 1);
}

void WakePipe::Drain() {
  char buf[64];
  while (m_fd[0] >= 0 && ::read(m_fd[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace engine
