// hs_api_load: a closed-loop load generator for the backend API (and for a plain HTTP anchor),
// used by api_bench.sh.  Each client keeps one keep-alive connection and sends its next request
// when the last reply is in; every API request is freshly signed (time stamp, random string,
// session header), as the game sends it.
//   hs_api_load --port P --kind fixed|login|new-guest|record [--clients 16] [--seconds 10]
// Prints one line: kind, requests, req/s, p50/p99/max in ms, and refused or failed replies.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/crypto/Digest.h"
#include "engine/net/TcpSocket.h"
#include "tests/server_api/ApiClient.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kRecordsPerAccount = 50000;

class Connection {
 public:
  explicit Connection(int port) : m_port(port) { Open(); }
  // Sends `request` and returns the reply body; false on a transport failure (reconnects).
  bool Exchange(const std::string& request, std::string& body) {
    std::string error;
    if (!m_sock || !m_sock->SendAll(request.data(), request.size(), &error) || !ReadReply(body)) {
      Open();
      return false;
    }
    return true;
  }

 private:
  void Open() {
    m_sock = std::make_unique<engine::TcpSocket>();
    std::string error;
    if (!m_sock->BeginConnect("127.0.0.1", m_port, &error) || !m_sock->PollWritable(5'000'000) ||
        !m_sock->FinishConnect(&error))
      m_sock.reset();
    else
      m_sock->SetNoDelay(true);
    m_buf.clear();
  }
  bool Fill() {
    char tmp[16384];
    std::string error;
    long n = m_sock->Receive(tmp, sizeof tmp, &error);
    if (n <= 0) return false;
    m_buf.append(tmp, static_cast<size_t>(n));
    return true;
  }
  bool ReadReply(std::string& body) {
    size_t end;
    while ((end = m_buf.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return false;
    std::string head = m_buf.substr(0, end);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t cl = head.find("content-length:");
    size_t len = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 15));
    while (m_buf.size() < end + 4 + len)
      if (!Fill()) return false;
    body = m_buf.substr(end + 4, len);
    m_buf.erase(0, end + 4 + len);
    if (head.find("connection: close") != std::string::npos) Open();
    return true;
  }
  int m_port;
  std::unique_ptr<engine::TcpSocket> m_sock;
  std::string m_buf;
};

// One signed multipart POST, with the session header when a key is given.
std::string SignedPost(const std::string& path, Fields fields, const std::string& sessionKey, std::mt19937_64& rng) {
  static const char* a = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string ts = std::to_string(std::time(nullptr)), rnd(10, '0');
  for (auto& c : rnd) c = a[rng() % 62];
  fields.insert(fields.end(), {{"timeStamp", ts}, {"randomStr", rnd}, {"sign", SignFor(ts, rnd, "hsK7q2Zx")}});
  std::string body;
  for (auto& [k, v] : fields)
    body += "--hsbench\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
  body += "--hsbench--\r\n";
  std::string req = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=hsbench\r\n";
  if (!sessionKey.empty())
    req += "X-HS-Session-Sign: " + engine::HmacSha256Hex(sessionKey, SessionText(path, fields)) + "\r\n";
  return req + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opt{{"clients", "16"}, {"seconds", "10"}, {"kind", "fixed"}, {"port", "0"}};
  for (int i = 1; i + 1 < argc; i += 2) opt[std::string(argv[i]).substr(2)] = argv[i + 1];
  const int port = std::stoi(opt["port"]), clients = std::stoi(opt["clients"]);
  const double seconds = std::stod(opt["seconds"]);
  const std::string kind = opt["kind"];
  if (port <= 0 || (kind != "fixed" && kind != "login" && kind != "new-guest" && kind != "record")) {
    std::fprintf(stderr, "usage: hs_api_load --port P --kind fixed|login|new-guest|record [--clients N] [--seconds S]\n");
    return 2;
  }
  std::atomic<long> total{0}, refused{0}, failed{0};
  std::vector<std::vector<float>> lat(clients);
  std::atomic<int> ready{0};
  auto until = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000)) +
               std::chrono::milliseconds(500);  // set-up time of the clients
  Clock::time_point start;
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      std::mt19937_64 rng(std::random_device{}() + i);
      Connection conn(port);
      std::string body, uid, key;
      std::string device = "bench-" + std::to_string(getpid()) + "-" + std::to_string(i);
      // Logs in the account that the timed requests use (not timed itself).
      auto setUp = [&](const std::string& openid) {
        conn.Exchange(SignedPost("/User/login", {{"source", "yk"}, {"openid", openid}, {"channel", "tap"}}, "", rng),
                      body);
        auto j = nlohmann::json::parse(body, nullptr, false);
        if (!j.is_object() || j["code"] != 1) {
          std::fprintf(stderr, "hs_api_load: set-up login failed: %s\n", body.c_str());
          std::_Exit(1);
        }
        uid = j["data"]["id"];
        key = j["data"].value("session_key", "");
      };
      if (kind == "login" || kind == "record") setUp(device);  // an existing account per client
      lat[i].reserve(200000);
      ++ready;
      while (ready < clients) std::this_thread::yield();
      if (i == 0) start = Clock::now();
      long n = 0;
      while (Clock::now() < until) {
        // A long record run moves to a fresh account before the daily cap on match records
        // (at most 100,000 in the server's settings) would refuse it.
        if (kind == "record" && n > 0 && n % kRecordsPerAccount == 0) setUp(device + "-" + std::to_string(n));
        std::string req;
        if (kind == "fixed")
          req = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        else if (kind == "login")
          req = SignedPost("/User/login", {{"source", "yk"}, {"openid", device}, {"channel", "tap"}}, "", rng);
        else if (kind == "new-guest")
          req = SignedPost("/User/login",
                           {{"source", "yk"}, {"openid", device + "-" + std::to_string(n)}, {"channel", "tap"}}, "", rng);
        else
          req = SignedPost("/User/record_record", {{"uid", uid}, {"money", "3000"}, {"is_win", "0"}}, key, rng);
        auto t0 = Clock::now();
        bool ok = conn.Exchange(req, body);
        lat[i].push_back(std::chrono::duration<float, std::milli>(Clock::now() - t0).count());
        ++n;
        if (!ok)
          ++failed;
        else if (kind != "fixed" && body.find("\"code\":1") == std::string::npos && refused++ == 0)
          std::fprintf(stderr, "hs_api_load: first refusal: %s\n", body.c_str());
      }
      total += n;
    });
  for (auto& t : threads) t.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<float> all;
  for (auto& l : lat) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) { return all.empty() ? 0.0 : all[static_cast<size_t>(p * (all.size() - 1))]; };
  std::printf("kind=%s clients=%d seconds=%.1f requests=%ld req_per_s=%.0f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f "
              "refused=%ld failed=%ld\n",
              kind.c_str(), clients, elapsed, total.load(), total / elapsed, pct(0.5), pct(0.99),
              all.empty() ? 0.0 : all.back(), refused.load(), failed.load());
  return failed || refused ? 1 : 0;
}
