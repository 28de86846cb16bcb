/*
 * Runs one TCP connection with framing, optional encryption and replay of unanswered requests.
 * Update, called once per frame, delivers queued states, moves a connect or resend forward and
 * dispatches received packets. An I/O thread fills m_packQueue, and the heartbeat's timer thread
 * may send or disconnect. They share the socket, request cache and state list under m_locker,
 * which has to be recursive because methods holding it call others that take it. Where locks nest,
 * m_locker is taken before m_ioMutex and the heartbeat's lock. Initialize must succeed before
 * requests can be sent or messages decoded.
 */
#include "game/net/RemoteConnection.h"

#include <cstring>
#include <stdexcept>

#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/net/TcpSocket.h"
#include "engine/sproto/SpCodec.h"
#include "engine/sproto/SpError.h"
#include "game/net/NetClock.h"
#include "game/net/NetDataAnalysis.h"
#include "game/net/NetScriptHooks.h"
#include "game/net/ProtoEncrypt.h"
#include "game/shell/GameLogger.h"
#include "game/shell/StackTrace.h"

RemoteConnection::RemoteConnection() : m_ioPipe(std::make_unique<engine::WakePipe>()) {}

RemoteConnection::~RemoteConnection() {
  Close();
  // The timer and I/O threads use this object's members: stop them before any member dies.
  m_heartbeat.Shutdown();
  {
    std::lock_guard lock(m_ioMutex);
    m_ioStop = true;
    m_ioSocket.reset();
  }
  // The I/O thread sleeps either on this condition variable or in WaitReadable, which the pipe
  // interrupts. Both are signalled, or the join below could wait forever.
  m_ioWake.notify_all();
  m_ioPipe->Wake();
  if (m_ioThread.joinable()) m_ioThread.join();
}

// Both schemas are parsed and the callback is checked before any member changes, so a failure
// returns false and leaves an earlier setup in place.
bool RemoteConnection::Initialize(const std::string& s2c, const std::string& c2s, const std::string& head,
                                  OnRecvData recvCallback, bool encrytor) {
  try {
    auto host = engine::SpSchema::Parse(s2c, "s2c");
    auto remote = engine::SpSchema::Parse(c2s, "c2s");
    auto rpc = std::make_unique<engine::SpRpc>(host, head);
    rpc->Attach(remote);
    if (!recvCallback) throw std::invalid_argument("onRecvdataFunc == null");
    std::lock_guard lock(m_locker);
    m_rpc = std::move(rpc);
    onRecvDataFunc = std::move(recvCallback);
    enableCrypt(encrytor);
    return true;
  } catch (const std::exception& e) {
    GameLogger::LogError(e.what());
    return false;
  }
}

// With an owner, the listener is skipped once that object is destroyed. Without one it is called
// for as long as this connection delivers states, so it must live that long.
void RemoteConnection::AddNetStateListener(INetStateListener* listener, const engine::Object* owner) {
  std::lock_guard lock(m_locker);
  m_listeners.push_back(Listener{listener, owner ? owner->AliveFlag() : nullptr});
}

// Switching on again keeps the existing ProtoEncrypt and its session key; switching off discards
// it. Packets are encrypted only while m_wireActive is set too, which happens in CompleteConnect
// after the handshake.
void RemoteConnection::enableCrypt(bool on) {
  std::lock_guard lock(m_locker);
  m_isEnableCrypt = on;
  if (on && !m_encrypt) m_encrypt = std::make_unique<ProtoEncrypt>();
  if (!on) m_encrypt.reset();
}

bool RemoteConnection::Declares(const std::string& proto) const {
  std::lock_guard lock(m_locker);
  return m_rpc && m_rpc->Remote() && m_rpc->Remote()->GetProtocol(proto);
}

