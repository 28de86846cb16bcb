/*
 * Fetches the player's backend records and turns the replies into shared state. A fetch posts
 * through HttpRequest, and its lambda hands the reply text to the matching handler on the single
 * instance. The sign, turntable and online handlers store the record first, then dispatch their
 * event, then run the callback, so listeners see the new data. A reply that throws while being
 * read is logged and stops its handler before the event and the callback.
 */
#include "game/backend/GameData.h"

#include <cmath>
#include <exception>

#include "engine/core/Time.h"

#include "game/backend/HttpRequest.h"
#include "game/backend/ReplyReader.h"
#include "game/shell/EventDispatcher.h"
#include "game/shell/EventNameDef.h"
#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

namespace {
// A handler stopped by a bad reply: the reason goes to the log, nothing after it runs.
void Stopped(const char* handler, const std::exception& e) {
  GameLogger::LogError(std::string("GameData.") + handler + ": " + e.what());
}
}  // namespace

GameData& GameData::Instance() {
  static GameData* instance = new GameData();  // kept for the whole process
  return *instance;
}

// OnlineFetchedAt can stay as it is: OnlineTimeLeft does not read it while OnlineTime is -1.
void GameData::ResetForTests() {
  propData.reset();
  signData.reset();
  turntableData.reset();
  OnlineId.clear();
  OnlineTime = -1;
}

void GameData::SendTabLog(int tab_log) {
  // Without a uid the backend refuses it: wait for the login reply (the main form shows once
  // before it arrives).
  HttpRequest::AfterLogin([tab_log] {
    // The uid is read when this runs, not when SendTabLog was called, so a queued entry carries
    // the uid the login set.
    HttpRequest::SetTabLogPost(tab_log, [](const std::string& reply) { GameLogger::Log(HttpRequest::ForLog(reply)); });
  });
}

void GameData::GetUserData(Callback) {
  // The callback is accepted but not called, as the screens expect.
  HttpRequest::GetUserDataPost([](const std::string& reply) { Instance().OnUserData(reply); });
}

void GameData::OnUserData(const std::string& reply) {
  GameLogger::Log("用户数据" + HttpRequest::ForLog(reply));
  // HttpRequest hands over an empty text when a request failed; the balance then stays as it was.
  if (reply.empty()) return;
  try {
    auto j = reply::Parse(reply);
    Game::SetBalance(reply::Int(reply::Field(j, "data"), "balance"));
  } catch (const std::exception& e) {
    Stopped("GetUserData", e);
  }
}

void GameData::SignDataPost(Callback callback) {
  HttpRequest::SignDataPost([callback](const std::string& reply) { Instance().OnSignData(reply, callback); });
}

void GameData::OnSignData(const std::string& reply, const Callback& callback) {
  GameLogger::Log("签到数据：" + HttpRequest::ForLog(reply));
  try {
    // An empty reply clears the record and is still announced. A reply that throws leaves the
    // previous record in place, since the assignment comes after the parsing.
    if (reply.empty())
      signData.reset();
    else
      signData = SignData::FromJson(reply::Parse(reply));
  } catch (const std::exception& e) {
    return Stopped("SignDataPost", e);
  }
  EventDispatcher::instance().DispatchEvent(EventNameDef::Sign_Change);
  if (callback) callback();
}

void GameData::TurntableDataPost(Callback callback) {
  HttpRequest::TurntablePost([callback](const std::string& reply) { Instance().OnTurntableData(reply, callback); });
}

void GameData::OnTurntableData(const std::string& reply, const Callback& callback) {
  GameLogger::Log("转盘数据：" + HttpRequest::ForLog(reply));
  try {
    // Same rules as in OnSignData: empty clears and announces, a bad reply keeps the old record.
    if (reply.empty())
      turntableData.reset();
    else
      turntableData = TurntableData::FromJson(reply::Parse(reply));
  } catch (const std::exception& e) {
    return Stopped("TurntableDataPost", e);
  }
  EventDispatcher::instance().DispatchEvent(EventNameDef::Turntable_Change);
  if (callback) callback();
}

void GameData::OnlineRewardPost(Callback callback) {
  HttpRequest::OnlineRewardPost([callback](const std::string& reply) { Instance().OnOnlineReward(reply, callback); });
}

int32_t GameData::OnlineTimeLeft() const {
  // -1 and 0 are states rather than waits, so they pass through unchanged.
  if (OnlineTime <= 0) return OnlineTime;
  double left = OnlineTime - (engine::Time::unscaledTime - OnlineFetchedAt);
  // Rounding up keeps 0 for the moment the wait is really over: with 60 seconds fetched at clock
  // 100, clock 130.5 leaves 29.5 and returns 30, and clock 160 returns 0.
  return left <= 0 ? 0 : static_cast<int32_t>(std::ceil(left));
}

void GameData::OnOnlineReward(const std::string& reply, const Callback& callback) {
  GameLogger::Log("在线奖励：" + HttpRequest::ForLog(reply));
  // Unlike the sign and turntable handlers, an empty reply changes nothing here and neither
  // dispatches the event nor runs the callback.
  if (reply.empty()) return;
  try {
    auto j = reply::Parse(reply);
    const auto& data = reply::Field(j, "data");
    if (data.is_null()) {
      OnlineTime = -1;
    } else if (data.is_object()) {
      OnlineId = reply::Text(reply::Field(data, "id"));
      OnlineTime = reply::Int(data, "djs");
      // Must be stamped together with OnlineTime; an older stamp would subtract time that passed
      // before this wait was received.
      OnlineFetchedAt = engine::Time::unscaledTime;
    } else {
      throw ReplyError("field \"data\" is neither an object nor null");
    }
  } catch (const std::exception& e) {
    return Stopped("OnlineRewardPost", e);
  }
  EventDispatcher::instance().DispatchEvent(EventNameDef::Online_Change);
  if (callback) callback();
}
