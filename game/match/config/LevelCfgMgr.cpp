/*
 * Loads the level table and looks up its rows through a single instance created on first use. Init
 * has to run before lookups can find anything; until then they return null.
 */
#include "game/match/config/LevelCfgMgr.h"

const ConfigClass& LevelCfgItem::GetClass() const {
  static const ConfigClass c = ConfigClass::Of<LevelCfgItem>("LevelCfgItem")
                                   .Field("id", &LevelCfgItem::id)
                                   .Field("num", &LevelCfgItem::num)
                                   .Field("num2", &LevelCfgItem::num2)
                                   .Field("rate", &LevelCfgItem::rate);
  return c;
}

LevelCfgMgr& LevelCfgMgr::Instance() {
  if (!s_instance) s_instance = new LevelCfgMgr();
  return *s_instance;
}

void LevelCfgMgr::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
}

void LevelCfgMgr::Init() {
  // m_items points into the object m_cfg owns, so the two are replaced together.
  m_cfg = std::make_unique<ConfigFile<LevelCfgItem>>("levelConfig");
  m_items = &m_cfg->GetAllItems();
}

std::shared_ptr<LevelCfgItem> LevelCfgMgr::GetLevelCfg(int level) const {
  if (!m_items) return nullptr;
  const int count = int(m_items->Count());
  // With 30 rows, level 45 reads the row with key "30", so play goes on past the end of the table.
  if (level > count) level = count;
  return m_items->Get(std::to_string(level));
}
