#pragma once
// Token buckets by key (a uid, an address): `rate` requests a second with bursts of `burst`.
// Each node counts its own; behind a balancer the per-node rate is the total over the nodes.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class RateLimiter {
 public:
  // `rate` 0 turns the limiter off.
  RateLimiter(double rate, double burst) : m_rate(rate), m_burst(burst) {}
  // Takes one token for `key` at `nowSeconds`; false when none is left.
  bool Take(const std::string& key, double nowSeconds);
  // True when `key` has a token, without taking it.
  bool Peek(const std::string& key, double nowSeconds);

 private:
  struct Bucket {
    double tokens;
    double at;
  };
  Bucket& Refill(const std::string& key, double now);
  double m_rate, m_burst;
  std::mutex m_mu;
  std::unordered_map<std::string, Bucket> m_buckets;
  double m_lastSweep = 0;
};

}  // namespace server
