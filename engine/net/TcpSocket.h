#pragma once
// Plain POSIX TCP (IPv4): a client socket with a non-blocking connect and blocking I/O, and a
// listening socket.  Errors come back as text; nothing here throws.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class TcpSocket {
 public:
  TcpSocket() = default;
  explicit TcpSocket(int fd) : m_fd(fd) {}
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Creates the socket and starts connecting; false (with `error`) when that fails at once.
  // The host is a dotted IPv4 address or a name resolved to one (blocking: see NameResolver).
  bool BeginConnect(const std::string& host, int port, std::string* error);
  // Creates the (non-blocking) socket without connecting yet, so it has a handle.
  bool Open(std::string* error);
  // Starts connecting to an IPv4 address (network byte order), opening the socket if needed.
  bool BeginConnect(uint32_t address, int port, std::string* error);
  // Whether the pending connect has finished (either way) within `timeoutUs`.
  bool PollWritable(int timeoutUs) const;
  // After PollWritable: false (with `error`) when the connect failed.  Switches to blocking I/O.
  bool FinishConnect(std::string* error);

  bool SetSendTimeout(int milliseconds);
  void SetNoDelay(bool on);
  // Sends every byte (blocking, within the send time-out); false with `error` otherwise.
  bool SendAll(const void* data, size_t size, std::string* error);
  // Blocking receive: bytes read, 0 when the peer closed (or Shutdown was called), -1 on error.
  long Receive(void* buffer, size_t size, std::string* error);
  // Waits up to `timeoutMs` for data to read (or a close); -1 waits forever.  `wakeFd`, when
  // not -1, is polled too and makes the call return false when readable.
  bool WaitReadable(int timeoutMs, int wakeFd = -1) const;

  // Ends both directions; a Receive blocked on another thread returns.  The descriptor stays
  // valid until the object is destroyed, so no other socket can take its number meanwhile.
  void Shutdown();
  // Makes the eventual close a reset instead of an orderly close (tests of a peer resetting).
  void SetLingerReset();
  int Handle() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

class TcpListener {
 public:
  ~TcpListener();
  // Binds and listens; returns the bound port (the ephemeral one for port 0) or -1.
  int Listen(const std::string& host, int port, std::string* error, int backlog = 64);
  // Waits up to `timeoutMs` for a connection; nullptr on time-out or after Close.
  std::unique_ptr<TcpSocket> Accept(int timeoutMs);
  void Close();
  // The listening descriptor, for servers that wait on it in their own event loop.
  int Handle() const { return m_fd; }

 private:
  std::atomic<int> m_fd{-1};
};

// A self-pipe to wake a thread blocked in poll().
class WakePipe {
 public:
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  void Wake();
  void Drain();
  int ReadFd() const { return m_fd[0]; }

 private:
  int m_fd[2] = {-1, -1};
};

}  // namespace engine
