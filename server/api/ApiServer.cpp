/*
 * Serves the account backend over HTTP: it checks each POST, hands it to the store and sends the
 * reply back as JSON. A request goes from the catch-all POST handler through the route table to
 * the wrapper that Route builds. That wrapper parses the form, applies the address limit, the
 * signature check and the uid limit, and then runs one operation on the ApiStore. Parsing helpers
 * report bad input by throwing BadRequest, which the wrapper turns into an ordinary refusal. Start
 * must have created the store, guard and limiters before the listening thread begins, because the
 * handlers use them through one shared Impl.
 */
#include "server/api/ApiServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "engine/crypto/Digest.h"
#include "server/api/GameRules.h"
#include "server/api/GuardedHttp.h"
#include "server/api/MultipartForm.h"
#include "server/api/RateLimiter.h"
#include "server/api/RequestGuard.h"

namespace server {

using nlohmann::json;

namespace {

// Thrown by Form, Text and Number and caught in the wrapper of Route, where msg becomes the
// refusal text. The client gets it with HTTP status 200 and code 0, unlike other exceptions, which
// end in the 500 handler.
struct BadRequest {
  std::string msg;
};

// The form fields of one request: multipart parts (handed over unread, kMultipartTypeHeader),
// or url-encoded fields.
class Form {
 public:
  // Throws BadRequest when the header has no usable boundary or the body does not parse, so an
  // operation never sees a half-read form.
  explicit Form(const httplib::Request& req) {
    if (req.has_header(kMultipartTypeHeader)) {
      auto boundary = MultipartBoundary(req.get_header_value(kMultipartTypeHeader));
      auto fields = boundary ? ParseMultipartForm(req.body, *boundary) : std::nullopt;
      if (!fields) throw BadRequest{"malformed multipart form"};
      m_fields = std::move(*fields);
    } else {
      m_fields.assign(req.params.begin(), req.params.end());
    }
  }
  // The first field of that name.
  std::optional<std::string> Get(const std::string& name) const {
    // With a repeated name the first value wins here, while the session signature covers every
    // copy through All().
    for (const auto& [n, v] : m_fields)
      if (n == name) return v;
    return std::nullopt;
  }
  const FormFields& All() const { return m_fields; }

 private:
  FormFields m_fields;
};

// Wall-clock seconds, for time stamps and day numbers that are stored or compared with the
// client's stamp.
std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }
// Steady clock, for the rate limiters only: setting the system clock neither refills nor drains an
// allowance.
double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Fetches a required field: missing and empty are refused alike. maxLen counts bytes, not
// characters, so UTF-8 text reaches it sooner. Bytes from 0x80 up pass the control character test,
// which lets non-ASCII names through.
std::string Text(const Form& f, const char* name, std::size_t maxLen = rules::kMaxTextParam) {
  auto v = f.Get(name);
  if (!v || v->empty()) throw BadRequest{std::string("missing ") + name};
  if (v->size() > maxLen) throw BadRequest{std::string(name) + " is too long"};
  for (unsigned char c : *v)
    if (c < 0x20 || c == 0x7f) throw BadRequest{std::string(name) + " has control characters"};
  return *v;
}

// Reads a whole decimal number. The limit of 12 characters keeps the value far inside 64 bits, so
// overflow cannot occur. "-5" is accepted and left to the range checks of the operation; "12a" is
// refused because parsing stops before the end, and "+5" because from_chars takes no plus sign.
std::int64_t Number(const Form& f, const char* name) {
  std::string v = Text(f, name, 12);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size()) throw BadRequest{std::string(name) + " is not a number"};
  return n;
}

// Looks at every byte even after a difference, so the time taken does not tell how many leading
// characters of a signature were right. Only a difference in length returns early.
bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Counts of every refusal by its text, served at /metrics.
class Metrics {
 public:
  // Each distinct text becomes a key that stays for the life of the process, so a refusal text
  // that carried request data would make the map grow without bound.
  void Refused(const std::string& msg) {
    std::lock_guard lock(m_mu);
    ++m_refusals[msg];
  }
  void Answered() { ++m_requests; }
  // "refused" is summed from the map, while "requests" is counted apart in Answered. Refusals
  // reported by GuardedServer's callback raise only the first, so the two figures need not match
  // up.
  std::string Json() {
    std::lock_guard lock(m_mu);
    std::uint64_t total = 0;
    for (auto& [k, v] : m_refusals) total += v;
    return json{{"requests", m_requests.load()}, {"refused", total}, {"refusals", m_refusals}}.dump();
  }

