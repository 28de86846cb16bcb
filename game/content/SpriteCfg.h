/*
 * Finds the atlas id of a sprite by name, the row's name serving as its key.
 */
#pragma once
// The sprite-to-atlas table "sprite2atlas.bytes": which atlas (catalogue id) holds each sprite.
#include <memory>
#include <string>

#include "game/content/ConfigFile.h"

class SpriteCfgItem : public ConfigItem {
 public:
  std::string name;
  int resId = 0;
  std::string GetKey() const override { return name; }
  const ConfigClass& GetClass() const override;
};

class SpriteCfg {
 public:
  void Init() { m_cfg = std::make_unique<ConfigFile<SpriteCfgItem>>("sprite2atlas.bytes"); }
  // Before Init there is no table and the result is null, without a log line from here.
  std::shared_ptr<SpriteCfgItem> GetCfg(const std::string& name) const { return m_cfg ? m_cfg->GetItem(name) : nullptr; }
  std::unique_ptr<ConfigFile<SpriteCfgItem>> m_cfg;
};
