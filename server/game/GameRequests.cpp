// What the game server answers: the handshake, `sayhello` and the misbehaviour a greeting can
// ask for (see GameServer.h).
#include <sys/socket.h>

#include <string>

#include "engine/sproto/SpError.h"
#include "engine/sproto/SpPack.h"
#include "server/game/GameLoop.h"

namespace server {

namespace {

// Reads the number after the colon: for "split:4" the colon is at 5, so "4" is parsed. std::stoi
// stops at the first non-digit after the number, so "4x" is also 4; text without a number, or one
// outside int, throws and becomes 0.
int ArgNumber(const std::string& what, size_t colon) {
  try {
    return std::stoi(what.substr(colon + 1));
  } catch (...) {
    return 0;
  }
}

}  // namespace

// Builds the payload only: Frame must still add the length and any encryption. The session is what
// lets the client match the response to its request.
std::string GameServer::Loop::Reply(const engine::SpProtocol& proto, int64_t session, const std::string& msg,
                                    int errorCode) {
  engine::SpObject res = engine::SpObject::NewTable();
  res["error_code"] = errorCode;
  res["msg"] = msg;
  std::string out;
  m_rpc.Response(proto, &res, session, out);
  return out;
}

// The framed reply; one that does not fit a frame becomes an error reply saying so.
std::string GameServer::Loop::ReplyFrame(GameConnection& c, const engine::SpProtocol& proto, int64_t session,
                                         const std::string& reply) {
  // Frame returns nullopt for a payload over the limit, so the size is tested there and not
  // repeated here.
  if (auto frame = Frame(c, reply)) return std::move(*frame);
  m_oversized.Note("a reply of " + std::to_string(reply.size()) + " bytes does not fit a frame (" +
                   std::to_string(kMaxFrame) + " bytes); the client gets an error instead");
  auto error = Frame(
      c, Reply(proto, session,
               "reply too large: " + std::to_string(reply.size()) + " bytes, limit " + std::to_string(kMaxFrame), 1));
  return error ? std::move(*error) : std::string();
}

// Takes one payload, already cut out of the stream, through the handshake, decryption and decoding
// in that order, and passes a `sayhello` on to Command. A payload that fails a step is dropped and
// the connection stays open.
void GameServer::Loop::Handle(GameConnection& c, std::string payload) {
  if (c.firstPacket) {
    // The first packet settles encryption: a handshake is one RSA block with the DES key.
    c.firstPacket = false;
    bool handshake = false;
    // A handshake is recognised by its length and by decrypting to exactly 8 bytes. If either test
    // fails, the packet goes on below as an ordinary plain message.
    if (m_key && payload.size() == m_key->ModulusBytes()) {
      auto key = m_key->DecryptPkcs1(payload);
      if (key && key->size() == 8) {
        c.des = std::make_unique<engine::DesEcb>(*key);
        handshake = true;
      }
    }
    // This has to follow the setting of c.des, because Decide may release a held-back heartbeat
    // and Frame encrypts it only when the key is in place.
    if (!c.decided) Decide(c);
    if (handshake) return;
  }
  // The padding is one 0x80 byte and then zeros up to a multiple of 8: a 5-byte message has the
  // mark at index 5 and two zeros after it. The last non-zero byte must therefore be the mark, and
  // resize(5) removes it with the zeros. The cast to char matters where char is signed, since 0x80
  // as an int would never compare equal.
  if (c.des) {
    auto plain = payload.size() % 8 == 0 ? c.des->Decrypt(payload) : std::nullopt;
    size_t end = plain ? plain->find_last_not_of('\0') : std::string::npos;
    if (!plain || end == std::string::npos || (*plain)[end] != char(0x80)) {
      if (++c.badPackets <= 5) GameLog("dropped an encrypted packet without valid padding");
      return;
    }
    plain->resize(end);
    payload = std::move(*plain);
  }
  engine::SpRpcMessage m;
  try {
    m = m_rpc.Dispatch(payload);
  } catch (const engine::SpError& e) {
    // Shares its counter with the padding check above, so a connection gets five such log lines in
    // total, whichever way its packets fail.
    if (++c.badPackets <= 5) GameLog(std::string("bad packet: ") + e.what());
    return;
  }
  if (m.kind != engine::SpRpcMessage::Kind::Request || !m.protocol || m.protocol->name != "sayhello") return;
  if (!m.session) return;  // no session: the sender wants no reply
  Command(c, *m.protocol, *m.session, m.arg.Find("what") ? m.arg.Find("what")->AsString() : "");
}

void GameServer::Loop::Command(GameConnection& c, const engine::SpProtocol& proto, int64_t session,
                               const std::string& what) {
  const size_t colon = what.find(':');
  const std::string cmd = colon == std::string::npos ? what : what.substr(0, colon);
  const int n = colon == std::string::npos ? 0 : ArgNumber(what, colon);
  const auto now = GameClock::now();
  // Builds the frame only when called, so a branch that sends no greeting does not encode one.
  auto reply = [&] { return ReplyFrame(c, proto, session, Reply(proto, session, "hello " + what)); };
  if (cmd == "split") {
    std::string frame = reply();
    // At least 1, or the loop below would not advance. A 10-byte frame with "split:4" goes out as
    // 4, 4 and 2 bytes after 0, 3 and 6 ms.
    const size_t piece = size_t(std::max(1, n));
    int i = 0;
    for (size_t at = 0; at < frame.size(); at += piece, ++i)
      QueueAt(c, now + std::chrono::milliseconds(3 * i), frame.substr(at, piece));
  } else if (cmd == "lone") {
    std::string frame = reply();
    // One byte is half of the two-byte length prefix, so the client has to keep it until the rest
    // arrives.
    Queue(c, frame.substr(0, 1));
    QueueAt(c, now + std::chrono::milliseconds(30), frame.substr(1));
  } else if (cmd == "merge") {
    // K heartbeat requests and the reply, all in one write (encrypted peers: one each).
    std::string all;
    for (int i = 0; i < n && !c.des; ++i)
      if (auto f = Frame(c, m_heartbeat)) all += *f;
    all += reply();
    Queue(c, std::move(all));
  } else if (cmd == "delay") {
    QueueAt(c, now + std::chrono::milliseconds(std::max(0, n)), reply());
  } else if (cmd == "big") {
    // Grow the text until the packed reply is exactly n bytes.
    std::string best;
    // The header and packing add to the text, so the search starts 64 below n and encodes each
    // length to measure it. If no length gives exactly n, the normal greeting is sent; an n above
    // the frame limit ends as ReplyFrame's error.
    for (int len = std::max(0, n - 64); len <= n; ++len) {
      std::string r = Reply(proto, session, std::string(size_t(len), 'a'));
      if (int(r.size()) == n) {
        best = std::move(r);
        break;
      }
    }
    if (best.empty()) GameLog("cannot build a reply of exactly " + std::to_string(n) + " bytes");
    Queue(c, best.empty() ? reply() : ReplyFrame(c, proto, session, best));
  } else if (cmd == "announce") {
    // The prefix is big-endian: "announce:300" gives 0x01 0x2c and then six bytes, leaving the
    // client waiting for 294 more. Queue sends it raw, without Frame.
    std::string bytes;
    bytes.push_back(char((n >> 8) & 0xff));
    bytes.push_back(char(n & 0xff));
    bytes += "abcdef";
    Queue(c, std::move(bytes));
  } else if (cmd == "prefix") {
    // The explicit length is needed because the literal starts with a zero byte, where a plain C
    // string would end.
    Queue(c, std::string("\x00\x10", 2));
  } else if (cmd == "garbage") {
    // Send adds a correct frame, and encryption if agreed, so only the payload itself is bad.
    Send(c, std::string("\xff\x05\x01", 3));
  } else if (cmd == "unknown-session") {
    Send(c, Reply(proto, 999999, "stray"));
  } else if (cmd == "unknown-tag") {
    std::string plain("\x01\x00\x9c\x00", 4), packed;  // header { type = 77 }
    engine::SpPack(plain, packed);
    Send(c, packed);
    Queue(c, reply());
  } else if (cmd == "push") {
    for (int i = 0; i < n; ++i) Send(c, m_heartbeat);
    Queue(c, reply());
  } else if (cmd == "silent") {
  } else if (cmd == "stopread") {
    Queue(c, reply());
    // Clearing the flag alone is not enough: Rewatch brings the epoll registration in line with
    // it.
    c.reading = false;
    Rewatch(c);
  } else if (cmd == "hangup") {
    Queue(c, reply());
    c.closeAfterFlush = true;
  } else if (cmd == "reset") {
    // A zero linger turns the close into a reset.
    linger l{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    // The linger option must be set before this, since it takes effect when the socket is closed.
    Close(c);
  } else {
    Queue(c, reply());
  }
}

}  // namespace server
