/*
 * Routes messages between the connection and the scripts. GetInstance installs the hooks through
 * which the connection reports sends, requests and responses, and registers for state changes. A
 * send enters its session and protocol name in a table; the response looks the name up for the
 * script and then removes the entry. Flags per tag decide whether scripts see a message, and the
 * returned bool tells the connection whether the game handles it too. Tables and script functions
 * are static, so the hooks reach them without an instance; the session table alone is locked.
 * OnInit must follow the loading of the scripts whose functions it looks up.
 */
#include "game/scripting/NetworkManager.h"

#include <stdexcept>

#include "game/net/ClientNet.h"
#include "game/net/NetScriptHooks.h"
#include "game/scripting/LuaCall.h"
#include "game/scripting/LuaManager.h"
#include "game/shell/GameLogger.h"

namespace {

// Builds a string of its own from the stream's view, so the script value does not depend on the
// stream's buffer.
engine::ScriptValue Bytes(const engine::SpStream& stream) { return engine::ScriptValue(std::string(stream.View())); }

// A script function that may be called: set and its interpreter still open.
bool Usable(const engine::LuaFunction& f) { return f.IsValid(); }

}  // namespace

NetworkManager* NetworkManager::GetInstance() {
  if (_instance) return _instance;
  _instance = new NetworkManager();
  // A duplicate session is reported like a send error instead of escaping into the sender:
  // the heartbeat sends from its timer thread, where an escaping error would end the process.
  NetScriptHooks::onSendData = [](int32_t session, const std::string& name) {
    try {
      OnSendData(session, name);
    } catch (const std::exception& e) {
      GameLogger::LogWarning("Send error, protoName:" + name + ", exp:" + e.what() + " ");
    }
  };
  NetScriptHooks::onRequestData = [](const engine::SpStream& s, int64_t type) { return OnRequestData(s, type); };
  NetScriptHooks::onResponseData = [](const engine::SpStream& s, const engine::SpProtocol* p, int32_t session) {
    return OnResponseData(s, p, session);
  };
  NetScriptHooks::callScript = [](const std::string& name) { LuaCall::CallFunc(name); };
  ClientNet::instance()->AddNetStateListener(_instance);
  return _instance;
}

void NetworkManager::AddLuaProcessS2C(int tag, int flag) {
  // emplace keeps the first entry: adding tag 5 with flag 2 after flag 1 logs an error and leaves
  // 1. To change a flag, remove the tag first.
  if (!m_s2cDic.emplace(tag, flag).second)
    GameLogger::LogError("NetworkManager AddLuaProcess repeate tag " + std::to_string(tag));
}
void NetworkManager::AddLuaProcessC2S(int tag, int flag) {
  if (!m_c2sDic.emplace(tag, flag).second)
    GameLogger::LogError("NetworkManager AddLuaProcess repeate tag " + std::to_string(tag));
}
void NetworkManager::RemoveLuaProcessS2C(int tag) { m_s2cDic.erase(tag); }
void NetworkManager::RemoveLuaProcessC2S(int tag) { m_c2sDic.erase(tag); }

std::optional<std::string> NetworkManager::GetProtoBySession(int session) {
  std::lock_guard<std::mutex> g(s_sessionLock);
  auto it = m_session2ProtoDic.find(session);
  if (it == m_session2ProtoDic.end()) return std::nullopt;
  // The name is copied while the lock is held, so the caller can use it even if another thread
  // then changes the table.
  return it->second;
}

// Find and erase happen under one lock, so a session's name is handed out once and its number can
// be entered again afterwards.
std::optional<std::string> NetworkManager::TakeSession(int session) {
  std::lock_guard<std::mutex> g(s_sessionLock);
  auto it = m_session2ProtoDic.find(session);
  if (it == m_session2ProtoDic.end()) return std::nullopt;
  std::string name = std::move(it->second);
  m_session2ProtoDic.erase(it);
  return name;
}

void NetworkManager::OnSendData(int session, const std::string& protoName) {
  std::lock_guard<std::mutex> g(s_sessionLock);
  // The first name stays in place on a duplicate. The guard unlocks as the exception leaves, and
  // the hook set in GetInstance turns it into a warning.
  if (!m_session2ProtoDic.emplace(session, protoName).second)
    throw std::runtime_error("An item with the same key has already been added. Key: " + std::to_string(session));
}

void NetworkManager::SendData(const std::string& proto, int session, int tag, const std::string& data) {
  // The string carries binary data, so its size is passed along instead of relying on a
  // terminating zero. The session is not entered here; that happens through OnSendData.
  ClientNet::instance()->Send(proto, reinterpret_cast<const uint8_t*>(data.data()), int(data.size()), session, tag);
}

