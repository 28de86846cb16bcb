#pragma once
// Host-name lookup that never blocks its caller: the lookup runs on a thread of its own and the
// caller polls for the result once a frame.  A caller that gives up (time-out, a new connect)
// simply drops the resolver; a lookup still running finishes in the background and is ignored.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class NameResolver {
 public:
  enum class State { Pending, Resolved, Failed };

  // A dotted IPv4 address resolves at once, without a thread.
  explicit NameResolver(const std::string& host);
  ~NameResolver();
  NameResolver(const NameResolver&) = delete;
  NameResolver& operator=(const NameResolver&) = delete;

  State Poll() const;
  // Once resolved: the IPv4 address in network byte order.
  uint32_t Address() const;
  // Once failed: why.
  std::string Error() const;

  // The lookup itself: fills `address` (network order) or `error`.  Tests replace it.
  using Lookup = std::function<bool(const std::string& host, uint32_t* address, std::string* error)>;
  static Lookup& LookupFunction();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

}  // namespace engine