// Only begins the connect. Success is reported later by the ConnectSuccess state, once Update
// finds the socket writable, and not by the return value.
bool RemoteConnection::Connect(const std::string& strHost, int port, bool isReconnect) {
  Close();
  {
    std::lock_guard lock(m_locker);
    m_passTime = 0;
    m_connectCounter = 0;
    m_isReconnect = isReconnect;
  }
  auto socket = std::make_shared<engine::TcpSocket>();
  std::string error;
  // The name is looked up off the main thread; a dotted address is ready at once.
  m_resolver = std::make_unique<engine::NameResolver>(strHost);
  m_connectHost = strHost;
  m_connectPort = port;
  if (!socket->Open(&error) || !BeginConnectResolved(*socket, &error)) {
    m_resolver.reset();
    Close();
    m_bConnect = false;
    GameLogger::LogError(error);
    AddNetState(NetState::ConnectFail);
    return false;
  }
  socket->SetSendTimeout(500);
  socket->SetNoDelay(true);
  {
    std::lock_guard lock(m_locker);
    m_socket = socket;
    // The new number lets ReceiveCompletion tell packets of an earlier socket from those of this
    // one.
    ++m_socketGeneration;
  }
  GameLogger::Log("ClientNet, connect: " + strHost + " port: " + std::to_string(port) +
                  " handle: " + std::to_string(socket->Handle()));
  AddNetState(NetState::ConnectStart);
  return m_bConnect;
}

void RemoteConnection::Update() { Update(engine::Time::unscaledDeltaTime); }

// Delivers at most one state per call, then acts on m_curNetState, which is the latest state added
// and may be ahead of what listeners have heard. It is read after delivery, so a Connect or Resend
// made by a listener takes effect in the same frame.
void RemoteConnection::Update(float deltaTime) {
  DeliverOneState();
  const NetState state = m_curNetState;
  if (state == NetState::ConnectStart) {
    // Name lookup and TCP connect share this counter, so time spent on the lookup counts towards
    // kConnectTimeout as well.
    m_connectCounter += deltaTime;
    if (m_connectCounter > kConnectTimeout) {
      GameLogger::LogWarning("connect timeout");
      FailConnect();
      return;
    }
    std::shared_ptr<engine::TcpSocket> socket;
    {
      std::lock_guard lock(m_locker);
      // The copy keeps the socket object alive while it is polled, even if the heartbeat's thread
      // closes the connection meanwhile.
      socket = m_socket;
    }
    if (m_resolver) {
      std::string error;
      if (m_resolver->Poll() == engine::NameResolver::State::Pending && m_connectCounter > kResolveTimeout) {
        m_resolver.reset();
        GameLogger::LogError("cannot resolve " + m_connectHost + ": timed out");
        FailConnect();
      } else if (!socket || !BeginConnectResolved(*socket, &error)) {
        m_resolver.reset();
        GameLogger::LogError(error.empty() ? "no socket" : error);
        FailConnect();
      }
      return;  // connecting starts (at the earliest) now: poll it next frame
    }
    // A pending connect makes the socket writable when it ends, whether it worked or not;
    // FinishConnect then tells which.
    if (socket && socket->PollWritable(1000)) {
      try {
        CompleteConnect();
      } catch (const std::exception& e) {
        GameLogger::LogWarning(std::string("beginReceive error,") + e.what());
        FailConnect();
      }
    }
    return;
  }
  // Unlike the connect branch, this one goes on to the dispatch below: the responses handled there
  // empty the cache, and an empty cache is what ends the resend. With nothing cached, the first
  // Update already reports ResendSuccess.
  if (state == NetState::ResendStart) {
    m_resendCounter += deltaTime;
    if (m_resendCounter >= kResendTimeout) {
      Close();
      GameLogger::Log("resend failed");
      AddNetState(NetState::ResendFail);
    } else if (getCachPacksLen() == 0) {
      {
        std::lock_guard lock(m_locker);
        // From here on Send transmits at once again instead of only caching.
        m_isReconnect = false;
      }
      AddNetState(NetState::ResendSuccess);
    }
  }
  // Received packets are handled in batches, once per CMD_QUEUE_CHECK_INTERVAL, so callbacks run
  // on the thread that calls Update and not on the I/O thread.
  m_passTime += deltaTime;
  if (m_passTime >= CMD_QUEUE_CHECK_INTERVAL) {
    m_passTime = 0;
    m_packQueue.getCmdListAndClear(m_streamlist);
    Dispatch();
  }
}

