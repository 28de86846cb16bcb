#pragma once
// Shows a sprite of the sprite table, by name, in the image (or raw image) of its object: lets a
// template name its pictures the way the forms do at run time.  The sprite is set once the
// sprite table is loaded (the start-up may load it after the template's objects are made).
#include <string>

#include "engine/core/Component.h"

class NamedSprite : public engine::Component {
 public:
  std::string spriteName;

  void Start() override { Apply(); }
  void Update() override {
    if (!m_applied) Apply();
  }
  bool applied() const { return m_applied; }

 private:
  void Apply();
  bool m_applied = false;
};
