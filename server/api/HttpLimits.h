#pragma once
// What one connection of the API server may send and how long it may take.
#include <cstddef>

namespace server {

struct HttpLimits {
  std::size_t maxBodyBytes = 64 * 1024;
  std::size_t maxHeaderBytes = 16 * 1024;  // request line and header lines together
  int maxHeaderLines = 64;
  int requestSeconds = 10;  // from the first byte of a request to the end of its body
  int idleSeconds = 5;      // keep-alive wait for the next request
  int writeSeconds = 10;
  int maxConnections = 128;  // one thread each
};

}  // namespace server
