/*
 * Checks a signed request in order of cost: presence and shape of the texts first, then the time
 * window, and last the signature, recomputed with the salt and compared with the one sent.
 */
#include "server/api/RequestGuard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "engine/crypto/Digest.h"

namespace server {

std::string ComputeSign(const std::string& timeStamp, const std::string& randomStr, const std::string& salt) {
  // Byte order equals UTF-16 code-unit order for the ASCII texts that reach here.
  std::array<std::string, 3> parts{timeStamp, randomStr, salt};
  std::sort(parts.begin(), parts.end());
  std::string md5 = engine::Md5Hex(engine::Sha1Hex(parts[0] + parts[1] + parts[2]));
  for (char& c : md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return md5;
}

namespace {
bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered without an early exit, so the time taken does not tell how many
  // leading characters matched.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}
}  // namespace

RequestGuard::RequestGuard(std::string salt, std::int64_t windowSeconds)
    : m_salt(std::move(salt)), m_window(windowSeconds) {}

std::string RequestGuard::Check(const std::string& timeStamp, const std::string& randomStr, const std::string& sign,
                                std::int64_t now) const {
  if (timeStamp.empty() || randomStr.empty() || sign.empty()) return "missing signature parameters";
  std::int64_t ts = 0;
  // Twelve digits at most keep the value far inside 64 bits, and the digit test refuses a minus
  // sign, which from_chars would accept.
  if (timeStamp.size() > 12 || !std::all_of(timeStamp.begin(), timeStamp.end(), ::isdigit) ||
      std::from_chars(timeStamp.data(), timeStamp.data() + timeStamp.size(), ts).ec != std::errc())
    return "malformed timeStamp";
  if (randomStr.size() > 32 || !std::all_of(randomStr.begin(), randomStr.end(), ::isalnum))
    return "malformed randomStr";
  // Both ends count as inside: with now 1000 and a window of 300, 700 and 1300 pass while 699 and
  // 1301 are refused.
  if (ts < now - m_window || ts > now + m_window) return "timeStamp outside the allowed window";
  if (!ConstantTimeEqual(ComputeSign(timeStamp, randomStr, m_salt), sign)) return "bad sign";
  return {};
}

}  // namespace server