// Starts the connect once the host's address is known; true while that is still pending.
bool RemoteConnection::BeginConnectResolved(engine::TcpSocket& socket, std::string* error) {
  if (!m_resolver || m_resolver->Poll() == engine::NameResolver::State::Pending) return true;
  const bool resolved = m_resolver->Poll() == engine::NameResolver::State::Resolved;
  if (!resolved) *error = m_resolver->Error();
  const uint32_t address = resolved ? m_resolver->Address() : 0;
  // Error text and address are copied out first, because the resolver is gone after this. With
  // m_resolver null, the next Update moves on to polling the socket.
  m_resolver.reset();
  return resolved && socket.BeginConnect(address, m_connectPort, error);
}

void RemoteConnection::FailConnect() {
  Close();
  GameLogger::Log("connect failed");
  AddNetState(NetState::ConnectFail);
}

// Throws when the connect did not succeed, which Update turns into FailConnect. The lock is held
// throughout, so the I/O thread cannot read from the new socket until the whole set-up is done.
void RemoteConnection::CompleteConnect() {
  std::lock_guard lock(m_locker);
  m_bConnect = true;
  // Must come before StartReceiving: packets left from the previous connection are dropped, and
  // none of the new ones are.
  m_packQueue.Clear();
  if (!m_socket) throw std::runtime_error("no socket");
  std::string error;
  if (!m_socket->FinishConnect(&error)) throw std::runtime_error(error);
  StartReceiving(m_socket);
  // Set before the heartbeat starts. Its first tick comes after 1 ms and would otherwise measure
  // silence from the previous connection and disconnect at once.
  m_lastRecvTick = NetClock::Now();
  m_lastSendTick = NetClock::Now();
  m_heartbeat.Start();
  AddNetState(NetState::ConnectSuccess);
  // Stays false while the handshake is sent, because the server needs that packet to learn the
  // session key and so it must go out without DES.
  m_wireActive = false;
  if (m_wireEncryption && m_encrypt) {
    std::string handshake = m_encrypt->Init();
    if (handshake.empty()) {
      GameLogger::LogError("encryption handshake could not be built; packets stay plain");
      return;
    }
    send(0, "handshake", reinterpret_cast<const uint8_t*>(handshake.data()), handshake.size());
    // A failed send has already closed the connection and reset m_socket; encryption then stays
    // off.
    m_wireActive = m_socket != nullptr;
  }
}

// The thread is created for the first connection and reused by later ones. It may be idle on the
// condition variable or still blocked on an old socket, so both wake-ups are given.
void RemoteConnection::StartReceiving(const std::shared_ptr<engine::TcpSocket>& socket) {
  {
    std::lock_guard lock(m_ioMutex);
    m_ioSocket = socket;
    if (!m_ioThread.joinable()) m_ioThread = std::thread([this] { IoLoop(); });
  }
  m_ioWake.notify_all();
  m_ioPipe->Wake();
}

void RemoteConnection::IoLoop() {
  std::shared_ptr<engine::TcpSocket> current;
  for (;;) {
    std::shared_ptr<engine::TcpSocket> socket;
    {
      std::unique_lock lock(m_ioMutex);
      m_ioWake.wait(lock, [&] { return m_ioStop || m_ioSocket; });
      if (m_ioStop) return;
      socket = m_ioSocket;
    }
    if (socket != current) {
      // A new connection: its stream starts with an empty buffer.
      current = socket;
      m_recvBuffer.Reset();
    }
    // The wait has no time limit, so a byte in the pipe is what gets the thread off a quiet
    // socket. After draining it, the loop reads m_ioSocket again and finds a new socket, none, or
    // the stop flag.
    if (!socket->WaitReadable(-1, m_ioPipe->ReadFd())) {
      m_ioPipe->Drain();
      continue;
    }
    ReceiveCompletion(socket);
  }
}

