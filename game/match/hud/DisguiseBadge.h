#pragma once
// The local hider's own disguise, in a corner of the HUD: the icon of the prop it is disguised
// as, popping up whenever the disguise changes; hidden while the local player is not a hider.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

class DisguiseBadge : public engine::Component {
 public:
  float popTime = 0.35f;  // seconds of the pop when the disguise changes
  float popScale = 1.5f;

  void Update() override;
  // The prop the badge shows ("" while hidden).
  const std::string& shown() const { return m_shown; }

 private:
  void Show(bool on);
  std::string m_shown;
  bool m_visible = true;
  float m_pop = -1;
};
