/*
 * Resolves a host name to an IPv4 address without holding up the caller. The constructor settles a
 * dotted address on the spot; for a name it starts a detached thread that runs the lookup and
 * stores the outcome in Shared. Poll, Address and Error read that state under the same lock.
 */
#include "engine/net/NameResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <mutex>
#include <thread>

namespace engine {

namespace {

bool SystemLookup(const std::string& host, uint32_t* address, std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    *error = "cannot resolve " + host + ": " + gai_strerror(rc);
    return false;
  }
  *address = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(res);
  return true;
}

}  // namespace

struct NameResolver::Shared {
  mutable std::mutex lock;
  State state = State::Pending;
  uint32_t address = 0;
  std::string error;
};

// The function is copied when a resolver starts its thread, so replacing it affects later
// resolvers but not lookups already running.
NameResolver::Lookup& NameResolver::LookupFunction() {
  static Lookup lookup = SystemLookup;
  return lookup;
}

NameResolver::NameResolver(const std::string& host) : m_shared(std::make_shared<Shared>()) {
  in_addr dotted{};
  if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
    // No lock is needed here, since no thread shares the state yet.
    m_shared->state = State::Resolved;
    m_shared->address = dotted.s_addr;
    return;
  }
  // The thread owns a share of the state, so it may outlive this resolver.
  std::thread([shared = m_shared, host, lookup = LookupFunction()] {
    uint32_t address = 0;
    std::string error;
    // The lookup runs before the lock is taken, so a slow one does not make Poll wait.
    bool ok = lookup(host, &address, &error);
    std::lock_guard g(shared->lock);
    shared->state = ok ? State::Resolved : State::Failed;
    shared->address = address;
    shared->error = std::move(error);
  }).detach();
}

NameResolver::~NameResolver() = default;

NameResolver::State NameResolver::Poll() const {
  std::lock_guard g(m_shared->lock);
  return m_shared->state;
}

uint32_t NameResolver::Address() const {
  std::lock_guard g(m_shared->lock);
  return m_shared->address;
}

std::string NameResolver::Error() const {
  std::lock_guard g(m_shared->lock);
  return m_shared->error;
}

}  // namespace engine