// Runs on the I/O thread and reads once. A negative count ends the connection with Error, zero
// only stops the receiving, and a positive count is cut into packets for the queue.
void RemoteConnection::ReceiveCompletion(const std::shared_ptr<engine::TcpSocket>& socket) {
  auto stopReceiving = [&] {
    std::lock_guard lock(m_ioMutex);
    // Cleared only if it is still this socket; a newer connection may have put its own here
    // already.
    if (m_ioSocket == socket) m_ioSocket.reset();
  };
  long n = 0;
  std::string error;
  const uint64_t generation = m_socketGeneration;
  {
    std::lock_guard lock(m_locker);
    // If Close or Connect has replaced the socket meanwhile, nothing is read and n stays 0, which
    // ends receiving for the old socket without raising an error.
    if (m_socket == socket) {
      n = socket->Receive(m_recvBuffer.WritePtr(), m_recvBuffer.WriteSpace(), &error);
      if (n > 0) m_lastRecvTick = NetClock::Now();
    }
  }
  if (n < 0) {
    // A reset by the peer (or another receive failure) ends the connection with Error.
    stopReceiving();
    Close();
    GameLogger::LogError("NetSocket.recvCallback, exp: " + error);
    AddNetState(NetState::Error, engine::Value(error));
    return;
  }
  if (n == 0) {
    // The peer closed (or we did): stop receiving; the heartbeat's silence rule notices later.
    stopReceiving();
    return;
  }
  s_recvCount += int32_t(n);
  size_t announced = 0;
  const bool ok = m_recvBuffer.Commit(
      size_t(n),
      [&](const uint8_t* payload, size_t length) {
        engine::SpStream packet(length);
        packet.Write(payload, length);
        packet.Seek(0);
        // The connection may have been closed or replaced while this data was being cut up; its
        // remaining packets must not reach the queue of the next one.
        if (generation == m_socketGeneration) m_packQueue.pushCmd(std::move(packet));
      },
      &announced);
  if (!ok) {
    // The packet can never fit the buffer: the stream cannot be followed any further.
    std::string text = Format("out of size!!!!!recv data size:{0}", announced);
    GameLogger::LogError(text);
    stopReceiving();
    Close();
    AddNetState(NetState::Error, engine::Value(text));
  }
}

// Throws SpError for a missing set-up or an unknown protocol. A request that is accepted stays in
// m_cachePacks until its response arrives, so that Resend can repeat it.
void RemoteConnection::Send(const std::string& proto, const engine::SpObject* arg) {
  std::lock_guard lock(m_locker);
  if (!m_rpc) throw engine::SpError("the connection is not initialised");
  const engine::SpProtocol* p = m_rpc->Remote()->GetProtocol(proto);
  if (!p) throw engine::SpError(proto + " not found");
  // Refuse what can never be encoded before it takes a session and a cache slot.
  if (p->request && arg) {
    thread_local std::string scratch;
    scratch.clear();
    engine::SpEncode(*p->request, *arg, scratch);
  }
  const int32_t session = ++m_curSession;
  // After a reconnect, new requests are only cached until Resend has run on this socket. With 5
  // and 6 unanswered and a new request 7, Resend then sends 5, 6 and 7 in that order when it keeps
  // the sessions, and 7 does not overtake the older ones.
  const bool holdBack = m_isReconnect && !m_resentOnSocket;
  if (!holdBack) {
    if (!BuildPacket(proto, arg, session)) {
      RefuseOversize(proto, session, m_sendStream.Length() - 2);
      return;
    }
  }
  // Cached before sending, so a request whose send fails, or that has no socket, can still be
  // resent.
  m_cachePacks.push_back(CachePackInfo{session, proto, arg ? std::optional<engine::SpObject>(*arg) : std::nullopt});
  if (holdBack) return;
  send(session, proto, m_sendStream.Data(), m_sendStream.Length());
  if (NetScriptHooks::onSendData) NetScriptHooks::onSendData(session, proto);
}

// Sends a message the caller has already encoded, under a session the caller chose. The tag is
// registered so that the response can be matched to its protocol. The packet is not cached, so
// Resend does not repeat it, and exceptions are logged here instead of reaching the caller.
void RemoteConnection::Send(const std::string& proto, const uint8_t* srcData, int srcLen, int session, int tag) {
  std::lock_guard lock(m_locker);
  try {
    if (!m_rpc) throw std::runtime_error("the connection is not initialised");
    if (srcLen < 0 || (!srcData && srcLen > 0)) throw std::invalid_argument("no data");
    m_rpc->AddSession(session, tag);
    if (size_t(srcLen) > kMaxSendPayload) {
      RefuseOversize(proto, session, size_t(srcLen));
      return;
    }
    m_sendStream.Reset();
    m_sendStream.WriteByte(uint8_t((srcLen >> 8) & 0xff));
    m_sendStream.WriteByte(uint8_t(srcLen & 0xff));
    m_sendStream.Write(srcData, size_t(srcLen));
    send(session, proto, m_sendStream.Data(), m_sendStream.Length());
    if (NetScriptHooks::onSendData) NetScriptHooks::onSendData(session, proto);
  } catch (const std::exception& e) {
    GameLogger::LogWarning(Format("Send error, protoName:{0}, exp:{1} ", proto, e.what()));
  }
}

