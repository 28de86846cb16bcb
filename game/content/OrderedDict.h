#pragma once
// A string-keyed map that enumerates in insertion order (the tables' document order).
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

template <class V>
class OrderedDict {
 public:
  using Entry = std::pair<std::string, V>;

  // False (and nothing stored) when the key is already present.
  bool Add(const std::string& key, V value) {
    if (m_index.count(key)) return false;
    m_index.emplace(key, m_entries.size());
    m_entries.emplace_back(key, std::move(value));
    return true;
  }
  bool ContainsKey(const std::string& key) const { return m_index.count(key) > 0; }
  // The value, or a default-constructed one (null for pointers) when absent.
  V Get(const std::string& key) const {
    auto it = m_index.find(key);
    return it == m_index.end() ? V{} : m_entries[it->second].second;
  }
  bool TryGetValue(const std::string& key, V& out) const {
    auto it = m_index.find(key);
    if (it == m_index.end()) return false;
    out = m_entries[it->second].second;
    return true;
  }
  std::size_t Count() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  void Clear() {
    m_entries.clear();
    m_index.clear();
  }
  void Reserve(std::size_t n) {
    m_entries.reserve(n);
    m_index.reserve(n);
  }
  std::vector<V> Values() const {
    std::vector<V> out;
    out.reserve(m_entries.size());
    for (auto& e : m_entries) out.push_back(e.second);
    return out;
  }
  auto begin() const { return m_entries.begin(); }
  auto end() const { return m_entries.end(); }

 private:
  std::vector<Entry> m_entries;
  std::unordered_map<std::string, std::size_t> m_index;
};
