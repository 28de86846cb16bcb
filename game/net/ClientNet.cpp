/*
 * Keeps one network client component and forwards its calls to the RemoteConnection it owns.
 * instance() creates the component on demand, and Init connects the connection's received results
 * to a ProtocolProcessor. Update drives the connection each frame, and OnDestroy closes it before
 * the static instance is cleared.
 */
#include "game/net/ClientNet.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "game/net/Schemas.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(ClientNet, b.Method("Init", &ClientNet::Init)
                                     .Method("Disconnect", &ClientNet::Disconnect)
                                     .Method("Close", &ClientNet::Close)
                                     .Method("GetNextSession", &ClientNet::GetNextSession)
                                     .Method("checkIfHasCachePacks", &ClientNet::checkIfHasCachePacks)
                                     .Method("ClearMsgQueue", &ClientNet::ClearMsgQueue)
                                     .Method("Resend", &ClientNet::Resend));

// Created here rather than in Init, so the forwarding methods have a connection to call before
// Init has run.
ClientNet::ClientNet() : m_connection(std::make_unique<RemoteConnection>()) {}

ClientNet::~ClientNet() {
  // Only the registered instance clears the static, so destroying a duplicate leaves the active
  // client in place.
  if (s_instance.Raw() == this) s_instance.Reset();
}

ClientNet* ClientNet::instance() {
  if (!s_instance) {
    auto* go = engine::GameObject::Create("ClientNet");
    auto* net = go->AddComponent<ClientNet>();
    // Awake may already have registered the component during AddComponent; this covers the case
    // where it has not.
    if (!s_instance) s_instance = net;
  }
  return s_instance.Get();
}

void ClientNet::Awake() {
  // A second client logs an error and stays unregistered, but it isn't destroyed here.
  if (s_instance && s_instance.Get() != this) {
    GameLogger::LogError("clientNet ctor error.");
    return;
  }
  s_instance = this;
}

void ClientNet::Update() { m_connection->Update(); }

void ClientNet::OnDestroy() {
  m_connection->Close();
  if (s_instance.Raw() == this) s_instance.Reset();
}

void ClientNet::Init() {
  m_processor = std::make_unique<ProtocolProcessor>();
  // The callback holds a plain pointer, so it must not run after m_processor is replaced or
  // destroyed. Calling Init again replaces it.
  ProtocolProcessor* processor = m_processor.get();
  m_connection->Initialize(
      s2c::sproto, c2s::sproto, "package", [processor](SpRpcResult& r) { processor->onRecvData(r); }, true);
}

bool ClientNet::Connect(const std::string& ip, int port, bool isReconnect) {
  return m_connection->Connect(ip, port, isReconnect);
}

void ClientNet::Send(const std::string& proto, const engine::SpObject* arg) { m_connection->Send(proto, arg); }

void ClientNet::Send(const std::string& proto, const engine::SpObject* arg, ProtoCallback cb) {
  // Registered before sending, so that the reply can't arrive ahead of its callback. The callback
  // is filed under the message name, not under a session number.
  ProtocolProcessor::AddCallback(SpRpcOp::Response, proto, std::move(cb));
  m_connection->Send(proto, arg);
}

void ClientNet::Send(const std::string& proto, const uint8_t* data, int length, int session, int tag) {
  m_connection->Send(proto, data, length, session, tag);
}

void ClientNet::Resend(bool isUseNewSession) { m_connection->Resend(isUseNewSession); }
int ClientNet::GetNextSession() { return m_connection->GetNextSession(); }
void ClientNet::AddNetStateListener(INetStateListener* listener, const engine::Object* owner) {
  m_connection->AddNetStateListener(listener, owner);
}
void ClientNet::Disconnect() { m_connection->Disconnect(); }
void ClientNet::Close() { m_connection->Close(); }
bool ClientNet::checkIfHasCachePacks() { return m_connection->getCachPacksLen() > 0; }
void ClientNet::ClearMsgQueue() { m_connection->ClearMsgQueue(); }
bool ClientNet::isConnect() const { return m_connection->isConnect(); }
bool ClientNet::enableCrypt() const { return m_connection->enableCrypt(); }
void ClientNet::enableCrypt(bool on) { m_connection->enableCrypt(on); }