 private:
  std::mutex m_mu;
  std::map<std::string, std::uint64_t> m_refusals;
  std::atomic<std::uint64_t> m_requests{0};
};

}  // namespace

// Takes the fields by value because it sorts them; client and server thereby agree whatever order
// the form was sent in. For path "/a" and uid=42 the text is "2:/a3:uid2:42". The length prefixes
// keep different field lists from running together into the same text.
std::string SessionSignText(const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
  std::sort(fields.begin(), fields.end());
  std::string out = std::to_string(path.size()) + ":" + path;
  for (const auto& [name, value] : fields)
    out += std::to_string(name.size()) + ":" + name + std::to_string(value.size()) + ":" + value;
  return out;
}

// Keys absent from the file leave the value in `s` as it was. Values are written one by one as
// they are read, so after a failure `s` may be partly changed and should be dropped, as a caller
// that gives up on false does.
bool LoadApiSettings(const std::string& path, ApiSettings& s, std::string& error) {
  std::ifstream f(path);
  // Parsing with exceptions off yields a discarded value for an empty or malformed file, which the
  // next test reports together with an unreadable one.
  auto cfg = json::parse(f, nullptr, false);
  if (!f || cfg.is_discarded() || !cfg.is_object()) {
    error = "cannot read " + path + " as a JSON object";
    return false;
  }
  try {
    auto text = [&](const char* key, std::string& out) {
      if (cfg.contains(key)) out = cfg[key].get<std::string>();
    };
    // Reads every numeric setting as a double and converts it to the type of the target, so 2.9
    // for an integer setting becomes 2. Both bounds are allowed, and checking them first keeps the
    // conversion within the target's range.
    auto number = [&](const char* key, auto& out, double lo, double hi) {
      if (!cfg.contains(key)) return;
      double v = cfg[key].get<double>();
      if (!(v >= lo && v <= hi))
        throw std::out_of_range(std::string(key) + " must be between " + std::to_string(lo) + " and " +
                                std::to_string(hi));
      out = static_cast<std::remove_reference_t<decltype(out)>>(v);
    };
    text("db", s.db);
    text("sign_salt", s.salt);
    if (cfg.contains("require_session_sign")) s.requireSessionSign = cfg["require_session_sign"].get<bool>();
    number("db_connections", s.store.connections, 1, 256);
    number("min_record_seconds", s.store.minRecordSeconds, 0, 86400);
    number("records_per_day", s.store.recordsPerDay, 1, 100000);
    // 16 << 20 is 16777216 bytes, so a body limit above 16 MiB is refused when the settings are
    // loaded.
    number("max_body_bytes", s.http.maxBodyBytes, 1024, 16 << 20);
    number("max_header_bytes", s.http.maxHeaderBytes, 1024, 1 << 20);
    number("max_header_lines", s.http.maxHeaderLines, 8, 1000);
    number("request_seconds", s.http.requestSeconds, 1, 600);
    number("idle_seconds", s.http.idleSeconds, 1, 600);
    number("write_seconds", s.http.writeSeconds, 1, 600);
    number("max_connections", s.http.maxConnections, 1, 10000);
    number("uid_rate", s.uidRate, 0, 1e9);
    number("uid_burst", s.uidBurst, 1, 1e9);
    number("address_rate", s.addressRate, 0, 1e9);
    number("address_burst", s.addressBurst, 1, 1e9);
    number("new_guests_per_hour", s.newGuestsPerHour, 0, 1e9);
    number("new_guest_burst", s.newGuestBurst, 1, 1e9);
    if (cfg.contains("trusted_proxies")) s.trustedProxies = cfg["trusted_proxies"].get<std::vector<std::string>>();
  } catch (const std::exception& e) {
    // A value of the wrong JSON type and a value out of range both arrive here, since both
    // exceptions derive from std::exception.
    error = path + ": " + e.what();
    return false;
  }
  return true;
}

// The route handlers and server callbacks hold references to this object, so it must stay at one
// address and outlive the serving thread. ApiServer keeps it behind a pointer and stops the thread
// before letting it go.
struct ApiServer::Impl {
  ApiSettings settings;
  std::unique_ptr<ApiStore> store;
  std::unique_ptr<RequestGuard> guard;
  Metrics metrics;
  std::unique_ptr<GuardedServer> http;
  std::unique_ptr<RateLimiter> byUid, byAddress, newGuests;
  std::thread thread;
  std::atomic<std::int64_t> lastPrune{0};
  int port = -1;

