/*
 * Sends the game's backend requests as signed form posts and hands the reply texts to callbacks.
 * The operations at the end gather their fields and call Post, which picks the idempotency key,
 * adds the signature fields and, once a session key is known, a session signature header. Send
 * then keeps the per-URL state in HttpList and passes the request to WebClient. LoginPost feeds
 * the rest: its reply sets the session key, and once Game::UserId is set it releases the calls
 * that AfterLogin held back.
 */
#include "game/backend/HttpRequest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "engine/core/PlayerPrefs.h"
#include "engine/core/Settings.h"
#include "engine/crypto/Cipher.h"
#include "engine/crypto/Digest.h"
#include "engine/web/WebClient.h"
#include "game/backend/HttpInfo.h"
#include "game/shell/Game.h"
#include "game/shell/GameLogger.h"

namespace {

constexpr const char* kDeviceIdKey = "sb_number";
constexpr long kDefaultTimeoutMs = 10000;

// Empty until a login reply brings one; Post adds the session signature header only while it is
// set.
std::string g_sessionKey;
std::vector<std::function<void()>> g_afterLogin;

// A request that got no reply keeps its idempotency key, so pressing the button again repeats
// it under the same key and the backend applies it once.  Keyed by URL, with the parameters
// the key was made for.
struct PendingRetry {
  // The SessionSignText of the path and the unsigned parameters, compared to tell a repeat from a
  // new request.
  std::string params;
  std::string key;
};
std::map<std::string, PendingRetry> g_retries;

std::string RandomKey() {
  unsigned char raw[16];
  // The fallback is the time in seconds followed by ten random characters; the normal key is 32
  // hex digits.
  if (!engine::SecureRandom(raw, sizeof raw)) return HttpRequest::GetTimeStamp() + HttpRequest::GetRandomStr();
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}
constexpr const char* kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string Upper(std::string s) {
  // The cast to unsigned char matters: toupper is undefined for negative values other than EOF,
  // which a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The text of a JSON value: strings as they are, anything else in its JSON form.
std::string JsonText(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// A new installation's id: 63 random bits from the cryptographic source, as decimal text.
std::string NewDeviceId() {
  std::uint64_t v = 0;
  if (!engine::SecureRandom(&v, sizeof v)) return HttpRequest::GetTimeStamp();
  // Clearing the top bit keeps the number within a signed 64-bit integer, and the next line rules
  // out the id "0".
  v &= 0x7fffffffffffffffULL;
  if (v == 0) v = 1;
  return std::to_string(v);
}

}  // namespace

std::string HttpRequest::GetTimeStamp() {
  return std::to_string(static_cast<long long>(std::time(nullptr)));
}

std::string HttpRequest::GetRandomStr() {
  // Bytes from the cryptographic source; values >= 248 are dropped so each of the 62
  // characters is equally likely.
  std::string out;
  out.reserve(10);
  // A pass draws 16 bytes for 10 characters, so another pass is needed only if 7 or more were
  // dropped. The limit 248 is 4 times 62; byte 61 gives 'Z' and byte 62 wraps round to '0'.
  while (out.size() < 10) {
    unsigned char buf[16];
    if (!engine::SecureRandom(buf, sizeof buf)) {
      GameLogger::LogError("GetRandomStr: the random source failed");
      // Without this fill the loop would read an uninitialised buffer.
      for (unsigned char& b : buf) b = static_cast<unsigned char>(std::rand());
    }
    for (unsigned char b : buf)
      if (b < 248 && out.size() < 10) out.push_back(kAlphabet[b % 62]);
  }
  return out;
}

std::string HttpRequest::Sha1(const std::string& str) { return engine::Sha1Hex(str); }

std::string HttpRequest::Md5(const std::string& str) { return Upper(engine::Md5Hex(str)); }

std::string HttpRequest::Salt() {
  std::string s = engine::Settings::Get("sign_salt");
  return s.empty() ? kDefaultSalt : s;
}

std::string HttpRequest::GetSign(const std::string& timeStamp, const std::string& randomStr) {
  // Ordinal order of UTF-16 code units equals byte order for these ASCII texts.
  std::array<std::string, 3> list{timeStamp, randomStr, Salt()};
  // Sorting makes the joined text depend on the values and not on their roles: "17", "b" and a
  // salt "A" join as "17Ab". The MD5 is taken over the hex text of the SHA-1, and the result is in
  // upper case.
  std::sort(list.begin(), list.end());
  return Md5(Sha1(list[0] + list[1] + list[2]));
}

std::string HttpRequest::GetIMEI() {
  if (engine::PlayerPrefs::HasKey(kDeviceIdKey)) {
    std::string id = engine::PlayerPrefs::GetString(kDeviceIdKey);
    if (!id.empty()) return id;
    // Stored as a number by some earlier build: keep its value.
    int asInt = engine::PlayerPrefs::GetInt(kDeviceIdKey, 0);
    if (asInt != 0) return std::to_string(asInt);
  }
  std::string id = NewDeviceId();
  engine::PlayerPrefs::SetString(kDeviceIdKey, id);
  // Saved at once, because LoginPost uses this id as the openid when the platform gives none;
  // losing it would make the next start log in under another id.
  engine::PlayerPrefs::Save();
  return id;
}

std::string HttpRequest::ContentTypeHeader() {
  // Local time in 100-nanosecond ticks counted from 0001-01-01.
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // The large constant is the tick count at 1970-01-01, and the zone offset is turned from seconds
  // into ticks. At the Unix epoch, one hour east of UTC, this gives 621355968000000000 +
  // 36000000000.
  long long ticks = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100 + 621355968000000000LL +
                    static_cast<long long>(local.tm_gmtoff) * 10000000LL;
  char hex[32];
  std::snprintf(hex, sizeof hex, "%llx", ticks);
  return std::string("multipart/form-data, boundary=--") + hex;
}

HttpRequest::Params HttpRequest::Signed(Params params) {
  std::string timeStamp = GetTimeStamp();
  std::string randomStr = GetRandomStr();
  // Computed before the two strings are moved into params, which leaves them unspecified.
  std::string sign = GetSign(timeStamp, randomStr);
  params.emplace_back("timeStamp", std::move(timeStamp));
  params.emplace_back("randomStr", std::move(randomStr));
  params.emplace_back("sign", std::move(sign));
  return params;
}

const std::string& HttpRequest::SessionKey() { return g_sessionKey; }

// The entries in HttpList and the stored device id are not touched.
void HttpRequest::ResetSessionForTests() {
  g_sessionKey.clear();
  g_afterLogin.clear();
  g_retries.clear();
}

std::string HttpRequest::SessionSignText(const std::string& path, Params fields) {
  // Sorting by name, then value, makes the text independent of the order in which the caller
  // listed the fields.
  std::sort(fields.begin(), fields.end());
  // The byte length in front keeps neighbours apart: "ab","c" gives "2:ab1:c" while "a","bc" gives
  // "1:a2:bc".
  auto piece = [](const std::string& t) { return std::to_string(t.size()) + ":" + t; };
  std::string out = piece(path);
  for (const auto& [name, value] : fields) out += piece(name) + piece(value);
  return out;
}

// Runs fn before returning if a uid is already known; otherwise fn waits for a login reply that
// leaves Game::UserId set.
void HttpRequest::AfterLogin(std::function<void()> fn) {
  if (!Game::UserId.empty()) {
    fn();
    return;
  }
  g_afterLogin.push_back(std::move(fn));
}

std::string HttpRequest::ForLog(const std::string& text) {
  std::string out = text;
  auto shorten = [&out](const std::string& uid) {
    // Besides leaving short ids whole, this stops an empty uid, which find would match at every
    // position.
    if (uid.size() <= 6) return;
    // "12345678" becomes "123456...". The search resumes one past the match, since an id that
    // already has that shape is replaced by itself and would otherwise be found at the same place
    // for ever.
    for (size_t at = out.find(uid); at != std::string::npos; at = out.find(uid, at + 1))
      out.replace(at, uid.size(), uid.substr(0, 6) + "...");
  };
  shorten(Game::UserId);
  // The login reply is logged before it sets the uid: its account id is shortened as well.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_object() && j.contains("data") && j["data"].is_object()) {
    const auto& data = j["data"];
    if (data.contains("id") && data["id"].is_string()) shorten(data["id"].get<std::string>());
    if (data.contains("session_key") && data["session_key"].is_string()) shorten(data["session_key"].get<std::string>());
  }
  return out;
}

long HttpRequest::TimeoutMs() {
  std::string v = engine::Settings::Get("backend_timeout_ms");
  char* end = nullptr;
  long ms = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
  // The whole text must be a positive number: "5000" is used, while "5000ms", "0", "-1" and an
  // empty setting give 10000.
  return (ms > 0 && end && *end == '\0') ? ms : kDefaultTimeoutMs;
}

void HttpRequest::Post(const char* path, Params params, Callback callback) {
  std::string url = Game::urlPrefix + path;
  // Taken before Signed adds the time and random text, which differ between calls and would make
  // every repeat look like a new request.
  std::string intent = SessionSignText(path, params);
  auto& retry = g_retries[url];
  // If buying prop 3 got no reply, buying prop 3 again reuses the key; buying prop 4 replaces the
  // entry with a new one.
  if (retry.params != intent || retry.key.empty()) retry = {intent, RandomKey()};
  std::vector<std::pair<std::string, std::string>> headers{{"Idempotency-Key", retry.key}};
  Params dic = Signed(std::move(params));
  // This signature covers the timeStamp, randomStr and sign fields too, so it has to be made from
  // dic after Signed.
  if (!g_sessionKey.empty())
    headers.emplace_back("X-HS-Session-Sign", engine::HmacSha256Hex(g_sessionKey, SessionSignText(path, dic)));
  Send(url, dic, "", "", std::move(headers), std::move(callback), [url, intent](bool replied) {
    // The entry is dropped only if it still belongs to this request. A late reply to earlier
    // parameters must not remove the key of a newer request to the same URL.
    auto it = g_retries.find(url);
    if (replied && it != g_retries.end() && it->second.params == intent) g_retries.erase(it);
  });
}

void HttpRequest::HttpPostData(const std::string& url, const Params& dic, Callback cb) {
  HttpPostData(url, dic, "", "", std::move(cb));
}

void HttpRequest::HttpPostData(const std::string& url, const Params& dic, const std::string& filepath,
                               const std::string& filename, Callback cb) {
  // Sends dic as given: no signature fields, no idempotency key and no session header.
  Send(url, dic, filepath, filename, {}, std::move(cb), nullptr);
}

void HttpRequest::Send(const std::string& url, const Params& dic, const std::string& filepath,
                       const std::string& filename, std::vector<std::pair<std::string, std::string>> headers,
                       Callback cb, std::function<void(bool)> done) {
  HttpInfo& info = HttpList::Get(url);
  // Before the first reply there is nothing to answer from, so a second request is sent alongside
  // the first. On this path done is not called, and the retry entry stays.
  if (info.state == 1 && info.str) {
    // A request to this URL is still running: answer from its last reply, send nothing.
    std::string reply = *info.str;
    if (cb) {
      try {
        cb(reply);
      } catch (const std::exception& e) {
        GameLogger::LogError(std::string("HttpPostData callback: ") + e.what());
      }
    }
    return;
  }
  info.state = 1;

  engine::WebRequest req;
  req.url = url;
  if (!filepath.empty() && !filename.empty()) req.form.push_back(engine::WebFormPart::File("file", filepath, filename));
  for (const auto& [name, value] : dic) req.form.push_back(engine::WebFormPart::Text(name, value));
  req.headers.emplace_back("ContentType", ContentTypeHeader());
  for (auto& h : headers) req.headers.push_back(std::move(h));
  // A backend that accepts and never answers must not leave the request pending for good.
  req.timeoutMs = TimeoutMs();

  engine::WebClient::Send(std::move(req), [url, cb = std::move(cb), done = std::move(done)](const engine::WebResponse& res) {
    HttpInfo& entry = HttpList::Get(url);
    // Cleared before the callbacks, so that a callback posting to the same URL sends a real
    // request and is not answered from the stored reply.
    entry.state = 0;
    // Stays empty on failure, which is how callbacks learn of it; the last good reply remains in
    // entry.str.
    std::string result;
    if (res.ok) {
      entry.str = res.body;  // whatever the HTTP status
      result = res.body;
    } else {
      GameLogger::LogError("HttpPostData:" + res.error);
    }
    // Runs before cb, so an identical post made inside cb gets a fresh idempotency key once a
    // reply has arrived.
    if (done) done(res.ok);
    if (cb) cb(result);
  });
}

void HttpRequest::LoginPost(const nlohmann::json& data, const std::string& source, Callback callback) {
  std::string deviceId = GetIMEI();  // created even when the platform gives an id
  std::string openid = deviceId;
  if (!data.is_null()) {
    // Login data without a userID sends nothing and reports an empty reply, just as a failed
    // request does. Null data is allowed and logs in with the device id.
    if (!data.is_object() || !data.contains("userID")) {
      GameLogger::LogError("HttpPostData:login data has no userID");
      if (callback) callback("");
      return;
    }
    // A numeric userID is accepted as well: 42 becomes "42".
    openid = JsonText(data["userID"]);
  }
  // The session key is kept here and left out of what the caller sees (and logs).
  Post("/User/login", {{"source", source}, {"openid", openid}, {"channel", Game::channel}},
       [callback = std::move(callback)](const std::string& reply) {
         // Passed on byte for byte unless a session key has to be removed; then it is the
         // re-serialised JSON, whose spacing may differ.
         std::string handed = reply;
         auto j = nlohmann::json::parse(reply, nullptr, false);
         if (j.is_object() && j.contains("data") && j["data"].is_object() && j["data"].contains("session_key")) {
           // A session_key that is not a string is removed from the reply but leaves the current
           // key in place.
           if (j["data"]["session_key"].is_string()) g_sessionKey = j["data"]["session_key"].get<std::string>();
           j["data"].erase("session_key");
           handed = j.dump();
         }
         // Must come before the uid check: nothing in this function sets Game::UserId, so the
         // callback gets its chance to do so first.
         if (callback) callback(handed);
         if (Game::UserId.empty()) return;
         // Moved out before the loop, so that a function calling AfterLogin again cannot change
         // the vector being walked.
         auto waiting = std::move(g_afterLogin);
         g_afterLogin.clear();
         for (auto& fn : waiting) fn();
       });
}

void HttpRequest::LoginOutPost(Callback callback) {
  Post("/User/login_out_time", {{"uid", Game::UserId}}, std::move(callback));
}

void HttpRequest::SetTabLogPost(int tab_log, Callback callback) {
  Post("/user/tab_log", {{"uid", Game::UserId}, {"tab_log", std::to_string(tab_log)}}, std::move(callback));
}

void HttpRequest::GetUserDataPost(Callback callback) {
  // The uid and level are read at the time of the call, not when the reply comes.
  Post("/User/user_data", {{"uid", Game::UserId}, {"section", std::to_string(Game::Level())}}, std::move(callback));
}

void HttpRequest::SetLevelPost(Callback callback) {
  Post("/user/section", {{"uid", Game::UserId}, {"section", std::to_string(Game::Level())}}, std::move(callback));
}

void HttpRequest::SignDataPost(Callback callback) {
  Post("/Sign/sign_data", {{"uid", Game::UserId}}, std::move(callback));
}

void HttpRequest::SignPost(int day, Callback callback) {
  Post("/Sign/sign", {{"uid", Game::UserId}, {"day", std::to_string(day)}}, std::move(callback));
}

void HttpRequest::GetGoldPost(Callback callback) {
  Post("/User/get_gold", {{"uid", Game::UserId}}, std::move(callback));
}

void HttpRequest::TurntablePost(Callback callback) {
  Post("/Turntable/turntable_list", {{"uid", Game::UserId}}, std::move(callback));
}

void HttpRequest::ExtractPost(Callback callback) {
  // With the uid as its only field, every draw by a player has the same intent. After a lost reply
  // the next press therefore repeats the old key, and after a received one it counts as a new
  // draw.
  Post("/Turntable/extract", {{"uid", Game::UserId}}, std::move(callback));
}

void HttpRequest::OnlineRewardPost(Callback callback) {
  Post("/User/online_rewards", {{"uid", Game::UserId}}, std::move(callback));
}

void HttpRequest::GetOnlineRewardPost(const std::string& id, Callback callback) {
  Post("/User/get_online_rewards", {{"uid", Game::UserId}, {"id", id}}, std::move(callback));
}

void HttpRequest::SetRecordPost(int money, int is_win, Callback callback) {
  Post("/User/record_record",
       {{"uid", Game::UserId}, {"money", std::to_string(money)}, {"is_win", std::to_string(is_win)}},
       std::move(callback));
}

void HttpRequest::GetPropDataPost(int type, Callback callback) {
  Post("/Prop/prop_data", {{"uid", Game::UserId}, {"type", std::to_string(type)}}, std::move(callback));
}

void HttpRequest::BuyPropPost(int prop_id, Callback callback) {
  // prop_id is part of the intent, so a retry keeps its key only for the same prop.
  Post("/Prop/buy_prop", {{"uid", Game::UserId}, {"prop_id", std::to_string(prop_id)}}, std::move(callback));
}
