/*
 * Polls the local player each frame instead of listening for events: a living hider with an active
 * disguise shows the badge, and a new prop name swaps the icon and restarts its pop.
 */
#include "game/match/hud/DisguiseBadge.h"

#include <algorithm>

#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "game/content/SpriteManager.h"
#include "game/match/battle/Battle.h"
#include "game/match/config/PropCfgMgr.h"
#include "game/match/player/PlayerBase.h"

using namespace engine;

void DisguiseBadge::Update() {
  Battle* b = Battle::Instance.Get();
  PlayerBase* me = b ? b->mPlayer.Get() : nullptr;
  // A hider wears its disguise once it is in the match (the body is hidden, the prop shown).
  const bool disguised = me && me->Camp == 1 && me->propCfgItem && me->role_skin2 && me->role_skin2->activeSelf() &&
                         me->playerState != PlayerState::death;
  if (!disguised) {
    // Forgetting the name makes the next disguise count as a change, even if it is the same prop
    // again.
    m_shown.clear();
    Show(false);
    return;
  }
  Show(true);
  Transform* icon = transform().Find("icon");
  if (me->propCfgItem->name != m_shown) {
    m_shown = me->propCfgItem->name;
    if (icon) SpriteManager::instance().SetSprite(icon->gameObject()->GetComponent<Image>(), m_shown);
    m_pop = 0;
  }
  if (m_pop >= 0 && icon) {
    m_pop += Time::unscaledDeltaTime;
    const float t = std::min(1.0f, m_pop / popTime);
    // The scale eases out to 1: with popScale 1.5 it starts near 1.5 and is 1.125 halfway through.
    icon->SetLocalScale(glm::vec3(1 + (popScale - 1) * (1 - t) * (1 - t)));
    if (t >= 1) m_pop = -1;
  }
}

void DisguiseBadge::Show(bool on) {
  if (on == m_visible) return;
  m_visible = on;
  // Only the children are switched, which leaves this object's own active state alone.
  for (int i = 0; i < transform().childCount(); ++i) transform().GetChild(i)->gameObject()->SetActive(on);
}

HS_REGISTER_COMPONENT(DisguiseBadge, b.Field("popTime", &DisguiseBadge::popTime).Field("popScale", &DisguiseBadge::popScale));
