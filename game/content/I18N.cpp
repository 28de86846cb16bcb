/*
 * Loads text rows into a map by integer key and picks the column for the language LanguageMgr
 * holds at the time of each call. All three texts stay in memory, so a language change needs no
 * reload.
 */
#include "game/content/I18N.h"

#include "game/content/LanguageMgr.h"
#include "game/content/XMLUtil.h"

I18N& I18N::instance() {
  if (!s_instance) s_instance = new I18N();
  return *s_instance;
}

void I18N::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
}

void I18N::Init() {
  if (m_isInited) return;
  m_i18nCfg.clear();
  if (auto reader = XMLUtil::GetXmlCfgByReader("i18nAppStrings")) {
    while (reader->Read()) {
      if (XMLUtil::filterElement(*reader)) continue;
      I18NCfgItem row;
      row.id = XMLUtil::tryGetInt32(*reader, "key", -1);
      row.zhCn = XMLUtil::tryGetString(*reader, "value_zh", "");
      row.zhTw = XMLUtil::tryGetString(*reader, "value_zh_tw", "");
      row.english = XMLUtil::tryGetString(*reader, "english", "");
      // A key met twice keeps its first row.
      m_i18nCfg.emplace(row.id, std::move(row));
    }
  }
  // Set even when no reader was obtained, so later Init calls do not try again; Reload does.
  m_isInited = true;
}

void I18N::Reload() {
  m_isInited = false;
  Init();
}

std::string I18N::GetString(int key) const {
  auto it = m_i18nCfg.find(key);
  if (it == m_i18nCfg.end()) return {};
  switch (LanguageMgr::instance().language) {
    case LanguageType::English: return it->second.english;
    case LanguageType::ZH_TW: return it->second.zhTw;
    // Also takes a stored language number outside the enumeration, such as 7.
    default: return it->second.zhCn;
  }
}

std::string I18N::GetImg(const std::string& name) { return std::to_string(LanguageMgr::instance().languageIndex()) + name; }
