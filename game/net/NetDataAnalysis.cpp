#include "game/net/NetDataAnalysis.h"

#include <cmath>
#include <cstdio>

#include "game/content/I18N.h"
#include "game/net/SpRpcResult.h"

namespace {

std::string Grouped(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  std::string s = buf;
  size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot);
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(whole[i]);
  }
  return (v < 0 && std::fabs(v) > 0 ? "-" : "") + out + frac;
}

std::string Plain(double v, bool integral) {
  if (integral) return std::to_string(int64_t(v));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

std::string FormatNumbers(const std::string& format, const double* values, const bool* integral, int count) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      out.push_back('{');
      ++i;
      continue;
    }
    if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
      out.push_back('}');
      ++i;
      continue;
    }
    size_t close = c == '{' ? format.find('}', i) : std::string::npos;
    if (close == std::string::npos) {
      out.push_back(c);
      continue;
    }
    std::string spec = format.substr(i + 1, close - i - 1);
    std::string index = spec.substr(0, spec.find(':'));
    int n = -1;
    if (!index.empty() && index.find_first_not_of("0123456789") == std::string::npos) n = std::stoi(index);
    if (n < 0 || n >= count) {
      out += format.substr(i, close - i + 1);  // left as it stands
    } else if (spec.size() > index.size() + 1 && (spec[index.size() + 1] == 'N' || spec[index.size() + 1] == 'n')) {
      std::string digits = spec.substr(index.size() + 2);
      out += Grouped(values[n], digits.empty() ? 2 : std::stoi(digits));
    } else {
      out += Plain(values[n], integral[n]);
    }
    i = close;
  }
  return out;
}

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

std::string NetDataAnalysis::GetDeBugInfo() {
  std::lock_guard lock(m_lock);
  constexpr float kPerK = 0.0009765625f;  // 1/1024, applied in single precision
  m_stringBuilder.clear();
  auto section = [&](const std::map<std::string, int32_t>& dic, int textId) {
    int64_t total = 0;
    for (const auto& [name, bytes] : dic) {
      total += bytes;
      float kb = float(bytes) * kPerK, mb = kb * kPerK;
      double v[4] = {0, double(bytes), double(kb), double(mb)};
      bool integral[4] = {true, true, false, false};
      m_stringBuilder += FormatNumbers("Proto:" + name + ",Size:{1}Byte/{2:N3}KB/{3:N6}M    ", v, integral, 4);
    }
    m_stringBuilder += "\n";
    float kb = float(total) * kPerK, mb = kb * kPerK;
    double v[3] = {double(total), double(kb), double(mb)};
    bool integral[3] = {true, false, false};
    m_stringBuilder += FormatNumbers(Text(textId), v, integral, 3);
  };
  section(m_sendMsgDic, 2);
  section(m_receiveMsgDic, 3);
  return m_stringBuilder;
}
