#pragma once
// The checks every signed request passes before it reaches the game rules: a well-formed time
// stamp within the window, a well-formed random string, the signature over both and the salt,
// and a (time stamp, random string) pair not seen before inside the window.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace server {

// The signature: the three texts sorted by ordinal comparison, concatenated, SHA-1 as lower-case
// hex, then MD5 of that text as upper-case hex.
std::string ComputeSign(const std::string& timeStamp, const std::string& randomStr, const std::string& salt);

class RequestGuard {
 public:
  RequestGuard(std::string salt, std::int64_t windowSeconds);

  // Empty when the request may pass, else the refusal text.  Records the pair on success.
  std::string Check(const std::string& timeStamp, const std::string& randomStr, const std::string& sign,
                    std::int64_t now);

 private:
  std::string m_salt;
  std::int64_t m_window;
  std::mutex m_mu;
  std::unordered_set<std::string> m_seen;
  std::map<std::int64_t, std::vector<std::string>> m_byStamp;  // for forgetting old pairs
};

}  // namespace server
