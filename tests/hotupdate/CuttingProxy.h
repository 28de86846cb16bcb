#pragma once
// A loopback TCP proxy that passes the first `cutAfter` bytes of each response on and then
// closes both sides: with a small count the connection ends inside the response headers, as a
// flaky mobile network or a crashing proxy does.  The first `cutCount` connections are cut
// (all when 0); later ones pass whole.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

class CuttingProxy {
 public:
  // As `cutAfter`: pass the whole header block of the response and not a byte of its body.
  static constexpr long kAfterHeaders = -2;

  CuttingProxy(int upstreamPort, long cutAfter, int cutCount = 0)
      : m_upstream(upstreamPort), m_cutAfter(cutAfter), m_cutCount(cutCount) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 16);
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    m_thread = std::thread([this] { Run(); });
  }
  ~CuttingProxy() {
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    ::close(m_listen);
  }
  int port = 0;
  std::atomic<int> connections{0};

 private:
  static sockaddr_in Loopback(int p) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(p));
    return a;
  }
  void Run() {
    while (!m_stop) {
      int client = ::accept(m_listen, nullptr, nullptr);
      if (client < 0) return;
      const int n = ++connections;
      Serve(client, m_cutCount == 0 || n <= m_cutCount ? m_cutAfter : -1);
      ::close(client);
    }
  }
  // Forwards both ways until either side closes or `cut` response bytes have passed.
  void Serve(int client, long cut) {
    int up = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(m_upstream);
    if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(up);
      return;
    }
    long passed = 0;
    std::string head;  // the response so far, while looking for the end of its headers
    char buf[16384];
    for (;;) {
      pollfd fds[2] = {{client, POLLIN, 0}, {up, POLLIN, 0}};
      if (::poll(fds, 2, 5000) <= 0 || m_stop) break;
      if (fds[0].revents) {
        ssize_t r = ::read(client, buf, sizeof buf);
        if (r <= 0 || ::write(up, buf, size_t(r)) != r) break;
      }
      if (fds[1].revents) {
        ssize_t r = ::read(up, buf, sizeof buf);
        if (r <= 0) break;
        if (cut == kAfterHeaders) {
          head.append(buf, size_t(r));
          if (size_t end = head.find("\r\n\r\n"); end != std::string::npos) cut = long(end + 4);
        }
        if (cut >= 0 && passed + r > cut) r = cut - passed;
        if (r > 0 && ::write(client, buf, size_t(r)) != r) break;
        passed += r;
        if (cut >= 0 && passed >= cut) break;
      }
    }
    ::close(up);
  }

  int m_listen = -1;
  int m_upstream;
  long m_cutAfter;
  int m_cutCount;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
