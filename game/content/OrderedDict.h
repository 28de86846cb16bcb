#pragma once
// A string-keyed map that enumerates in insertion order (the tables' document order).  The
// index is an open-addressing table of entry positions, so adding a row allocates nothing
// beyond the entry itself: tables of many thousand rows load without a malloc per row.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <class V>
class OrderedDict {
 public:
  using Entry = std::pair<std::string, V>;

  // False (and nothing stored) when the key is already present.
  bool Add(const std::string& key, V value) {
    if ((m_entries.size() + 1) * 2 > m_slots.size()) Rehash((m_entries.size() + 1) * 2);
    const std::size_t h = Hash(key);
    std::size_t i = h & (m_slots.size() - 1);
    for (;; i = (i + 1) & (m_slots.size() - 1)) {
      const std::uint32_t s = m_slots[i];
      if (s == 0) break;
      if (m_entries[s - 1].first == key) return false;
    }
    m_entries.emplace_back(key, std::move(value));
    m_slots[i] = std::uint32_t(m_entries.size());
    return true;
  }
  bool ContainsKey(const std::string& key) const { return Find(key) != nullptr; }
  // The value, or a default-constructed one (null for pointers) when absent.
  V Get(const std::string& key) const {
    const Entry* e = Find(key);
    return e ? e->second : V{};
  }
  bool TryGetValue(const std::string& key, V& out) const {
    const Entry* e = Find(key);
    if (!e) return false;
    out = e->second;
    return true;
  }
  std::size_t Count() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  void Clear() {
    m_entries.clear();
    m_slots.clear();
  }
  void Reserve(std::size_t n) {
    m_entries.reserve(n);
    if (n * 2 > m_slots.size()) Rehash(n * 2);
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
  static std::size_t Hash(std::string_view k) { return std::hash<std::string_view>{}(k); }
  const Entry* Find(const std::string& key) const {
    if (m_slots.empty()) return nullptr;
    for (std::size_t i = Hash(key) & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
      const std::uint32_t s = m_slots[i];
      if (s == 0) return nullptr;
      if (m_entries[s - 1].first == key) return &m_entries[s - 1];
    }
  }
  void Rehash(std::size_t atLeast) {
    std::size_t n = 16;
    while (n < atLeast) n *= 2;
    m_slots.assign(n, 0);
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
      std::size_t i = Hash(m_entries[e].first) & (n - 1);
      while (m_slots[i]) i = (i + 1) & (n - 1);
      m_slots[i] = std::uint32_t(e + 1);
    }
  }
  std::vector<Entry> m_entries;
  std::vector<std::uint32_t> m_slots;  // entry position + 1; 0 = empty
};
