/*
 * Loads the prop table and sorts its rows into one list per choice group plus a list of all. The
 * lists and the table share the same row objects, so a row picked from a list is the table's own.
 */
#include "game/match/config/PropCfgMgr.h"

const ConfigClass& PropCfgItem::GetClass() const {
  static const ConfigClass c = ConfigClass::Of<PropCfgItem>("PropCfgItem")
                                   .Field("name", &PropCfgItem::name)
                                   .Field("area", &PropCfgItem::area)
                                   .Field("type", &PropCfgItem::type)
                                   .Field("speed", &PropCfgItem::speed);
  return c;
}

PropCfgMgr& PropCfgMgr::Instance() {
  if (!s_instance) s_instance = new PropCfgMgr();
  return *s_instance;
}

void PropCfgMgr::ResetForTests() {
  delete s_instance;
  s_instance = nullptr;
}

void PropCfgMgr::Init() {
  m_cfg = std::make_unique<ConfigFile<PropCfgItem>>("propConfig");
  m_items = &m_cfg->GetAllItems();
  // A row of type 2 lands in Type2List and TypeAllList; one of type 5 only in TypeAllList.
  for (const auto& [key, row] : *m_items) {
    switch (row->type) {
      case 1: Type1List.push_back(row); break;
      case 2: Type2List.push_back(row); break;
      case 3: Type3List.push_back(row); break;
      default: break;
    }
    TypeAllList.push_back(row);
  }
}
