#pragma once
// The game's TCP connection to a sproto game server.  Packets are a 2-byte big-endian length and
// one sproto RPC message.  An I/O thread receives and splits the stream; the main thread drains
// the packets every 0.06 s of frame time, decodes and dispatches them.  State changes reach the
// listeners one per frame; unanswered requests stay in a resend cache across reconnects; a
// heartbeat pings and drops a silent connection.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Value.h"
#include "engine/net/NameResolver.h"
#include "engine/net/PacketSplitter.h"
#include "engine/sproto/SpObject.h"
#include "engine/sproto/SpRpc.h"
#include "engine/sproto/SpStream.h"
#include "game/net/Heartbeat.h"
#include "game/net/INetStateListener.h"
#include "game/net/NetState.h"
#include "game/net/PackageQueue.h"
#include "game/net/SpRpcResult.h"

namespace engine {
class Object;
class TcpSocket;
class WakePipe;
}  // namespace engine
class ProtoEncrypt;

class RemoteConnection {
 public:
  using OnRecvData = std::function<void(SpRpcResult&)>;

  struct CachePackInfo {
    int32_t session = 0;
    std::string proto;
    std::optional<engine::SpObject> spObj;  // deep copy of the argument; none without one
  };
  struct NetStateParam {
    NetState netstate;
    engine::Value param;
  };

  static constexpr float CMD_QUEUE_CHECK_INTERVAL = 0.06f;
  static constexpr size_t kRecvBufferSize = 8192;
  static constexpr size_t kMaxRecvPayload = kRecvBufferSize - 2;  // 8,190
  static constexpr size_t kMaxSendPayload = 65535;
  static constexpr float kConnectTimeout = 10.0f;
  // A host name must resolve within this (the lookup runs off the main thread).
  static constexpr float kResolveTimeout = 5.0f;
  static constexpr float kResendTimeout = 15.0f;

  RemoteConnection();
  ~RemoteConnection();
  RemoteConnection(const RemoteConnection&) = delete;
  RemoteConnection& operator=(const RemoteConnection&) = delete;

  bool Initialize(const std::string& s2c, const std::string& c2s, const std::string& head, OnRecvData recvCallback,
                  bool encrytor);
  // `owner`, when given, is checked for life before each notification.
  void AddNetStateListener(INetStateListener* listener, const engine::Object* owner = nullptr);
  bool Connect(const std::string& strHost, int port, bool isReconnect);
  // Caches the request and, unless reconnecting, sends it under a new session.  Throws
  // engine::SpError when the protocol is not declared or the argument does not fit its type
  // (nothing is cached then).
  void Send(const std::string& proto, const engine::SpObject* arg);
  // An already encoded request under the caller's session; not cached.
  void Send(const std::string& proto, const uint8_t* srcData, int srcLen, int session, int tag);
  void Resend(bool isUseNewSession);
  int GetNextSession();
  // The per-frame step, with the frame's real duration (or an explicit one).
  void Update();
  void Update(float deltaTime);
  void Disconnect();
  void Close();
  int getCachPacksLen();
  void ClearMsgQueue();
  void AddNetState(NetState state, engine::Value param = {});

  bool enableCrypt() const { return m_isEnableCrypt; }
  void enableCrypt(bool on);
  // Off (the default): packets travel plain and the ProtoEncrypt object only exists.  On (with
  // enableCrypt): the handshake goes out first after each connect, then every payload is
  // encrypted and every received payload decrypted.
  void SetWireEncryption(bool on) { m_wireEncryption = on; }
  ProtoEncrypt* encryptor() const { return m_encrypt.get(); }

  bool isConnect() const { return m_bConnect; }
  int64_t lastSendTick() const { return m_lastSendTick; }
  int64_t lastRecvTick() const { return m_lastRecvTick; }
  static int32_t recvCount() { return s_recvCount; }
  static int32_t sendCount() { return s_sendCount; }

  NetState curNetState() const { return m_curNetState; }
  bool Declares(const std::string& proto) const;
  Heartbeat& heartbeat() { return m_heartbeat; }
  engine::SpRpc* rpc() const { return m_rpc.get(); }
  std::vector<CachePackInfo> CachedPacks();
  size_t PendingStates();

 private:
  struct Listener {
    INetStateListener* listener;
    std::shared_ptr<bool> alive;  // null: no owner to check
  };

  bool BuildPacket(const std::string& proto, const engine::SpObject* arg, int32_t session);
  void send(int32_t session, const std::string& proto, const uint8_t* data, size_t length);
  void RefuseOversize(const std::string& proto, int32_t session, size_t length);
  void DeliverOneState();
  void FailConnect();
  bool BeginConnectResolved(engine::TcpSocket& socket, std::string* error);
  void CompleteConnect();
  void Dispatch();
  std::optional<SpRpcResult> DecodeMessage(const engine::SpStream& payload);
  void IoLoop();
  void ReceiveCompletion(const std::shared_ptr<engine::TcpSocket>& socket);
  void StartReceiving(const std::shared_ptr<engine::TcpSocket>& socket);

  static inline std::atomic<int32_t> s_recvCount{0};
  static inline std::atomic<int32_t> s_sendCount{0};

  int32_t m_curSession = 0;
  std::atomic<bool> m_bConnect{false};
  bool m_isReconnect = false;
  // Resend has gone out on the current socket: requests made while its answers are awaited
  // are sent at once (held back, they would keep the cache from ever emptying).
  bool m_resentOnSocket = false;
  std::atomic<int64_t> m_lastRecvTick{0};
  std::atomic<int64_t> m_lastSendTick{0};
  mutable std::recursive_mutex m_locker;
  float m_passTime = 0;
  float m_connectCounter = 0;
  float m_resendCounter = 0;
  engine::PacketSplitter m_recvBuffer{kRecvBufferSize};  // the I/O thread's alone
  std::unique_ptr<engine::SpRpc> m_rpc;
  std::shared_ptr<engine::TcpSocket> m_socket;
  // The host-name lookup of the connect in progress (main thread only); none once connecting.
  std::unique_ptr<engine::NameResolver> m_resolver;
  std::string m_connectHost;
  int m_connectPort = 0;
  engine::SpStream m_sendStream{kRecvBufferSize};
  std::vector<Listener> m_listeners;
  Heartbeat m_heartbeat{*this};
  PackageQueue m_packQueue;
  std::vector<engine::SpStream> m_streamlist;
  std::atomic<NetState> m_curNetState{NetState::Disconnect};
  OnRecvData onRecvDataFunc;
  std::vector<CachePackInfo> m_cachePacks;
  std::vector<NetStateParam> m_netStateList;
  bool m_isEnableCrypt = false;
  std::unique_ptr<ProtoEncrypt> m_encrypt;
  std::atomic<bool> m_wireEncryption{false};
  bool m_wireActive = false;  // the handshake went out on the current socket
  uint64_t m_clearGeneration = 0;

  // The I/O thread: started with the first connect, lives until destruction, and receives on
  // whichever socket is current.
  std::thread m_ioThread;
  std::mutex m_ioMutex;
  std::condition_variable m_ioWake;
  std::shared_ptr<engine::TcpSocket> m_ioSocket;  // the socket to receive on; null: idle
  bool m_ioStop = false;
  std::unique_ptr<engine::WakePipe> m_ioPipe;
  std::atomic<uint64_t> m_socketGeneration{0};
};