  // Everything an operation needs besides its store.
  struct Call {
    // Borrowed from the stack of the route handler. This holds because the store finishes an
    // operation before it returns.
    const Form& form;
    // Empty for the login, which has no account id yet.
    std::string uid;
    std::int64_t now;
    RequestMeta meta;
    std::string address;
  };
  using Op = ApiReply (*)(Impl&, Call&);
  // Filled by Routes() before the server thread starts and only read afterwards, which is why the
  // lookups take no lock.
  std::unordered_map<std::string, std::function<void(const httplib::Request&, httplib::Response&)>> routes;

  void Send(httplib::Response& res, const ApiReply& r, int status = 200) {
    // A reply stored from an earlier try carries ok == false although that try succeeded, so it
    // must not be counted as a refusal.
    if (!r.ok && r.stored.empty()) metrics.Refused(r.msg);
    metrics.Answered();
    res.status = status;
    res.set_content(r.Text(), "application/json; charset=utf-8");
  }
  void Refuse(httplib::Response& res, const std::string& msg, int status = 200) { Send(res, ApiReply::Fail(msg), status); }

  // The client's address: the peer, or the balancer's "X-Real-IP" when the peer is trusted.
  std::string Address(const httplib::Request& req) const {
    const auto& proxies = settings.trustedProxies;
    // The peer is compared with the configured entries as exact text, so an entry has to be a
    // single address written the way httplib reports it; a network range would match nothing.
    if (req.has_header("X-Real-IP") && std::find(proxies.begin(), proxies.end(), req.remote_addr) != proxies.end())
      return req.get_header_value("X-Real-IP");
    return req.remote_addr;
  }

  // Lets one request thread prune at most every 10 seconds. With lastPrune at 100, a request at
  // 105 returns and one at 110 goes on; if two arrive together, the compare-exchange lets one
  // through. The stamp moves before the work, so a failed pruning is also tried again only after
  // the interval, and the request itself carries on.
  void PruneNowAndThen(std::int64_t now) {
    std::int64_t last = lastPrune.load();
    if (now - last < 10 || !lastPrune.compare_exchange_strong(last, now)) return;
    try {
      store->Prune(now);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hideseek api: pruning failed: %s\n", e.what());
    }
  }

