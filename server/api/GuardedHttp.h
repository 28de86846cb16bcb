#pragma once
// An httplib server whose connections are read through limits a hostile client cannot pass:
// the header block and the body (sized or chunked) are capped while they are read, a request
// must arrive within a deadline and an idle keep-alive connection is dropped, writes time out,
// and a connection beyond the fixed number of slots gets a 503 at once instead of waiting.
// Range headers are dropped: API replies are never partial.
#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "server/api/HttpLimits.h"

namespace server {


class GuardedServer : public httplib::Server {
 public:
  // `onRefusal` hears the text of every refusal the guard answers itself (for the metrics).
  GuardedServer(HttpLimits limits, std::function<void(const std::string&)> onRefusal);
  int openConnections() const { return m_open; }
  const HttpLimits& limits() const { return m_limits; }

 private:
  bool process_and_close_socket(socket_t sock) override;

  HttpLimits m_limits;
  std::function<void(const std::string&)> m_onRefusal;
  std::atomic<int> m_open{0};
};

// A multipart body reaches the handlers unread: the guard moves its Content-Type value to
// this header (httplib's own multipart reader costs more than all the rest of a request) and
// drops the header when a client sends it.
inline constexpr const char* kMultipartTypeHeader = "X-HS-Multipart-Type";

// The JSON refusal body every API refusal uses.
std::string RefusalBody(const std::string& msg);

}  // namespace server
