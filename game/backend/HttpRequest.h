#pragma once
// The game's only client of its account backend.  Every operation is a multipart POST to
// Game::urlPrefix plus a fixed path, with the operation's parameters followed by the signing
// parameters "timeStamp", "randomStr" and "sign".  Replies come back as text on the main thread;
// a failed request yields the empty string.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Json.h"

class HttpRequest {
 public:
  using Callback = std::function<void(const std::string&)>;
  // Parameters in wire order.
  using Params = std::vector<std::pair<std::string, std::string>>;

  // The salt shared with the backend when the "sign_salt" setting gives none.
  static constexpr const char* kDefaultSalt = "hsK7q2Zx";

  // `data`: platform account data whose "userID" becomes the login id; null for a guest login.
  static void LoginPost(const nlohmann::json& data, const std::string& source, Callback callback);
  static void LoginOutPost(Callback callback);
  static void SetTabLogPost(int tab_log, Callback callback);
  static void GetUserDataPost(Callback callback);
  static void SetLevelPost(Callback callback);
  static void SignDataPost(Callback callback);
  static void SignPost(int day, Callback callback);
  static void GetGoldPost(Callback callback);
  static void TurntablePost(Callback callback);
  static void ExtractPost(Callback callback);
  static void OnlineRewardPost(Callback callback);
  static void GetOnlineRewardPost(const std::string& id, Callback callback);
  static void SetRecordPost(int money, int is_win, Callback callback);
  static void GetPropDataPost(int type, Callback callback);
  static void BuyPropPost(int prop_id, Callback callback);

  static std::string GetTimeStamp();
  static std::string GetRandomStr();
  static std::string GetSign(const std::string& timeStamp, const std::string& randomStr);
  static std::string Sha1(const std::string& str);
  static std::string Md5(const std::string& str);
  // The device id stored under "sb_number", created on first use.
  static std::string GetIMEI();

  // Sends `dic` to `url` and calls `cb` with the reply text (at once, from the per-URL memory,
  // while a request to the same URL is running and an earlier reply exists).
  static void HttpPostData(const std::string& url, const Params& dic, Callback cb);
  // The same with an optional file part ("file") sent before the text parts.
  static void HttpPostData(const std::string& url, const Params& dic, const std::string& filepath,
                           const std::string& filename, Callback cb);

  // The signed parameter list of one operation: `params` then the three signing parameters.
  static Params Signed(Params params);
  // The salt in use: the "sign_salt" setting, else kDefaultSalt.
  static std::string Salt();
  // The value of the extra "ContentType" header sent with every form.
  static std::string ContentTypeHeader();

  // The session key of the last login reply ("" before it): every later request carries
  // "X-HS-Session-Sign", the HMAC-SHA256 under this key of SessionSignText(path, fields).
  static const std::string& SessionKey();
  static std::string SessionSignText(const std::string& path, Params fields);
  // Runs `fn` once the next login reply has been handed on (at once when a uid is known).
  static void AfterLogin(std::function<void()> fn);
  // `text` for the debug log: the player's uid shortened, the session key left out.
  static std::string ForLog(const std::string& text);
  // The request time-out: the "backend_timeout_ms" setting, else 10 s.
  static long TimeoutMs();
  static void ResetSessionForTests();

 private:
  static void Post(const char* path, Params params, Callback callback);
  static void Send(const std::string& url, const Params& dic, const std::string& filepath, const std::string& filename,
                   std::vector<std::pair<std::string, std::string>> headers, Callback cb, std::function<void(bool)> done);
};
