#pragma once
// The prop table "propConfig": every prop a hider can turn into, its map area, choice group
// and speed, with the rows listed by group.
#include <memory>
#include <string>
#include <vector>

#include "game/content/ConfigFile.h"

class PropCfgItem : public ConfigItem {
 public:
  std::string name;  // the row key: template "3D/Props/{name}.prefab" and the icon sprite
  int area = 0;      // the map area where the prop naturally stands
  int type = 0;      // choice group 1, 2 or 3 (others: only in the "all" list)
  float speed = 0;   // movement speed of a hider disguised as it
  std::string GetKey() const override { return name; }
  const ConfigClass& GetClass() const override;
};

class PropCfgMgr {
 public:
  static PropCfgMgr& Instance();

  // Loads the table and appends its rows to the lists (a second call appends them again).
  void Init();

  std::unique_ptr<ConfigFile<PropCfgItem>> m_cfg;
  const ConfigFile<PropCfgItem>::Items* m_items = nullptr;
  std::vector<std::shared_ptr<PropCfgItem>> TypeAllList;
  std::vector<std::shared_ptr<PropCfgItem>> Type1List;
  std::vector<std::shared_ptr<PropCfgItem>> Type2List;
  std::vector<std::shared_ptr<PropCfgItem>> Type3List;

  static void ResetForTests();

 private:
  PropCfgMgr() = default;
  static inline PropCfgMgr* s_instance = nullptr;
};