  // One signed operation: limits, signature, session, then the rule.  `needsUid` is false for
  // the login only.
  void Route(const char* path, bool needsUid, Op op) {
    // `path` is kept as a bare pointer in the handler, so it must be a string literal or live as
    // long as the server.
    routes[path] = [this, path, needsUid, op](const httplib::Request& req, httplib::Response& res) {
      try {
        Form form(req);
        // One reading serves the guard and the store, so a request that runs over midnight still
        // counts for a single day.
        std::int64_t now = Now();
        double clock = NowSeconds();
        std::string address = Address(req);
        if (!byAddress->Take(address, clock)) return Refuse(res, "too many requests from this address");
        std::string ts = form.Get("timeStamp").value_or(""), rnd = form.Get("randomStr").value_or("");
        std::string refusal = guard->Check(ts, rnd, form.Get("sign").value_or(""), now);
        if (!refusal.empty()) return Refuse(res, refusal);
        Call call{form, "", now, {}, address};
        // The time stamp comes first because pruning relies on the key order being the age order.
        call.meta.replayKey = ts + ":" + rnd;
        // Parsed only after the guard has accepted the stamp. A throw from stoll would not be a
        // BadRequest and would end in the 500 handler.
        call.meta.replayStamp = std::stoll(ts);
        call.meta.path = path;
        if (req.has_header(kRetryKeyHeader)) {
          // Allows 1 to 64 letters, digits, '-' or '_'. That leaves out '|', which the store puts
          // between account, path and key.
          std::string key = req.get_header_value(kRetryKeyHeader);
          if (key.empty() || key.size() > 64 ||
              !std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }))
            return Refuse(res, "malformed Idempotency-Key");
          call.meta.retryKey = key;
        }
        if (needsUid) {
          call.uid = Text(form, "uid");
          // Taken after the signature check, so requests that the guard refuses use up nothing of
          // this uid's allowance.
          if (!byUid->Take(call.uid, clock)) return Refuse(res, "too many requests for this uid");
          // Checked in the request's own transaction, against the account's current session.
          call.meta.checkSession = [this, path, &form, &req](const std::string& key) -> std::string {
            // With the requirement off the header is ignored, but the store still looks the
            // account up and refuses an unknown uid.
            if (!settings.requireSessionSign) return {};
            std::string want = engine::HmacSha256Hex(key, SessionSignText(path, form.All()));
            if (key.empty() || !ConstantTimeEqual(want, req.get_header_value(kSessionSignHeader)))
              return "missing or bad session signature";
            return {};
          };
        }
        PruneNowAndThen(now);
        Send(res, op(*this, call));
      } catch (const BadRequest& e) {
        Refuse(res, e.msg);
      }
    };
  }

  void Routes() {
    Route("/User/login", false, [](Impl& s, Call& c) {
      // Login only asks whether there is room for a new account and takes from the allowance once
      // one was created, so returning guests use none of it.
      bool mayCreate = s.newGuests->Peek(c.address, NowSeconds());
      bool created = false;
      ApiReply r = s.store->Login(Text(c.form, "source", 16), Text(c.form, "openid"), Text(c.form, "channel", 16),
                                  c.now, c.meta, mayCreate, &created);
      if (created) s.newGuests->Take(c.address, NowSeconds());
      return r;
    });
    Route("/User/login_out_time", true, [](Impl& s, Call& c) { return s.store->Logout(c.uid, c.now, c.meta); });
    Route("/user/tab_log", true,
          [](Impl& s, Call& c) { return s.store->TabLog(c.uid, Number(c.form, "tab_log"), c.now, c.meta); });
    Route("/User/user_data", true, [](Impl& s, Call& c) {
      // Called for its check alone: a missing or non-numeric section is still refused.
      Number(c.form, "section");  // sent along; the stored level is changed by /user/section only
      return s.store->UserData(c.uid, c.meta);
    });
    Route("/user/section", true,
          [](Impl& s, Call& c) { return s.store->SetSection(c.uid, Number(c.form, "section"), c.meta); });
    Route("/Sign/sign_data", true, [](Impl& s, Call& c) { return s.store->SignData(c.uid, c.now, c.meta); });
    Route("/Sign/sign", true,
          [](Impl& s, Call& c) { return s.store->Sign(c.uid, Number(c.form, "day"), c.now, c.meta); });
    Route("/User/get_gold", true, [](Impl& s, Call& c) { return s.store->GetGold(c.uid, c.now, c.meta); });
    Route("/Turntable/turntable_list", true,
          [](Impl& s, Call& c) { return s.store->TurntableList(c.uid, c.now, c.meta); });
    // The random number is drawn here and passed in, which leaves the choice of sector in Extract
    // fully determined by its arguments.
    Route("/Turntable/extract", true,
          [](Impl& s, Call& c) { return s.store->Extract(c.uid, c.now, SecureRandomU64(), c.meta); });
    Route("/User/online_rewards", true, [](Impl& s, Call& c) { return s.store->OnlineRewards(c.uid, c.now, c.meta); });
    Route("/User/get_online_rewards", true, [](Impl& s, Call& c) {
      return s.store->GetOnlineReward(c.uid, Text(c.form, "id", 12), c.now, c.meta);
    });
    Route("/User/record_record", true, [](Impl& s, Call& c) {
      return s.store->Record(c.uid, Number(c.form, "money"), Number(c.form, "is_win"), c.now, c.meta);
    });
    Route("/Prop/prop_data", true,
          [](Impl& s, Call& c) { return s.store->PropData(c.uid, Number(c.form, "type"), c.meta); });
    Route("/Prop/buy_prop", true,
          [](Impl& s, Call& c) { return s.store->BuyProp(c.uid, Number(c.form, "prop_id"), c.now, c.meta); });
    // One lookup of the exact path instead of httplib's regular expression per route.
    http->Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The match is exact and case-sensitive: "/User/login" and "/user/login" are different
      // paths.
      auto it = routes.find(req.path);
      if (it == routes.end()) return Refuse(res, "unknown path", 404);
      it->second(req, res);
    });
    http->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(metrics.Json(), "application/json; charset=utf-8");
    });
  }
};

ApiServer::ApiServer() : m_impl(std::make_unique<Impl>()) {}
// Stopping first is required: destroying a std::thread that is still joinable ends the process.
ApiServer::~ApiServer() { Stop(); }

