/*
 * Writes a match to a text file as JSON lines. Open must succeed first, because Install and Result
 * return silently while the shared file handle is null. Install writes the match header and adds a
 * component to the scene; its Update then watches the battle clock and takes a sample whenever the
 * clock shows a new value. Result adds the closing line.
 */
#include "game/match/bot/MatchTrace.h"

#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "game/match/battle/Battle.h"
#include "game/match/bot/MatchBot.h"
#include "game/match/player/PlayerBase.h"
#include "game/match/props/Prop.h"
#include "game/shell/Game.h"

using namespace engine;

HS_REGISTER_COMPONENT(MatchTrace);

namespace {
const char* StateName(PlayerState s) {
  switch (s) {
    case PlayerState::idle: return "idle";
    case PlayerState::run: return "run";
    case PlayerState::immobilize: return "immobilize";
    case PlayerState::look: return "look";
    case PlayerState::attack: return "attack";
    case PlayerState::laugh: return "laugh";
    case PlayerState::death: return "death";
  }
  return "?";
}

// Hunting once a starting hunter is on stage and, in hide mode, while the seeking stage runs.
bool Hunting(const Battle& b) {
  // Outside hide mode the stage is ignored, so only the list of hunters below decides.
  if (Game::mode == Mode::hide && b.Stage != 2) return false;
  for (auto& h : b.Camp2PlayerList)
    if (h && h->Camp == 2 && !h->IsPause) return true;
  return false;
}
}  // namespace

bool MatchTrace::Open(const std::string& path) {
  // Closing first lets Open be called again without leaking the earlier file; the handle is then
  // null if the new path fails.
  Close();
  s_file = std::fopen(path.c_str(), "w");
  if (!s_file) std::fprintf(stderr, "hideseek: cannot write the trace %s\n", path.c_str());
  return s_file != nullptr;
}

void MatchTrace::Close() {
  if (s_file) std::fclose(s_file);
  s_file = nullptr;
}

void MatchTrace::Install(unsigned long long seed, unsigned long long match) {
  if (!s_file) return;
  std::fprintf(s_file, "{\"match\":%llu,\"seed\":%llu,\"mode\":\"%s\",\"level\":%d}\n", match, seed,
               ModeName(Game::mode), Game::level);
  GameObject::Create("MatchTrace")->AddComponent<MatchTrace>();
}

void MatchTrace::Result(const MatchReport& r) {
  if (!s_file) return;
  std::fprintf(s_file, "{\"result\":\"%s\",\"mode\":\"%s\",\"camp\":%d,\"clock\":%d,\"captures\":%d}\n",
               r.win ? "win" : "loss", ModeName(Game::mode), r.camp, r.clock, r.captures);
  std::fflush(s_file);
}

void MatchTrace::Update() {
  Battle* b = Battle::Instance.Get();
  if (!s_file || !b || !b->IsStart || b->IsEnd) return;
  // Many frames share one clock value, so only the first of them samples. The last value starts at
  // -1, so clock 0 is recorded too.
  if (b->clockElapsed() == m_lastClock) return;
  m_lastClock = b->clockElapsed();
  Sample();
}

// Relies on Update having checked the battle and the file. The phase is worked out once, so all
// lines of one sample agree on it.
void MatchTrace::Sample() {
  Battle* b = Battle::Instance.Get();
  const char* phase = Hunting(*b) ? "hunting" : "waiting";
  for (auto& ref : b->PlayerList) {
    PlayerBase* p = ref.Get();
    if (!p || !p->gameObject()->activeSelf()) continue;
    glm::vec3 pos = p->transform().position();
    // -1 stands for no target, here and for the prop.
    int target = p->Target ? p->Target->Id : -1;
    std::fprintf(s_file,
                 "{\"t\":%d,\"id\":%d,\"local\":%s,\"camp\":%d,\"state\":\"%s\",\"pos\":[%.2f,%.2f,%.2f],"
                 "\"target\":%d,\"prop\":%lld,\"frozen\":%s,\"phase\":\"%s\"}\n",
                 m_lastClock, p->Id, p == b->mPlayer.Get() ? "true" : "false", p->Camp, StateName(p->playerState),
                 pos.x, pos.y, pos.z, target, p->Target_Prop ? static_cast<long long>(p->Target_Prop->gameObject()->GetInstanceID()) : -1LL,
                 p->playerState == PlayerState::immobilize ? "true" : "false", phase);
  }
  // Written out each second: nothing is left in the buffer for a child process to copy.
  std::fflush(s_file);
}
