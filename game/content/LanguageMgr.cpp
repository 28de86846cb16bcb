/*
 * Holds the language number, loading it from the preferences in Init and storing each change. Init
 * announces nothing, so listeners hear only of later changes.
 */
#include "game/content/LanguageMgr.h"

#include <string>

#include "engine/core/PlayerPrefs.h"
#include "game/content/XMLUtil.h"
#include "game/shell/EventDispatcher.h"
#include "game/shell/EventNameDef.h"

LanguageMgr& LanguageMgr::instance() {
  if (!s_instance) s_instance = new LanguageMgr();
  return *s_instance;
}

void LanguageMgr::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
}

void LanguageMgr::Init() {
  // The preference holds decimal text; anything unreadable counts as the default "0".
  const std::string stored = engine::PlayerPrefs::GetString("LANGUAGE_TYPE", "0");
  language = static_cast<LanguageType>(XMLUtil::ParseXmlInt(stored).value_or(0));
}

void LanguageMgr::ChangeLanguageType(int index) {
  // Set before the event goes out, because the handler in I18NText looks up its text by this
  // value.
  language = static_cast<LanguageType>(index);
  engine::PlayerPrefs::SetString("LANGUAGE_TYPE", std::to_string(index));
  EventDispatcher::instance().DispatchEvent(EventNameDef::LANGUAGE_TYPE_CHANGED);
}
