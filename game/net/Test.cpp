/*
 * Drives one sample conversation over the socket facade: the first Update registers this component
 * as a listener and connects, and the ConnectSuccess state then triggers the greetings, whose
 * replies land in OnSayHello.
 */
#include "game/net/Test.h"

#include "engine/core/Registry.h"
#include "game/net/ClientNet.h"
#include "game/net/NetScriptHooks.h"
#include "game/shell/GameLogger.h"

HS_REGISTER_COMPONENT(Test, b.Field("host", &Test::host).Field("port", &Test::port));

void Test::Update() {
  if (m_started) return;
  m_started = true;
  ClientNet* net = ClientNet::instance();
  // Registered before Connect, so a state raised while connecting already has this listener.
  net->AddNetStateListener(this, this);
  net->Connect(host, port, false);
}

void Test::OnNetStateChanged(NetState state, const engine::Value& /*param*/) {
  if (state != NetState::ConnectSuccess) {
    GameLogger::Log(std::string("net state: ") + NetStateName(state));
    return;
  }
  if (NetScriptHooks::callScript) NetScriptHooks::callScript("Main.Send");
  ClientNet* net = ClientNet::instance();
  for (int i = 0; i < 2; ++i) {
    engine::SpObject arg = engine::SpObject::NewTable();
    arg["what"] = "hello from the sample";
    // The try sits inside the loop, so a throw on the first greeting still lets the second go out.
    try {
      net->Send("sayhello", &arg, ProtoCallback::Member(this, &Test::OnSayHello, "OnSayHello"));
    } catch (const std::exception& e) {
      GameLogger::LogError(std::string("sayhello: ") + e.what());
    }
  }
}

void Test::OnSayHello(const std::string& /*proto*/, const engine::SpObject* arg) {
  ++replies;
  // A missing argument or field is logged as code -1 or empty text.
  const engine::SpObject* code = arg ? arg->Find("error_code") : nullptr;
  const engine::SpObject* msg = arg ? arg->Find("msg") : nullptr;
  GameLogger::LogFormat("{0}: {1}", code ? code->AsInteger() : int64_t(-1), msg ? msg->AsString() : std::string());
}
