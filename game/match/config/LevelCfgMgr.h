#pragma once
// The level table "levelConfig": hiders per level and the initial strike chance of props.
#include <memory>
#include <string>

#include "game/content/ConfigFile.h"

class LevelCfgItem : public ConfigItem {
 public:
  std::string id;  // the level number in decimal, the row key
  int num = 0;     // hiders (camp 1) in a match of this level
  int num2 = 0;    // carried; the match does not read it
  int rate = 0;    // percentage: the initial strike chance of every prop
  std::string GetKey() const override { return id; }
  const ConfigClass& GetClass() const override;
};

class LevelCfgMgr {
 public:
  static LevelCfgMgr& Instance();

  void Init();
  // The row of `level`, clamped from above to the row count; null when that key is missing.
  std::shared_ptr<LevelCfgItem> GetLevelCfg(int level) const;

  std::unique_ptr<ConfigFile<LevelCfgItem>> m_cfg;
  const ConfigFile<LevelCfgItem>::Items* m_items = nullptr;

  static void ResetForTests();

 private:
  LevelCfgMgr() = default;
  static inline LevelCfgMgr* s_instance = nullptr;
};
