#include "game/content/I18NText.h"

#include "engine/core/Registry.h"
#include "game/content/I18N.h"
#include "game/shell/EventNameDef.h"

void I18NText::OnEnable() {
  engine::Text::OnEnable();
  Refresh();
  // Registering the same handler again replaces nothing and adds nothing: unregister first so a
  // component enabled many times holds one registration.
  MyEventHandler h(this, &I18NText::OnLanguageChanged);
  EventDispatcher::instance().UnRegist(EventNameDef::LANGUAGE_TYPE_CHANGED, h);
  EventDispatcher::instance().Regist(EventNameDef::LANGUAGE_TYPE_CHANGED, h);
}

void I18NText::OnDestroy() {
  EventDispatcher::instance().UnRegist(EventNameDef::LANGUAGE_TYPE_CHANGED, MyEventHandler(this, &I18NText::OnLanguageChanged));
  engine::Text::OnDestroy();
}

void I18NText::Refresh() {
  if (i18NId == -1) return;
  SetText(I18N::GetStr(i18NId));
}

HS_REGISTER_COMPONENT(I18NText, b.Base<engine::Text>().Field("i18NId", &I18NText::i18NId).Method("Refresh", &I18NText::Refresh));
