#include "server/api/ApiServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>

#include "server/api/ApiStore.h"
#include "server/api/GameRules.h"
#include "server/api/RequestGuard.h"

namespace server {

using nlohmann::json;

namespace {

// The form fields of one request: multipart parts, or url-encoded fields as a fallback.
class Form {
 public:
  explicit Form(const httplib::Request& req) : m_req(req) {}
  std::optional<std::string> Get(const std::string& name) const {
    if (m_req.is_multipart_form_data()) {
      if (!m_req.has_file(name)) return std::nullopt;
      return m_req.get_file_value(name).content;
    }
    if (!m_req.has_param(name)) return std::nullopt;
    return m_req.get_param_value(name);
  }

 private:
  const httplib::Request& m_req;
};

struct BadRequest {
  std::string msg;
};

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string Text(const Form& f, const char* name, std::size_t maxLen = rules::kMaxTextParam) {
  auto v = f.Get(name);
  if (!v || v->empty()) throw BadRequest{std::string("missing ") + name};
  if (v->size() > maxLen) throw BadRequest{std::string(name) + " is too long"};
  for (unsigned char c : *v)
    if (c < 0x20 || c == 0x7f) throw BadRequest{std::string(name) + " has control characters"};
  return *v;
}

std::int64_t Number(const Form& f, const char* name) {
  std::string v = Text(f, name, 12);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size()) throw BadRequest{std::string(name) + " is not a number"};
  return n;
}

void Reply(httplib::Response& res, const ApiReply& r) {
  json j = {{"code", r.ok ? 1 : 0}, {"msg", r.msg}, {"data", r.data}};
  for (auto& [k, v] : r.top.items()) j[k] = v;
  res.set_content(j.dump(), "application/json; charset=utf-8");
}

void Refuse(httplib::Response& res, const std::string& msg, int status = 200) {
  res.status = status;
  Reply(res, ApiReply::Fail(msg));
}

}  // namespace

struct ApiServer::Impl {
  std::unique_ptr<ApiStore> store;
  std::unique_ptr<RequestGuard> guard;
  httplib::Server http;
  std::thread thread;
  int port = -1;

  using Op = ApiReply (*)(Impl&, const Form&, const std::string& uid, std::int64_t now);

  // One signed operation: checks, then the rule.  `needsUid` is false for the login only.
  void Route(const char* path, bool needsUid, Op op) {
    http.Post(path, [this, needsUid, op](const httplib::Request& req, httplib::Response& res) {
      try {
        Form form(req);
        std::int64_t now = Now();
        std::string refusal = guard->Check(form.Get("timeStamp").value_or(""), form.Get("randomStr").value_or(""),
                                           form.Get("sign").value_or(""), now);
        if (!refusal.empty()) return Refuse(res, refusal);
        std::string uid;
        if (needsUid) {
          uid = Text(form, "uid");
          if (!store->UserExists(uid)) return Refuse(res, "unknown uid");
        }
        Reply(res, op(*this, form, uid, now));
      } catch (const BadRequest& e) {
        Refuse(res, e.msg);
      }
    });
  }

