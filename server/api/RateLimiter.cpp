/*
 * Spends tokens from per-key buckets that fill by elapsed time, not by a timer: Take and Peek lock
 * the map, and Refill brings the bucket up to date before they test it.
 */
#include "server/api/RateLimiter.h"

#include <algorithm>

namespace server {

RateLimiter::Bucket& RateLimiter::Refill(const std::string& key, double now) {
  // Full buckets carry no state: forget them now and then so the map stays small.
  if (now - m_lastSweep > 60) {
    m_lastSweep = now;
    std::erase_if(m_buckets, [&](const auto& kv) { return kv.second.tokens + (now - kv.second.at) * m_rate >= m_burst; });
  }
  auto [it, fresh] = m_buckets.try_emplace(key, Bucket{m_burst, now});
  Bucket& b = it->second;
  if (!fresh) {
    // At rate 2 and burst 5, 1 token grows to 4 after 1.5 s and stops at 5 from 2 s on.
    b.tokens = std::min(m_burst, b.tokens + (now - b.at) * m_rate);
    b.at = now;
  }
  return b;
}

bool RateLimiter::Take(const std::string& key, double now) {
  if (m_rate <= 0) return true;
  std::lock_guard lock(m_mu);
  Bucket& b = Refill(key, now);
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

bool RateLimiter::Peek(const std::string& key, double now) {
  if (m_rate <= 0) return true;
  std::lock_guard lock(m_mu);
  return Refill(key, now).tokens >= 1;
}

}  // namespace server