bool RemoteConnection::BuildPacket(const std::string& proto, const engine::SpObject* arg, int32_t session) {
  m_sendStream.Reset();
  std::string& buffer = m_sendStream.Buffer();
  // Two placeholder bytes for the length, which is known only after encoding. A payload of 300
  // bytes turns them into 0x01 0x2C.
  buffer.assign(2, '\0');
  m_rpc->Request(proto, arg, session, buffer);
  m_sendStream.Seek(buffer.size());
  const size_t payload = buffer.size() - 2;
  if (payload > kMaxSendPayload) {
    // The request will not be sent, so its session must not stay open waiting for a response.
    m_rpc->TakeSession(session);
    return false;
  }
  buffer[0] = char((payload >> 8) & 0xff);
  buffer[1] = char(payload & 0xff);
  return true;
}

void RemoteConnection::RefuseOversize(const std::string& proto, int32_t session, size_t length) {
  std::string text = Format("send error, protoName:{0}, session:{1}, exp:a payload of {2} bytes cannot be framed (at most 65535) ",
                            proto, session, length);
  GameLogger::LogError(text);
  Close();
  AddNetState(NetState::Error, engine::Value(text));
}

// Callers hold m_locker. There is no result: on failure the connection is closed and an Error
// state queued, so a caller that needs to know looks at m_socket, as CompleteConnect does.
void RemoteConnection::send(int32_t session, const std::string& proto, const uint8_t* data, size_t length) {
  if (!data || length == 0) return;
  s_sendCount += int32_t(length);
  if (!m_socket) return;
  m_lastSendTick = NetClock::Now();
  const uint8_t* out = data;
  size_t outLength = length;
  engine::SpStream plain;
  if (m_wireActive && m_encrypt) {
    // Encryption appends padding to its input stream, so it works on a copy and leaves the
    // caller's bytes unchanged.
    plain.Write(data, length);
    int n = m_encrypt->EncryptProtoBeforeSend(plain, &out);
    // Padding can push a payload over the limit: with at most 65535 bytes, 65527 pads to 65528 and
    // goes out, while 65528 pads to 65536 and is refused.
    if (n < 0 || size_t(n) - 2 > kMaxSendPayload) {
      RefuseOversize(proto, session, n < 0 ? length : size_t(n) - 2);
      return;
    }
    outLength = size_t(n);
  }
  std::string error;
  if (!m_socket->SendAll(out, outLength, &error)) {
    Close();
    GameLogger::LogWarning(Format("send error, protoName:{0}, session:{1}, exp:{2} ", proto, session, error));
    AddNetState(NetState::Error);
    return;
  }
  NetDataAnalysis::GetInstance().SendData(proto, length);
}

// Repeats the cached requests in their order. They stay cached until answered; Update then reports
// ResendSuccess, or ResendFail after kResendTimeout.
void RemoteConnection::Resend(bool isUseNewSession) {
  std::lock_guard lock(m_locker);
  m_resendCounter = 0;
  // Added before anything is sent, so that an Error from a failing send becomes the later, current
  // state and is not overwritten.
  AddNetState(NetState::ResendStart);
  // Lifts the hold on new requests in Send, but only if there is a socket; Close sets it back for
  // the next one.
  m_resentOnSocket = m_socket != nullptr;
  if (!m_rpc) return;
  for (auto& pack : m_cachePacks) {
    GameLogger::Log(engine::SpDump(pack.spObj ? &*pack.spObj : nullptr));
    if (isUseNewSession) pack.session = m_curSession++;
    GameLogger::LogYellow("resend: " + pack.proto + ", " + std::to_string(pack.session));
    try {
      if (!BuildPacket(pack.proto, pack.spObj ? &*pack.spObj : nullptr, pack.session)) {
        RefuseOversize(pack.proto, pack.session, m_sendStream.Length() - 2);
        return;
      }
    } catch (const std::exception& e) {
      GameLogger::LogWarning(Format("send error, protoName:{0}, session:{1}, exp:{2} ", pack.proto, pack.session, e.what()));
      // A request that cannot be encoded does not keep the others from being resent.
      continue;
    }
    send(pack.session, pack.proto, m_sendStream.Data(), m_sendStream.Length());
  }
}

