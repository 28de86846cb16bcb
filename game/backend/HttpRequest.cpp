#include "game/backend/HttpRequest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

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
constexpr const char* kAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The text of a JSON value: strings as they are, anything else in its JSON form.
std::string JsonText(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// A new installation's id: 63 random bits from the cryptographic source, as decimal text.
std::string NewDeviceId() {
  std::uint64_t v = 0;
  if (!engine::SecureRandom(&v, sizeof v)) return HttpRequest::GetTimeStamp();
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
  while (out.size() < 10) {
    unsigned char buf[16];
    if (!engine::SecureRandom(buf, sizeof buf)) {
      GameLogger::LogError("GetRandomStr: the random source failed");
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
  long long ticks = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100 + 621355968000000000LL +
                    static_cast<long long>(local.tm_gmtoff) * 10000000LL;
  char hex[32];
  std::snprintf(hex, sizeof hex, "%llx", ticks);
  return std::string("multipart/form-data, boundary=--") + hex;
}

HttpRequest::Params HttpRequest::Signed(Params params) {
  std::string timeStamp = GetTimeStamp();
  std::string randomStr = GetRandomStr();
  std::string sign = GetSign(timeStamp, randomStr);
  params.emplace_back("timeStamp", std::move(timeStamp));
  params.emplace_back("randomStr", std::move(randomStr));
  params.emplace_back("sign", std::move(sign));
  return params;
}

void HttpRequest::Post(const char* path, Params params, Callback callback) {
  HttpPostData(Game::urlPrefix + path, Signed(std::move(params)), std::move(callback));
}

void HttpRequest::HttpPostData(const std::string& url, const Params& dic, Callback cb) {
  HttpPostData(url, dic, "", "", std::move(cb));
}

void HttpRequest::HttpPostData(const std::string& url, const Params& dic, const std::string& filepath,
                               const std::string& filename, Callback cb) {
  HttpInfo& info = HttpList::Get(url);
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

  engine::WebClient::Send(std::move(req), [url, cb = std::move(cb)](const engine::WebResponse& res) {
    HttpInfo& entry = HttpList::Get(url);
    entry.state = 0;
    std::string result;
    if (res.ok) {
      entry.str = res.body;  // whatever the HTTP status
      result = res.body;
    } else {
      GameLogger::LogError("HttpPostData:" + res.error);
    }
    if (cb) cb(result);
  });
}

void HttpRequest::LoginPost(const nlohmann::json& data, const std::string& source, Callback callback) {
  std::string deviceId = GetIMEI();  // created even when the platform gives an id
  std::string openid = deviceId;
  if (!data.is_null()) {
    if (!data.is_object() || !data.contains("userID")) {
      GameLogger::LogError("HttpPostData:login data has no userID");
      if (callback) callback("");
      return;
    }
    openid = JsonText(data["userID"]);
  }
  Post("/User/login", {{"source", source}, {"openid", openid}, {"channel", Game::channel}}, std::move(callback));
}

void HttpRequest::LoginOutPost(Callback callback) {
  Post("/User/login_out_time", {{"uid", Game::UserId}}, std::move(callback));
}

void HttpRequest::SetTabLogPost(int tab_log, Callback callback) {
  Post("/user/tab_log", {{"uid", Game::UserId}, {"tab_log", std::to_string(tab_log)}}, std::move(callback));
}

void HttpRequest::GetUserDataPost(Callback callback) {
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
  Post("/Prop/buy_prop", {{"uid", Game::UserId}, {"prop_id", std::to_string(prop_id)}}, std::move(callback));
}
