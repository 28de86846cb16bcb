#pragma once
// A signing client for the backend API, written independently of the server's own code: it
// signs the way the game does (sorted texts, SHA-1 hex, MD5 upper-case hex) and adds the session
// header (HMAC-SHA256 under the login's session key of the path and the fields sorted by name,
// each written as "<length>:<text>").
#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/crypto/Digest.h"

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string SignFor(const std::string& ts, const std::string& rnd, const std::string& salt) {
  std::array<std::string, 3> p{ts, rnd, salt};
  std::sort(p.begin(), p.end());
  std::string s = engine::Md5Hex(engine::Sha1Hex(p[0] + p[1] + p[2]));
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

inline std::string SessionText(const std::string& path, Fields fields) {
  std::sort(fields.begin(), fields.end());
  auto piece = [](const std::string& t) { return std::to_string(t.size()) + ":" + t; };
  std::string out = piece(path);
  for (auto& [k, v] : fields) out += piece(k) + piece(v);
  return out;
}

class ApiClient {
 public:
  ApiClient(int port, std::string salt = "hsK7q2Zx") : cli("127.0.0.1", port), m_salt(std::move(salt)) {
    cli.set_tcp_nodelay(true);
    cli.set_keep_alive(true);
  }

  std::string RandomStr() {
    static const char* a = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(10, '0');
    for (auto& c : s) c = a[m_rng() % 62];
    return s;
  }

  // Signs with the current time (or the given stamp / random string) and posts a multipart form.
  httplib::Result PostRaw(const std::string& path, const Fields& fields, std::string ts = "", std::string rnd = "") {
    if (ts.empty()) ts = std::to_string(std::time(nullptr));
    if (rnd.empty()) rnd = RandomStr();
    httplib::MultipartFormDataItems items;
    for (auto& [k, v] : fields) items.push_back({k, v, "", ""});
    items.push_back({"timeStamp", ts, "", ""});
    items.push_back({"randomStr", rnd, "", ""});
    items.push_back({"sign", SignFor(ts, rnd, m_salt), "", ""});
    httplib::Headers headers;
    if (!sessionKey.empty()) {
      Fields all = fields;
      all.insert(all.end(), {{"timeStamp", ts}, {"randomStr", rnd}, {"sign", SignFor(ts, rnd, m_salt)}});
      headers.emplace("X-HS-Session-Sign", engine::HmacSha256Hex(sessionKey, SessionText(path, all)));
    }
    if (!retryKey.empty()) headers.emplace("Idempotency-Key", retryKey);
    return cli.Post(path, headers, items);
  }

  // The reply as JSON (null on a transport failure or a non-JSON body).
  nlohmann::json Post(const std::string& path, const Fields& fields, std::string ts = "", std::string rnd = "") {
    auto r = PostRaw(path, fields, std::move(ts), std::move(rnd));
    if (!r) return nullptr;
    lastStatus = r->status;
    auto j = nlohmann::json::parse(r->body, nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
  }

  // Logs in a guest with this device id and remembers the account id.
  std::string Login(const std::string& openid) {
    auto j = Post("/User/login", {{"source", "yk"}, {"openid", openid}, {"channel", "tap"}});
    uid = j["data"]["id"].get<std::string>();
    sessionKey = j["data"].value("session_key", "");
    return uid;
  }

  nlohmann::json Call(const std::string& path, Fields fields = {}) {
    fields.insert(fields.begin(), {"uid", uid});
    return Post(path, fields);
  }

  httplib::Client cli;
  std::string uid;
  std::string sessionKey;  // from the login reply; empty: no session header
  std::string retryKey;    // sent as Idempotency-Key when set
  int lastStatus = 0;

 private:
  std::string m_salt;
  std::mt19937_64 m_rng{std::random_device{}()};
};
