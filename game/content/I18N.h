#pragma once
// The string table "i18nAppStrings": texts by integer key in three languages, and the names of
// localised images.
#include <map>
#include <string>

struct I18NCfgItem {
  int id = -1;
  std::string zhCn;
  std::string zhTw;
  std::string english;
};

class I18N {
 public:
  static I18N& instance();

  // Reads the table once.
  void Init();
  // Reads it again.
  void Reload();
  // The key's text in the current language; empty when the key is not in the table.
  std::string GetString(int key) const;
  static std::string GetStr(int key) { return instance().GetString(key); }
  // The current language digit followed by `name` ("0huode").
  static std::string GetImg(const std::string& name);

  std::map<int, I18NCfgItem> m_i18nCfg;
  bool m_isInited = false;

  static void ResetForTests();

 private:
  I18N() = default;
  static inline I18N* s_instance = nullptr;
};
