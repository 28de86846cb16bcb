/*
 * Binds the row's four field names to its members in one description, built on the first GetClass
 * call and shared by later ones.
 */
#include "game/content/AudioCfg.h"

const ConfigClass& AudioCfgItem::GetClass() const {
  static const ConfigClass c = ConfigClass::Of<AudioCfgItem>("AudioCfgItem")
                                   .Field("id", &AudioCfgItem::id)
                                   .Field("name", &AudioCfgItem::name)
                                   .Field("volume", &AudioCfgItem::volume)
                                   .Field("channel", &AudioCfgItem::channel);
  return c;
}