// Draws from the same counter as Send, so a session taken here for the raw Send does not clash
// with one that Send assigns later.
int RemoteConnection::GetNextSession() {
  std::lock_guard lock(m_locker);
  return ++m_curSession;
}

// Can be called repeatedly; without a socket it only resets flags and stops the heartbeat. Cached
// requests are kept for Resend. It sets the current state without queuing it, so listeners hear
// nothing: callers add their own state afterwards, and in the reverse order Close would overwrite
// it.
void RemoteConnection::Close() {
  std::lock_guard lock(m_locker);
  m_curNetState = NetState::Disconnect;
  m_heartbeat.Stop();
  m_wireActive = false;
  m_resentOnSocket = false;
  if (m_socket) {
    m_socket->Shutdown();
    GameLogger::LogYellow("close socket");
    m_bConnect = false;
    m_connectCounter = 0;
    m_socket.reset();
    ++m_socketGeneration;
    {
      std::lock_guard ioLock(m_ioMutex);
      m_ioSocket.reset();
    }
    // Makes the I/O thread leave its wait on this socket and give up its own reference.
    m_ioPipe->Wake();
  }
}

void RemoteConnection::Disconnect() {
  Close();
  GameLogger::Log("disconnect.");
  AddNetState(NetState::Disconnect);
}

int RemoteConnection::getCachPacksLen() {
  std::lock_guard lock(m_locker);
  return int(m_cachePacks.size());
}

std::vector<RemoteConnection::CachePackInfo> RemoteConnection::CachedPacks() {
  std::lock_guard lock(m_locker);
  return m_cachePacks;
}

size_t RemoteConnection::PendingStates() {
  std::lock_guard lock(m_locker);
  return m_netStateList.size();
}

// Also forgets the unanswered requests, so a later Resend has nothing to repeat.
void RemoteConnection::ClearMsgQueue() {
  std::lock_guard lock(m_locker);
  m_cachePacks.clear();
  m_packQueue.Clear();
  m_streamlist.clear();
  ++m_clearGeneration;
}

// The current state changes at once, but listeners are told later by Update, one entry per call.
void RemoteConnection::AddNetState(NetState state, engine::Value param) {
  std::lock_guard lock(m_locker);
  m_curNetState = state;
  m_netStateList.push_back(NetStateParam{state, std::move(param)});
}

void RemoteConnection::DeliverOneState() {
  std::lock_guard lock(m_locker);
  if (m_netStateList.empty()) return;
  NetStateParam change = m_netStateList.front();
  // Listeners may add listeners or states meanwhile; they see this change with the lock held.
  std::vector<Listener> listeners = m_listeners;
  for (const auto& l : listeners) {
    if (l.alive && !*l.alive) continue;
    l.listener->OnNetStateChanged(change.netstate, change.param);
  }
  // New states are appended at the back, so the front is still the one just delivered, even if
  // listeners added more.
  if (!m_netStateList.empty()) m_netStateList.erase(m_netStateList.begin());
}

