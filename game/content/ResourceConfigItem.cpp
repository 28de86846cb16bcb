/*
 * Binds the columns of a catalogue row to its members and cuts the row's short name out of its
 * path.
 */
#include "game/content/ResourceConfigItem.h"

#include "game/shell/StringFormat.h"

const ConfigClass& ResourceConfigItem::GetClass() const {
  static const ConfigClass c = ConfigClass::Of<ResourceConfigItem>("ResourceConfigItem")
                                   .Field("id", &ResourceConfigItem::id)
                                   .Field("editorPath", &ResourceConfigItem::editorPath)
                                   .Field("desc", &ResourceConfigItem::desc);
  return c;
}

std::string ResourceConfigItem::ToString() const { return Format("id = {0},path = {1},description = {2}", id, editorPath, desc); }

// "ui/v1.2/sword.big.png" becomes "sword.big.png", then "sword.big". The slash is cut first, so a
// dot in a folder name is not taken for the extension's.
std::string ResourceConfigItem::NameOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  auto dot = last.find_last_of('.');
  return dot == std::string::npos ? last : last.substr(0, dot);
}