int ApiServer::Start(const std::string& host, int port, const std::string& dbPath, const std::string& salt,
                     unsigned threads) {
  ApiSettings s;
  s.db = dbPath;
  s.salt = salt;
  // Never goes below 32 connections: 4 becomes 32 and 64 stays 64. With 0 the default of
  // HttpLimits is kept.
  if (threads > 0) s.http.maxConnections = static_cast<int>(std::max(threads, 32u));
  return Start(host, port, s);
}

// Opens the store first, so that a database failure returns before any socket exists, and starts
// the thread last. Must not be called while the server runs: it replaces objects the handlers use
// and would assign over a joinable thread.
int ApiServer::Start(const std::string& host, int port, const ApiSettings& settings) {
  auto& s = *m_impl;
  s.settings = settings;
  try {
    s.store = std::make_unique<ApiStore>(settings.db, settings.store);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hideseek api: %s\n", e.what());
    return -1;
  }
  s.guard = std::make_unique<RequestGuard>(settings.salt, rules::kTimeWindowSeconds);
  s.byUid = std::make_unique<RateLimiter>(settings.uidRate, settings.uidBurst);
  s.byAddress = std::make_unique<RateLimiter>(settings.addressRate, settings.addressBurst);
  // The setting is per hour and the limiter counts per second: 60 an hour gives about 0.0167, or
  // one account a minute once the burst is used up.
  s.newGuests = std::make_unique<RateLimiter>(settings.newGuestsPerHour / 3600.0, settings.newGuestBurst);
  s.http = std::make_unique<GuardedServer>(settings.http, [&s](const std::string& msg) { s.metrics.Refused(msg); });
  s.Routes();

  // httplib's defaults stall under load (Nagle, a connection closed every 5 requests).
  s.http->set_tcp_nodelay(true);
  s.http->set_keep_alive_max_count(100000);
  // Receives whatever the route handlers do not catch, such as database errors. The detail goes to
  // stderr and the client sees only a general text.
  s.http->set_exception_handler([&s](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hideseek api: request failed: %s\n", e.what());
    } catch (...) {
    }
    s.Refuse(res, "internal error", 500);
  });
  s.http->set_error_handler([&s](const httplib::Request&, httplib::Response& res) {
    // After a body that was refused unread (too large, malformed) the connection's byte stream
    // is out of step: close it rather than read the rest as a next request.
    if (res.status == 400 || res.status == 413) res.set_header("Connection", "close");
    // Replies made by Refuse already have a body; writing another would replace their text and
    // count the refusal twice.
    if (!res.body.empty()) return;
    const char* msg = res.status == 404 ? "unknown path"
                      : res.status == 413 ? "request too large"
                                          : "bad request";
    s.Refuse(res, msg, res.status);
  });

  // httplib listens with a backlog of 5, so a burst of new clients gets SYNs dropped and waits
  // a second for the retry.  Keep the listening socket and raise its backlog after the bind.
  int listenFd = -1;
  // Replaces httplib's own socket options, so SO_REUSEADDR has to be set here for a restart to
  // bind while old connections linger. The captured local is in scope because the callback runs
  // during the bind below.
  s.http->set_socket_options([&listenFd](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenFd = sock;
  });
  // The two calls report differently: the first returns the chosen port, the second only success,
  // so both are brought to "port or -1".
  int bound = port == 0 ? s.http->bind_to_any_port(host) : (s.http->bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    std::fprintf(stderr, "hideseek api: cannot bind %s:%d\n", host.c_str(), port);
    return -1;
  }
  // Calling listen again on a listening socket only changes its backlog, and the kernel may cap
  // the value at its own limit.
  if (listenFd >= 0) ::listen(listenFd, 1024);
  s.port = bound;
  // Start waits until the server reports that it runs; otherwise a Stop right after it could come
  // too early to take effect and then wait for the thread forever.
  s.thread = std::thread([&s] { s.http->listen_after_bind(); });
  while (!s.http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

void ApiServer::Stop() {
  auto& s = *m_impl;
  // Makes Stop harmless before a start, after a failed one and when it is called twice.
  if (s.thread.joinable()) {
    s.http->stop();
    s.thread.join();
  }
}

// Stays -1 until a bind has succeeded and keeps its value after Stop.
int ApiServer::port() const { return m_impl->port; }

// Also false when no store has been opened yet.
bool ApiServer::BalancesAddUp() { return m_impl->store && m_impl->store->BalancesAddUp(); }

}  // namespace server