void RemoteConnection::Dispatch() {
  std::vector<engine::SpStream> batch;
  // Working on a local batch lets a callback call ClearMsgQueue, which empties m_streamlist,
  // without disturbing this loop.
  batch.swap(m_streamlist);
  const uint64_t generation = m_clearGeneration;
  for (auto& stream : batch) {
    if (generation != m_clearGeneration) break;  // ClearMsgQueue from a callback drops the rest
    std::optional<SpRpcResult> result;
    try {
      if (m_wireActive && m_encrypt) {
        engine::SpStream plain;
        {
          // Sending uses the same ProtoEncrypt from other threads, so decryption takes the lock;
          // decoding and callbacks run without it.
          std::lock_guard lock(m_locker);
          plain = m_encrypt->DecryptAsSpStream(stream.Data(), 0, int(stream.Length()));
        }
        result = DecodeMessage(plain);
      } else {
        result = DecodeMessage(stream);
      }
    } catch (const std::exception& e) {
      GameLogger::LogError(std::string("SpRpcResult: ") + e.what());
      GameLogger::LogError("SpRpcResult: packet of " + std::to_string(stream.Length()) + " bytes, at\n" + StackTrace());
      // A damaged packet is skipped and the rest of the batch is still handled.
      continue;
    }
    if (!result || !result->Protocol) continue;
    // The answered request leaves the cache before the callback runs, so a Resend made there does
    // not repeat it. A response that failed to decode never gets here, and its request stays
    // cached.
    if (result->Op == SpRpcOp::Response) {
      std::lock_guard lock(m_locker);
      for (auto it = m_cachePacks.begin(); it != m_cachePacks.end(); ++it)
        if (it->session == result->Session) {
          m_cachePacks.erase(it);
          break;
        }
    }
    // bProcess means the script hook has dealt with the response; its traffic is still counted
    // below.
    if (!result->bProcess && onRecvDataFunc) onRecvDataFunc(*result);
    NetDataAnalysis::GetInstance().RecieveData(*result, stream);
  }
  if (m_streamlist.empty()) {
    batch.clear();
    m_streamlist.swap(batch);  // keep the grown vector for the next drain
  }
}

// Sorts a message by its header: without a type it is a response, matched by session; with one it
// is a request pushed by the server, and the type is the protocol tag. Returns nullopt when
// nothing is left for the caller to do and throws when the set-up is missing.
std::optional<SpRpcResult> RemoteConnection::DecodeMessage(const engine::SpStream& payload) {
  if (!m_rpc) throw engine::SpError("the connection is not initialised");
  std::string unpacked;
  engine::SpRpcHeader header = m_rpc->DecodeHeader(payload.View(), unpacked);
  const int32_t session = header.session ? int32_t(*header.session) : 0;
  const size_t bodyOffset = header.bodyOffset;
  engine::SpStream message(std::move(unpacked));
  // A view into `message`, which therefore has to outlive the decoding below.
  const std::string_view body = message.View().substr(bodyOffset);
  SpRpcResult result;
  result.Session = session;
  if (!header.type) {
    result.Op = SpRpcOp::Response;
    auto found = m_rpc->FindSession(session);
    const engine::SpProtocol* proto = found ? *found : nullptr;
    bool run = NetScriptHooks::onResponseData ? NetScriptHooks::onResponseData(message, proto, session) : true;
    // Closed whether or not the hook took the response, and before the body is decoded, so a
    // decoding error does not leave the session open.
    m_rpc->TakeSession(session);
    result.Protocol = proto;
    if (!run) {
      // Still returns a result, because Dispatch needs the session to remove the request from the
      // cache.
      result.bProcess = true;
      return result;
    }
    if (!proto) {
      if (!found) GameLogger::LogWarning("sproto: a response for unknown session " + std::to_string(session));
      return std::nullopt;
    }
    if (proto->response) {
      engine::SpObject arg;
      engine::SpDecode(*proto->response, body, arg);
      result.Arg = std::move(arg);
    }
    return result;
  }
  result.Op = SpRpcOp::Request;
  const int64_t type = *header.type;
  // A pushed request has no cache entry to remove, so one taken by the script ends here and is not
  // counted in the traffic totals.
  if (NetScriptHooks::onRequestData && !NetScriptHooks::onRequestData(message, type)) return std::nullopt;
  // The range is checked before the cast; otherwise a tag such as 4294967297 could be cut down to
  // 1 and match the wrong protocol.
  const engine::SpProtocol* proto =
      type >= INT32_MIN && type <= INT32_MAX ? m_rpc->Host().GetProtocol(int(type)) : nullptr;
  if (!proto) {
    GameLogger::LogWarning("sproto: a request for unknown tag " + std::to_string(type));
    return std::nullopt;
  }
  result.Protocol = proto;
  if (proto->request) {
    engine::SpObject arg;
    engine::SpDecode(*proto->request, body, arg);
    result.Arg = std::move(arg);
  }
  return result;
}
