// The backend API's request path under any input: raw bytes straight onto its socket, and
// correctly signed multipart posts (fresh time stamp, unique random string, right signature)
// whose path and fields are fuzzed, so the checks behind the signature are reached too.  The
// server must answer or close, never crash, and every account's books must keep adding up.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "server/api/ApiServer.h"
#include "server/api/RequestGuard.h"

namespace {
server::ApiServer* g_server = nullptr;
int g_port = -1;
unsigned long long g_counter = 0;
std::string g_uid;  // an account made at start, so posts that need one get past the uid check

const char* const kPaths[] = {"/User/login", "/User/login_out_time", "/user/tab_log", "/User/user_data",
                              "/user/section", "/Sign/sign_data", "/Sign/sign", "/User/get_gold",
                              "/Turntable/turntable_list", "/Turntable/extract", "/User/online_rewards",
                              "/User/get_online_rewards", "/User/record_record", "/Prop/prop_data", "/Prop/buy_prop"};
const char* const kFields[] = {"uid", "source", "openid", "channel", "tab_log", "section", "day", "id",
                               "is_win", "money", "prop_id", "type", "timeStamp", "randomStr", "sign"};

// Sends `request` on a fresh connection and reads until the server closes or stops answering.
std::string Exchange(const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) std::abort();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(g_port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();  // the server died
  size_t off = 0;
  while (off < request.size()) {
    ssize_t n = ::send(fd, request.data() + off, request.size() - off, MSG_NOSIGNAL);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

std::string SignedPost(const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
  std::string ts = std::to_string(std::time(nullptr));
  std::string rs = "fz" + std::to_string(++g_counter);
  fields.emplace_back("timeStamp", ts);
  fields.emplace_back("randomStr", rs);
  fields.emplace_back("sign", server::ComputeSign(ts, rs, server::kDefaultSignSalt));
  const std::string boundary = "----hsfuzzboundary7d1";
  std::string body;
  for (auto& [k, v] : fields)
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
  body += "--" + boundary + "--\r\n";
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: multipart/form-data; boundary=" +
         boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // tmpfs where there is one: the database syncs its writes.
  std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
  auto dir = base / ("hs_api_fuzz_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  g_server = new server::ApiServer();
  g_port = g_server->Start("127.0.0.1", 0, (dir / "api.db").string(), server::kDefaultSignSalt, 4);
  if (g_port <= 0) std::abort();
  std::string reply = Exchange(SignedPost("/User/login", {{"source", "yk"}, {"openid", "fuzz-device"}, {"channel", "tap"}}));
  auto at = reply.find("\"id\":\"");
  if (at != std::string::npos) g_uid = reply.substr(at + 6, reply.find('"', at + 6) - at - 6);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    Exchange(std::string(reinterpret_cast<const char*>(data + 1), size - 1));  // raw HTTP
  } else {
    FuzzedDataProvider in(data + 1, size - 1);
    std::string path = in.ConsumeBool() ? in.PickValueInArray(kPaths) : in.ConsumeRandomLengthString(64);
    if (path.empty() || path[0] != '/') path = "/" + path;
    std::vector<std::pair<std::string, std::string>> fields;
    if (!g_uid.empty() && in.ConsumeBool()) fields.emplace_back("uid", g_uid);
    int n = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < n; ++i) {
      std::string name = in.ConsumeBool() ? in.PickValueInArray(kFields) : in.ConsumeRandomLengthString(16);
      // Numbers often, so the rules behind the field checks are reached too.
      std::string value = in.ConsumeBool() ? std::to_string(in.ConsumeIntegralInRange<long long>(-2, 40000))
                                           : in.ConsumeRandomLengthString(48);
      fields.emplace_back(name, value);
    }
    Exchange(SignedPost(path, fields));
  }
  if ((g_counter & 63) == 0 && !g_server->BalancesAddUp()) std::abort();
  ++g_counter;
  return 0;
}
