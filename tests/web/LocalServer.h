#pragma once
// An httplib server on an ephemeral loopback port, running on its own thread for one test.
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

class LocalServer {
 public:
  httplib::Server server;

  void Start() {
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_tcp_nodelay(true);
    // httplib listens with a backlog of 5: raise it so bursts of new connections are not reset.
    int fd = -1;
    server.set_socket_options([&fd](socket_t sock) {
      int yes = 1;
      ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
      fd = sock;
    });
    port = server.bind_to_any_port("127.0.0.1");
    if (fd >= 0) ::listen(fd, 1024);
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  int port = 0;
  std::thread thread;
};

// A loopback port with nobody listening: bound once to learn a free number, then closed.
inline int DeadPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Accepts one connection, reads the request head, writes `reply` and closes: a server that
// hangs up in the middle of its answer.
class RawServer {
 public:
  explicit RawServer(std::string reply) : m_reply(std::move(reply)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    m_thread = std::thread([this] {
      int c = ::accept(m_fd, nullptr, nullptr);
      if (c < 0) return;
      std::string got;
      char buf[4096];
      while (got.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, n);
      }
      // Read the body too when a length was announced.
      size_t head = got.find("\r\n\r\n");
      size_t cl = got.find("Content-Length: ");
      if (head != std::string::npos && cl != std::string::npos && cl < head) {
        size_t want = head + 4 + std::stoul(got.substr(cl + 16));
        while (got.size() < want) {
          ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          got.append(buf, n);
        }
      }
      received = got;
      ::send(c, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
      ::shutdown(c, SHUT_RDWR);
      ::close(c);
    });
  }
  ~RawServer() { Join(); }
  // Waits until the one connection was served (or stops waiting for it).
  void Join() {
    if (m_fd >= 0) {
      ::shutdown(m_fd, SHUT_RDWR);
    }
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  std::string received;  // the request as it came off the wire, valid after Join()
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/x"; }
  int port = 0;

 private:
  std::string m_reply;
  int m_fd = -1;
  std::thread m_thread;
};
