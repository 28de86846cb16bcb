/*
 * Hands a row and its field list to ObjectParser, then calls OnItemParsed.
 */
#include "game/content/ConfigItem.h"

#include "game/content/ObjectParser.h"

bool ConfigItem::Parse(const engine::XmlElement& node) {
  ObjectParser::Result r = ObjectParser::Parse(node, *this, GetClass());
  OnItemParsed();
  return r == ObjectParser::Result::OK;
}