void NetworkManager::OnInit() {
  // The script's own OnInit runs before the lookups, so handlers it defines can still be found.
  CallMethod("OnInit");
  OnRequestDataFun = LuaManager::instance()->GetFunction("Network.OnRequestDataFun", true);
  OnResponseDataFun = LuaManager::instance()->GetFunction("Network.OnResponseDataFun", true);
}

std::optional<engine::ScriptList> NetworkManager::CallMethod(const std::string& func, const engine::ScriptList& args) {
  return LuaCall::CallFunc("Network." + func, args);
}

void NetworkManager::OnNetStateChanged(NetState state, const engine::Value& param) {
  CallMethod("OnNetStateChanged", {int(state), engine::ScriptValue(param)});
}

// True lets the game handle the message. A tag with flag 1 whose script returns false gives false;
// if the script returns nothing, the last line decides: 1 < 2 gives true, 2 < 2 gives false.
bool NetworkManager::OnRequestData(const engine::SpStream& stream, int64_t type) {
  auto it = m_s2cDic.find(int(type));
  if (it == m_s2cDic.end() || it->second <= 0) return true;
  // Copied because the script called below may add or remove tags, and removing this one would
  // invalidate the iterator.
  const int flag = it->second;
  if (Usable(OnRequestDataFun)) {
    auto r = OnRequestDataFun.Call({Bytes(stream), int64_t(stream.Length())});
    if (r && !r->empty()) return (*r)[0].Truthy();
  }
  return flag < 2;
}

bool NetworkManager::OnResponseData(const engine::SpStream& stream, const engine::SpProtocol* protocol, int32_t session) {
  bool result = true;
  if (protocol) {
    auto it = m_c2sDic.find(protocol->tag);
    if (it != m_c2sDic.end() && it->second > 0) {
      // The answer for a script that is absent or returns nothing, worked out before the call
      // because the script may change the table.
      result = it->second < 2;
      if (Usable(OnResponseDataFun)) {
        auto name = GetProtoBySession(session);
        // An unknown session is only logged; the script is still called, with nil in place of the
        // name.
        if (!name)
          GameLogger::LogError("NetworkManager OnResponseData session not exist " + std::to_string(session) +
                               " tag = " + std::to_string(protocol->tag));
        auto r = OnResponseDataFun.Call(
            {Bytes(stream), int64_t(stream.Length()), name ? engine::ScriptValue(*name) : engine::ScriptValue()});
        if (r && !r->empty()) result = (*r)[0].Truthy();
      }
    }
  } else if (Usable(OnResponseDataFun)) {
    // Without a protocol there is no tag and so no flag to consult: the script alone decides, and
    // a call without results means false. If no function is set, the result stays true.
    auto name = GetProtoBySession(session);
    if (!name)
      GameLogger::LogError("NetworkManager OnResponseData protocol is nil session not exist " + std::to_string(session));
    auto r = OnResponseDataFun.Call(
        {Bytes(stream), int64_t(stream.Length()), name ? engine::ScriptValue(*name) : engine::ScriptValue()});
    result = r && !r->empty() ? (*r)[0].Truthy() : false;
  }
  // Removed after the script call, so GetProtoBySession still answers during it. This also runs
  // when no script was asked; otherwise old entries would pile up and a reused session number
  // would raise the duplicate-key error.
  TakeSession(session);
  return result;
}

void NetworkManager::Unload() {
  OnRequestDataFun.Dispose();
  // With an empty function Usable is false, so later messages are decided by the flags, which stay
  // registered.
  OnRequestDataFun = {};
  OnResponseDataFun.Dispose();
  OnResponseDataFun = {};
}

void NetworkManager::Destroy() {
  Unload();
  GameLogger::Log("~NetworkManager was destroy");
}

void NetworkManager::ResetForTests() {
  // The hooks go first, so the connection stops calling in before the tables are emptied.
  NetScriptHooks::onSendData = nullptr;
  NetScriptHooks::onRequestData = nullptr;
  NetScriptHooks::onResponseData = nullptr;
  NetScriptHooks::callScript = nullptr;
  m_s2cDic.clear();
  m_c2sDic.clear();
  {
    std::lock_guard<std::mutex> g(s_sessionLock);
    m_session2ProtoDic.clear();
  }
  OnRequestDataFun = {};
  OnResponseDataFun = {};
  delete _instance;
  _instance = nullptr;
}
