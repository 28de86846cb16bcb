#pragma once
// Optional per-protocol traffic totals (bytes sent and received), off until switched on.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "engine/sproto/SpStream.h"

struct SpRpcResult;

class NetDataAnalysis {
 public:
  static NetDataAnalysis& GetInstance();

  static void SetOpenNetAnalysis(bool open) { m_openAnalysis = open; }
  static bool GetOpenAnalysis() { return m_openAnalysis; }

  // Adds `length` bytes (the packet's length) to the protocol's send total.
  void SendData(const std::string& proto, size_t length);
  void RecieveData(const SpRpcResult& result, const engine::SpStream& stream);
  std::string GetDeBugInfo();

  // Localised texts by id (2: send total, 3: receive total), each with {0} bytes, {1} KB and
  // {2} MB: from the localisation table, or from this source when set (tests); English
  // fallbacks when neither has the text.
  static inline std::function<std::string(int)> s_textSource;
  static std::string Text(int id);

  int32_t SendTotal(const std::string& proto);
  int32_t ReceiveTotal(const std::string& proto);

 private:
  NetDataAnalysis() = default;
  std::map<std::string, int32_t> m_sendMsgDic;
  std::map<std::string, int32_t> m_receiveMsgDic;
  std::string m_stringBuilder;
  std::mutex m_lock;  // the heartbeat's timer thread sends too
  static inline std::atomic<bool> m_openAnalysis{false};
};
