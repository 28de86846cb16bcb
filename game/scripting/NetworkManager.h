#pragma once
// The network bridge between the socket client and the scripts: scripts send encoded requests,
// choose per protocol tag who handles a received message (scripts, the game, or both), hear
// every connection state change, and learn which protocol a response answers.
//
// Script flag of a tag: absent or <= 0: the game only; >= 1 with a script function: the script
// first, its first result decides whether the game runs too (no result: as without a
// function); 1 without a function: the game; >= 2 without a function: nobody (consumed).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "engine/script/ScriptValue.h"
#include "engine/sproto/SpSchema.h"
#include "engine/sproto/SpStream.h"
#include "game/net/INetStateListener.h"

class NetworkManager : public INetStateListener {
 public:
  // Creating the instance registers it as a state listener of ClientNet::instance() and
  // installs the script hooks of the connection.
  static NetworkManager* GetInstance();

  static void SetOnRequestDataFun(engine::LuaFunction fn) { OnRequestDataFun = std::move(fn); }
  static void SetOnResponseDataFun(engine::LuaFunction fn) { OnResponseDataFun = std::move(fn); }
  static void AddLuaProcessS2C(int tag, int flag);
  static void AddLuaProcessC2S(int tag, int flag);
  static void RemoveLuaProcessS2C(int tag);
  static void RemoveLuaProcessC2S(int tag);
  static std::optional<std::string> GetProtoBySession(int session);
  // Enters session -> name; a session already entered raises a duplicate-key error.
  static void OnSendData(int session, const std::string& protoName);
  static void SendData(const std::string& proto, int session, int tag, const std::string& data);

  void OnInit();
  std::optional<engine::ScriptList> CallMethod(const std::string& func, const engine::ScriptList& args = {});
  void OnNetStateChanged(NetState state, const engine::Value& param) override;
  static bool OnRequestData(const engine::SpStream& stream, int64_t type);
  static bool OnResponseData(const engine::SpStream& stream, const engine::SpProtocol* protocol, int32_t session);
  void Unload();
  // The second release operation: as Unload, and says so.
  void Destroy();

  static inline std::map<int, int> m_s2cDic;
  static inline std::map<int, int> m_c2sDic;
  static inline std::map<int, std::string> m_session2ProtoDic;
  static inline engine::LuaFunction OnRequestDataFun;
  static inline engine::LuaFunction OnResponseDataFun;

  // Clears the tables and the instance (tests).
  static void ResetForTests();

 private:
  NetworkManager() = default;
  static std::optional<std::string> TakeSession(int session);
  static inline NetworkManager* _instance = nullptr;
  static inline std::mutex s_sessionLock;  // the heartbeat's timer thread enters sessions too
};
