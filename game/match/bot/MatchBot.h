#pragma once
// A bot that plays the local character through the inputs a player has: joystick axes, a view
// drag, and the HUD's buttons; it also confirms hints.  Used by --autoplay and the match tests.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"

class PlayerBase;
class Prop;
class Area;

struct MatchReport {
  bool ended = false;
  bool win = false;
  int camp = 0;
  int clock = 0;     // seconds of match clock that ran
  int captures = 0;  // hiders caught (mutated or killed)
  std::string Line(const std::string& mode) const;
};

class MatchBot : public engine::Component {
 public:
  // Puts a bot into the running match scene (call after the scene has loaded).  With a seed
  // set, every match starts its random sequence afresh from the seed and its number, so the
  // same seed plays the same matches however long the screens before them took.
  static MatchBot* Install();
  static void SetSeed(unsigned long long seed) { s_seed = seed; s_seeded = true; s_matchIndex = 0; }
  // The result of the last match that ended (filled when the HUD ends it).
  static MatchReport& LastReport();
  // Starts recording results: the HUD's game-over hook fills LastReport.
  static void WatchResults();

  void Update() override;

 private:
  // Seconds spent within `radius` (on the ground plane) of one spot; moving farther starts afresh.
  struct SpotClock {
    glm::vec3 from{0};
    float seconds = 0;
    float Count(glm::vec3 pos, float radius, float dt);
  };
  void Confirm();
  void PlayHider(PlayerBase* me, float dt);
  void PlayHunter(PlayerBase* me, float dt);
  void Steer(glm::vec3 worldDir);
  // Steers along the navigation path to `goal` (re-planned twice a second).
  void WalkTo(glm::vec3 goal, float dt);
  bool GivenUp(const engine::Component* c) const;
  glm::vec3 CrowdedSpot(Area& area);
  // Walks to a random point of the map, a new one on arrival or after a while.
  void Roam(glm::vec3 pos, float dt);
  PlayerBase* Self() const;
  void TurnTowards(glm::vec3 point);
  bool Press(const char* path);
  static inline unsigned long long s_seed = 0;
  static inline bool s_seeded = false;
  static inline unsigned long long s_matchIndex = 0;
  glm::vec3 m_goal{0};
  float m_goalTimer = 0;
  Area* m_goalArea = nullptr;
  engine::Ref<engine::Component> m_target;
  float m_targetTimer = 0;
  int m_swings = 0;
  float m_lookTimer = 0;
  bool m_suspicious = false;
  float m_clock = 0;
  std::unordered_map<const engine::Component*, float> m_givenUp;  // until when
  std::vector<glm::vec3> m_corners;
  size_t m_corner = 0;
  glm::vec3 m_pathGoal{1e9f};
  float m_pathTimer = 0;
  SpotClock m_still;
  glm::vec3 m_sidestep{0};
  float m_sidestepTimer = 0;
  int m_wiggles = 0;
  SpotClock m_walkStill;
  float m_walkedAt = -1;
  glm::vec3 m_walkSide{0};
  float m_walkSideTimer = 0;
  bool m_walkBlocked = false;
  float m_upTimer = 0;
  float m_offTimer = 0;
  int m_offDir = 0;
  SpotClock m_spot;
  float m_escapeTimer = 0;
  glm::vec3 m_roam{0};
  float m_roamTimer = 0;
};