  void Routes() {
    Route("/User/login", false, [](Impl& s, const Form& f, const std::string&, std::int64_t now) {
      return s.store->Login(Text(f, "source", 16), Text(f, "openid"), Text(f, "channel", 16), now);
    });
    Route("/User/login_out_time", true, [](Impl& s, const Form&, const std::string& uid, std::int64_t now) {
      return s.store->Logout(uid, now);
    });
    Route("/user/tab_log", true, [](Impl& s, const Form& f, const std::string& uid, std::int64_t now) {
      return s.store->TabLog(uid, Number(f, "tab_log"), now);
    });
    Route("/User/user_data", true, [](Impl& s, const Form& f, const std::string& uid, std::int64_t) {
      Number(f, "section");  // sent along; the stored level is changed by /user/section only
      return s.store->UserData(uid);
    });
    Route("/user/section", true, [](Impl& s, const Form& f, const std::string& uid, std::int64_t) {
      return s.store->SetSection(uid, Number(f, "section"));
    });
    Route("/Sign/sign_data", true, [](Impl& s, const Form&, const std::string& uid, std::int64_t now) {
      return s.store->SignData(uid, now);
    });
    Route("/Sign/sign", true, [](Impl& s, const Form& f, const std::string& uid, std::int64_t now) {
      return s.store->Sign(uid, Number(f, "day"), now);
    });
    Route("/User/get_gold", true, [](Impl& s, const Form&, const std::string& uid, std::int64_t now) {
      return s.store->GetGold(uid, now);
    });
    Route("/Turntable/turntable_list", true, [](Impl& s, const Form&, const std::string& uid, std::int64_t now) {
      return s.store->TurntableList(uid, now);
    });
    Route("/Turntable/extract", true, [](Impl& s, const Form&, const std::string& uid, std::int64_t now) {
      return s.store->Extract(uid, now, SecureRandomU64());
    });
    Route("/User/online_rewards", true, [](Impl& s, const Form&, const std::string& uid, std::int64_t now) {
      return s.store->OnlineRewards(uid, now);
    });
    Route("/User/get_online_rewards", true, [](Impl& s, const Form& f, const std::string& uid, std::int64_t now) {
      return s.store->GetOnlineReward(uid, Text(f, "id", 12), now);
    });
    Route("/User/record_record", true, [](Impl& s, const Form& f, const std::string& uid, std::int64_t now) {
      return s.store->Record(uid, Number(f, "money"), Number(f, "is_win"), now);
    });
    Route("/Prop/prop_data", true, [](Impl& s, const Form& f, const std::string& uid, std::int64_t) {
      return s.store->PropData(uid, Number(f, "type"));
    });
    Route("/Prop/buy_prop", true, [](Impl& s, const Form& f, const std::string& uid, std::int64_t now) {
      return s.store->BuyProp(uid, Number(f, "prop_id"), now);
    });
  }
};

ApiServer::ApiServer() : m_impl(std::make_unique<Impl>()) {}
ApiServer::~ApiServer() { Stop(); }

int ApiServer::Start(const std::string& host, int port, const std::string& dbPath, const std::string& salt,
                     unsigned threads) {
  auto& s = *m_impl;
  try {
    s.store = std::make_unique<ApiStore>(dbPath);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hideseek api: %s\n", e.what());
    return -1;
  }
  s.guard = std::make_unique<RequestGuard>(salt, rules::kTimeWindowSeconds);
  s.Routes();

  // httplib's defaults stall under load (Nagle, a connection closed every 5 requests).
  s.http.set_tcp_nodelay(true);
  s.http.set_keep_alive_max_count(100000);
  s.http.set_payload_max_length(rules::kMaxBodyBytes);
  // Every keep-alive connection holds a pool thread while it is open.
  if (threads == 0) threads = std::max(32u, 4 * std::thread::hardware_concurrency());
  s.http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    std::string what = "internal error";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "hideseek api: request failed: %s\n", e.what());
    } catch (...) {
    }
    Refuse(res, what, 500);
  });
  s.http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // After a body that was refused unread (too large, malformed) the connection's byte stream
    // is out of step: close it rather than read the rest as a next request.
    if (res.status == 400 || res.status == 413) res.set_header("Connection", "close");
    if (!res.body.empty()) return;
    const char* msg = res.status == 404 ? "unknown path"
                      : res.status == 413 ? "request too large"
                                          : "bad request";
    int status = res.status;
    Refuse(res, msg, status);
  });

  // httplib listens with a backlog of 5, so a burst of new clients gets SYNs dropped and waits
  // a second for the retry.  Keep the listening socket and raise its backlog after the bind.
  int listenFd = -1;
  s.http.set_socket_options([&listenFd](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenFd = sock;
  });
  int bound = port == 0 ? s.http.bind_to_any_port(host) : (s.http.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    std::fprintf(stderr, "hideseek api: cannot bind %s:%d\n", host.c_str(), port);
    return -1;
  }
  if (listenFd >= 0) ::listen(listenFd, 1024);
  s.port = bound;
  s.thread = std::thread([&s] { s.http.listen_after_bind(); });
  while (!s.http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

void ApiServer::Stop() {
  auto& s = *m_impl;
  if (s.thread.joinable()) {
    s.http.stop();
    s.thread.join();
  }
}

int ApiServer::port() const { return m_impl->port; }

bool ApiServer::BalancesAddUp() { return m_impl->store && m_impl->store->BalancesAddUp(); }

}  // namespace server
