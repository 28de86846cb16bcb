#pragma once
// A row of the resource catalogue "resources": a numeric id and the asset's uri.
#include <string>

#include "game/content/ConfigItem.h"

class ResourceConfigItem : public ConfigItem {
 public:
  int id = 0;
  std::string editorPath;
  std::string desc;
  std::string name;  // derived: last segment of editorPath without its extension

  std::string GetKey() const override { return std::to_string(id); }
  void OnItemParsed() override { name = NameOf(editorPath); }
  const ConfigClass& GetClass() const override;
  std::string ToString() const;

  // The part after the last "/" and before the last "." that follows it.
  static std::string NameOf(const std::string& path);
};
