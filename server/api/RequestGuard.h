#pragma once
// The checks every signed request passes before it reaches the game rules: a well-formed time
// stamp within the window, a well-formed random string and the signature over both and the salt.
// Whether the (time stamp, random string) pair was seen before is the store's check: it is
// shared by every node and survives a restart.
#include <cstdint>
#include <string>

namespace server {

// The signature: the three texts sorted by ordinal comparison, concatenated, SHA-1 as lower-case
// hex, then MD5 of that text as upper-case hex.
std::string ComputeSign(const std::string& timeStamp, const std::string& randomStr, const std::string& salt);

class RequestGuard {
 public:
  RequestGuard(std::string salt, std::int64_t windowSeconds);

  // Empty when the request may pass, else the refusal text.
  std::string Check(const std::string& timeStamp, const std::string& randomStr, const std::string& sign,
                    std::int64_t now) const;

 private:
  std::string m_salt;
  std::int64_t m_window;
};

}  // namespace server
