/*
 * Ties the columns of a sprite table row to the members they fill.
 */
#include "game/content/SpriteCfg.h"

const ConfigClass& SpriteCfgItem::GetClass() const {
  static const ConfigClass c =
      ConfigClass::Of<SpriteCfgItem>("SpriteCfgItem").Field("name", &SpriteCfgItem::name).Field("resId", &SpriteCfgItem::resId);
  return c;
}
