/*
 * Writes requests and responses as packed messages and reads incoming ones back, matching
 * responses to requests through a table of open sessions. Request and Response both end in
 * EncodeMessage; Dispatch runs DecodeHeader, then decodes the body from bodyOffset on. Outgoing
 * requests are looked up in the attached remote schema, so Attach must come before Request. The
 * lock covers the session table alone: Dispatch reuses m_scratch, so calls to it must not overlap.
 */
#include "engine/sproto/SpRpc.h"

#include "engine/sproto/SpCodec.h"
#include "engine/sproto/SpError.h"
#include "engine/sproto/SpPack.h"

namespace engine {

SpRpc::SpRpc(std::shared_ptr<const SpSchema> host, std::string_view packageName) : m_host(std::move(host)) {
  if (!m_host) throw SpError("sproto host schema is missing");
  m_package = m_host->GetType(packageName);
  if (!m_package) throw SpError("type " + std::string(packageName) + " not found");
}

void SpRpc::Attach(std::shared_ptr<const SpSchema> remote) { m_remote = std::move(remote); }

namespace {

void EncodeMessage(const SpType& package, std::optional<int64_t> type, std::optional<int64_t> session,
                   const SpObject* ud, const SpType* body, const SpObject* arg, std::string& out) {
  SpObject header = SpObject::NewTable();
  if (type) header["type"] = *type;
  if (session) header["session"] = *session;
  if (ud && !ud->IsNil()) header["ud"] = *ud;
  thread_local std::string plain;
  // The buffer outlives the call and SpEncode appends to it, so bytes of the last message, even
  // one that threw halfway, have to go first.
  plain.clear();
  SpEncode(package, header, plain);
  if (body) SpEncode(*body, arg ? *arg : SpObject(), plain);
  SpPack(plain, out);
}

}  // namespace

void SpRpc::Request(std::string_view proto, const SpObject* arg, std::optional<int64_t> session, std::string& out,
                    const SpObject* ud) {
  if (!m_remote) throw SpError("no remote schema attached");
  const SpProtocol* p = m_remote->GetProtocol(proto);
  if (!p) throw SpError(std::string(proto) + " not found");
  EncodeMessage(*m_package, p->tag, session, ud, p->request, arg, out);
  // The session is open before the caller can send `out`, so even an immediate reply finds its
  // entry.
  if (session) AddSession(*session, p);
}

void SpRpc::Response(const SpProtocol& proto, const SpObject* arg, std::optional<int64_t> session, std::string& out,
                     const SpObject* ud) const {
  // Without a response type EncodeMessage would drop `arg` unnoticed, so a value is refused here
  // instead.
  if (proto.confirm && arg && !arg->IsNil()) throw SpError("nil expected");
  EncodeMessage(*m_package, std::nullopt, session, ud, proto.response, arg, out);
}

void SpRpc::AddSession(int64_t session, const SpProtocol* proto) {
  std::lock_guard lock(m_sessionLock);
  m_sessions[session] = proto;
}

void SpRpc::AddSession(int64_t session, int tag) {
  if (session == 0) return;
  AddSession(session, m_remote ? m_remote->GetProtocol(tag) : nullptr);
}

// A null pointer in the result means open without a protocol, unlike nullopt. Lookup and erase
// share one lock, so two callers can't take the same entry.
std::optional<const SpProtocol*> SpRpc::TakeSession(int64_t session) {
  std::lock_guard lock(m_sessionLock);
  auto it = m_sessions.find(session);
  if (it == m_sessions.end()) return std::nullopt;
  const SpProtocol* p = it->second;
  m_sessions.erase(it);
  return p;
}

std::optional<const SpProtocol*> SpRpc::FindSession(int64_t session) const {
  std::lock_guard lock(m_sessionLock);
  auto it = m_sessions.find(session);
  if (it == m_sessions.end()) return std::nullopt;
  return it->second;
}

size_t SpRpc::OpenSessions() const {
  std::lock_guard lock(m_sessionLock);
  return m_sessions.size();
}

SpRpcHeader SpRpc::DecodeHeader(std::string_view packed, std::string& unpacked) const {
  unpacked.clear();
  SpUnpack(packed, unpacked);
  SpObject header;
  SpRpcHeader h;
  h.bodyOffset = SpDecode(*m_package, unpacked, header);
  // A `type` that is missing or not an integer leaves h.type empty, and Dispatch then takes the
  // message for a response.
  if (const SpObject* t = header.Find("type"); t && t->IsInteger()) h.type = t->AsInteger();
  if (const SpObject* s = header.Find("session"); s && s->IsInteger()) h.session = s->AsInteger();
  if (SpObject* ud = header.Find("ud")) h.ud = std::move(*ud);
  return h;
}

SpRpcMessage SpRpc::Dispatch(std::string_view packed) {
  SpRpcHeader h = DecodeHeader(packed, m_scratch);
  std::string_view body = std::string_view(m_scratch).substr(h.bodyOffset);
  SpRpcMessage m;
  m.session = h.session;
  m.ud = std::move(h.ud);
  if (h.type) {
    m.kind = SpRpcMessage::Kind::Request;
    // Checked at 64 bits before narrowing: 4294967297 could otherwise become 1 and match the wrong
    // protocol.
    m.protocol = *h.type >= INT32_MIN && *h.type <= INT32_MAX ? m_host->GetProtocol(int(*h.type)) : nullptr;
    if (!m.protocol) throw SpError(std::to_string(*h.type) + " not found");
    if (m.protocol->request) SpDecode(*m.protocol->request, body, m.arg);
    return m;
  }
  m.kind = SpRpcMessage::Kind::Response;
  if (!h.session) throw SpError("session not found");
  // The entry is gone from here on, even if decoding the body below throws.
  auto entry = TakeSession(*h.session);
  if (!entry) throw SpError("Unknown session");
  m.protocol = *entry;
  if (m.protocol && m.protocol->response) SpDecode(*m.protocol->response, body, m.arg);
  return m;
}

}  // namespace engine
