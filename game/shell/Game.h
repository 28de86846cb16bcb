#pragma once
// The global game state every screen, the match and the backend calls read and write.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

enum class Mode : int32_t { random = 0, escape = 1, butcher = 2, multiplay = 3, singleton = 4, hide = 5 };

// "random" -> Mode::random; nullopt for an unknown name.
std::optional<Mode> ModeFromName(const std::string& name);
const char* ModeName(Mode mode);

class Game {
 public:
  static inline std::string UserId;
  static inline std::string nickname;
  static inline int integral = 0;
  static inline int integral_max = 100;
  static inline int m_dan = 0;
  static inline std::string danName = "钻石";
  static inline std::string dan_next = "王者";
  // Backend base URL without a trailing slash; set from the settings at start-up.
  static inline std::string urlPrefix;
  static inline std::string channel = "tap";
  static inline std::vector<int> roleIdList{10, 2, 3, 4};
  static inline int roleZhuiId = 3;
  static inline std::vector<int> propIdList{0, 0};
  static inline bool AdSwitch = false;
  static inline bool isCanShowInterstitial = true;
  static inline bool IsStart = false;
  // The current level ("section" at the backend); written directly by the login reply and the
  // settlement, read through Level().
  static inline int level = 0;
  static inline Mode mode = Mode::random;

  static int balance() { return m_balance; }
  // Stores the value and announces "Balance_Change" (on every write, even an unchanged one).
  static void SetBalance(int value);
  static int dan() { return m_dan; }
  static void SetDan(int value);
  // Level 0 reads as 1 (and stays 1); each read logs "关卡：" and the level.
  static int Level();
  static void SetLevel(int value) { level = value; }

  // First-time flags: true until cleared once, then false across restarts.
  static bool Is1Camp1();
  static void SetIs1Camp1(bool v);
  static bool Is1Camp2();
  static void SetIs1Camp2(bool v);
  static bool Is1Zombie();
  static void SetIs1Zombie(bool v);
  static bool Is1AttackedByZombie();
  static void SetIs1AttackedByZombie(bool v);

  // Back to the initial values (tests; a process starts with them).
  static void ResetForTests();

 private:
  static inline int m_balance = 0;
  static inline bool is1Camp1 = true;
  static inline bool is1Camp2 = true;
  static inline bool is1Zombie = true;
  static inline bool is1AttackedByZombie = true;
};

// References to the UI roots, filled by the panel manager from the scene.
struct GlobalObjs {
  static inline engine::Ref<engine::GameObject> s_canvas;
  static inline engine::Ref<engine::GameObject> s_topPanel;
  static inline engine::Ref<engine::GameObject> s_windowPanel;
  static inline engine::Ref<engine::GameObject> s_gamePanel;
  static inline engine::Ref<engine::GameObject> s_bgPanel;
};
