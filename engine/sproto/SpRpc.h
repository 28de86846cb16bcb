#pragma once
// sproto RPC: a host schema (the messages we receive requests of), an attached remote schema
// (the messages we send requests of), the package header type and the table of open sessions.
//
// Every message is pack(header ‖ body).  A request's header carries `type` (the protocol tag)
// and, when a reply is wanted, `session`; a response's header carries only `session`.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/sproto/SpObject.h"
#include "engine/sproto/SpSchema.h"

namespace engine {

// The decoded header of one message.
struct SpRpcHeader {
  std::optional<int64_t> type;
  std::optional<int64_t> session;
  SpObject ud;
  size_t bodyOffset = 0;  // where the body starts in the unpacked message
};

// One dispatched message.
struct SpRpcMessage {
  enum class Kind { Request, Response } kind = Kind::Request;
  // Request: the host protocol.  Response: the protocol recorded for the session (may be null
  // when the session was entered without one).
  const SpProtocol* protocol = nullptr;
  std::optional<int64_t> session;
  SpObject arg;  // nil when the message has no body type
  SpObject ud;
};

class SpRpc {
 public:
  // Throws SpError("type <name> not found") when the host schema lacks the package type.
  SpRpc(std::shared_ptr<const SpSchema> host, std::string_view packageName = "package");

  void Attach(std::shared_ptr<const SpSchema> remote);
  const SpSchema& Host() const { return *m_host; }
  const SpSchema* Remote() const { return m_remote.get(); }
  const SpType& Package() const { return *m_package; }

  // Appends the packed request for the remote protocol `proto`.  A session of nullopt sends no
  // session (no reply wanted); otherwise the session is entered as open.  Throws SpError for an
  // unknown protocol or a value the request type cannot carry (nothing is entered then).
  void Request(std::string_view proto, const SpObject* arg, std::optional<int64_t> session, std::string& out,
               const SpObject* ud = nullptr);
  // Appends the packed response to a host protocol's request.
  void Response(const SpProtocol& proto, const SpObject* arg, std::optional<int64_t> session, std::string& out,
                const SpObject* ud = nullptr) const;

  // Open sessions.  A session entered with no protocol answers with no body.
  void AddSession(int64_t session, const SpProtocol* proto);
  // Enters `session` for the remote protocol with `tag` (none found: entered without protocol).
  // Session 0 enters nothing.
  void AddSession(int64_t session, int tag);
  // Removes and returns the entry: nullopt when the session is not open.
  std::optional<const SpProtocol*> TakeSession(int64_t session);
  std::optional<const SpProtocol*> FindSession(int64_t session) const;
  size_t OpenSessions() const;

  // Unpacks `packed` into `unpacked` and decodes its header.  Throws SpError.
  SpRpcHeader DecodeHeader(std::string_view packed, std::string& unpacked) const;

  // The standard dispatch: a request is decoded with the host protocol of its tag (throws
  // "<tag> not found" for an unknown tag); a response closes its session (throws
  // "Unknown session" / "session not found") and is decoded with the recorded response type.
  SpRpcMessage Dispatch(std::string_view packed);

 private:
  std::shared_ptr<const SpSchema> m_host;
  std::shared_ptr<const SpSchema> m_remote;
  const SpType* m_package = nullptr;
  mutable std::mutex m_sessionLock;  // senders on other threads (a heartbeat) enter sessions too
  std::unordered_map<int64_t, const SpProtocol*> m_sessions;
  std::string m_scratch;
};

}  // namespace engine
