#pragma once
// A UI text that shows one key of the string table and follows language changes by itself.
#include "engine/ui/Graphic.h"
#include "game/shell/EventDispatcher.h"

class I18NText : public engine::Text {
 public:
  int i18NId = -1;  // -1: the authored text stays

  void OnEnable() override;
  void OnDestroy() override;
  // Shows the key's text in the current language.
  void Refresh();

 private:
  void OnLanguageChanged(const MyEventHandler::Args&) { Refresh(); }
};
