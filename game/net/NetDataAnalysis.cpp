/*
 * Adds up traffic per protocol name in two maps, one for sending and one for receiving, and
 * formats them as a text report. Both recording methods do nothing until the static switch is on.
 * The maps and the report buffer share m_lock, because sends may come from a second thread.
 */
#include "game/net/NetDataAnalysis.h"

#include "game/content/I18N.h"
#include "game/net/SpRpcResult.h"
#include "game/shell/StringFormat.h"

NetDataAnalysis& NetDataAnalysis::GetInstance() {
  static NetDataAnalysis instance;  // thread-safe creation
  return instance;
}

void NetDataAnalysis::SendData(const std::string& proto, size_t length) {
  if (!m_openAnalysis) return;
  std::lock_guard lock(m_lock);
  m_sendMsgDic[proto] += int32_t(length);
}

void NetDataAnalysis::RecieveData(const SpRpcResult& result, const engine::SpStream& stream) {
  if (!m_openAnalysis || !result.Protocol) return;
  std::lock_guard lock(m_lock);
  // Dispatch passes the packet as it was queued, so with encryption on this counts encrypted,
  // padded bytes, while SendData is given the length before encryption.
  m_receiveMsgDic[result.Protocol->name] += int32_t(stream.Length());
}

int32_t NetDataAnalysis::SendTotal(const std::string& proto) {
  std::lock_guard lock(m_lock);
  auto it = m_sendMsgDic.find(proto);
  return it == m_sendMsgDic.end() ? 0 : it->second;
}

int32_t NetDataAnalysis::ReceiveTotal(const std::string& proto) {
  std::lock_guard lock(m_lock);
  auto it = m_receiveMsgDic.find(proto);
  return it == m_receiveMsgDic.end() ? 0 : it->second;
}

std::string NetDataAnalysis::Text(int id) {
  std::string t = s_textSource ? s_textSource(id) : I18N::GetStr(id);
  if (!t.empty()) return t;
  // The table is content: without it (or without these rows) the report still reads.
  return id == 2 ? "Total sent: {0}Byte/{1:N3}KB/{2:N6}M" : "Total received: {0}Byte/{1:N3}KB/{2:N6}M";
}

// m_lock is not recursive and stays held while Text runs, so a text source must not call back into
// the totals.
std::string NetDataAnalysis::GetDeBugInfo() {
  std::lock_guard lock(m_lock);
  constexpr float kPerK = 0.0009765625f;  // 1/1024, applied in single precision
  m_stringBuilder.clear();
  auto section = [&](const std::map<std::string, int32_t>& dic, int textId) {
    // 64 bits wide, so adding up many int32 totals does not overflow.
    int64_t total = 0;
    for (const auto& [name, bytes] : dic) {
      total += bytes;
      // 1536 bytes give 1.5 KB and about 0.001465 MB.
      float kb = float(bytes) * kPerK, mb = kb * kPerK;
      m_stringBuilder += Format("Proto:{0},Size:{1}Byte/{2:N3}KB/{3:N6}M    ", name, bytes, kb, mb);
    }
    m_stringBuilder += "\n";
    float kb = float(total) * kPerK, mb = kb * kPerK;
    m_stringBuilder += Format(Text(textId), total, kb, mb);
  };
  section(m_sendMsgDic, 2);
  section(m_receiveMsgDic, 3);
  return m_stringBuilder;
}
