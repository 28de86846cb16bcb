// The connection's parts without a game server: queue, notifications, callbacks, statistics,
// the heartbeat with a fake clock (against a bare loopback listener), the tree dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <netinet/in.h>
#include <thread>

#include "engine/net/NameResolver.h"
#include "engine/net/PacketSplitter.h"
#include "engine/net/TcpSocket.h"
#include "engine/sproto/SpError.h"
#include "game/net/NetClock.h"
#include "game/net/NetDataAnalysis.h"
#include "game/net/PackageQueue.h"
#include "game/net/ProtocolProcessor.h"
#include "game/net/RemoteConnection.h"
#include "game/net/Schemas.h"
#include "tests/net/LogCapture.h"
#include "tests/net/NetTestSupport.h"

namespace {

using nettest::FakeNow;
using nettest::g_now;
using nettest::Recorder;

// A client-to-server schema that, unlike c2s::sproto, declares heartbeat, so the ping can be sent.
// The heartbeat has no request body and so needs no argument table.
const char kC2sWithPing[] =
    ".package { type 0 : integer  session 1 : integer }\n"
    "sayhello 1 { request { what 0 : string } response { error_code 0 : integer  msg 1 : string } }\n"
    "heartbeat 2 {}\n";

TEST(PackageQueue, KeepsArrivalOrderAndClears) {
  PackageQueue q;
  for (int i = 0; i < 3; ++i) q.pushCmd(engine::SpStream(std::string(1, char('a' + i))));
  std::vector<engine::SpStream> list;
  list.emplace_back(std::string("z"));
  // The list already holds "z", which shows that queued packets are appended and not put in place
  // of what is there: z, a, b, c.
  q.getCmdListAndClear(list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].View(), "a");
  EXPECT_EQ(list[3].View(), "c");
  EXPECT_EQ(q.Count(), 0u);
  q.pushCmd(engine::SpStream(std::string("x")));
  q.Clear();
  list.clear();
  q.getCmdListAndClear(list);
  EXPECT_TRUE(list.empty());
}

// All attempts use one connection, so a refused Initialize must leave it fit to be initialized
// again. The first schema fails for its unclosed brace, the second call for the null callback, the
// third for the package type name "header".
TEST(RemoteConnection, InitializeReportsBadSchemasAndMissingCallback) {
  nettest::LogCapture log;
  RemoteConnection c;
  EXPECT_FALSE(c.Initialize(".package { type 0 : integer", c2s::sproto, "package", [](SpRpcResult&) {}, false));
  EXPECT_TRUE(log.Has("syntax error", engine::LogType::Error));
  EXPECT_FALSE(c.Initialize(s2c::sproto, c2s::sproto, "package", nullptr, false));
  EXPECT_TRUE(log.Has("onRecvdataFunc == null", engine::LogType::Error));
  EXPECT_FALSE(c.Initialize(s2c::sproto, c2s::sproto, "header", [](SpRpcResult&) {}, false));
  // The last argument turns encryption on. The encryptor exists only while it is on, so switching
  // it off below must make encryptor() null again.
  EXPECT_TRUE(c.Initialize(s2c::sproto, c2s::sproto, "package", [](SpRpcResult&) {}, true));
  EXPECT_TRUE(c.enableCrypt());
  EXPECT_NE(c.encryptor(), nullptr);
  c.enableCrypt(false);
  EXPECT_EQ(c.encryptor(), nullptr);
}

// AddNetState changes curNetState at once but only queues the notification; each Update takes one
// entry off the queue and hands it to every listener. Two states therefore need two frames, and a
// third Update with an empty queue must tell nobody anything.
TEST(RemoteConnection, StateChangesReachListenersOnePerFrame) {
  RemoteConnection c;
  Recorder a, b;
  c.AddNetStateListener(&a);
  c.AddNetStateListener(&b);
  c.AddNetState(NetState::ResendStart);
  c.AddNetState(NetState::Error, engine::Value("boom"));
  EXPECT_EQ(c.curNetState(), NetState::Error);  // the newest state at once
  c.Update(0.01f);
  ASSERT_EQ(a.states.size(), 1u);
  EXPECT_EQ(a.states[0], NetState::ResendStart);
  c.Update(0.01f);
  ASSERT_EQ(a.states.size(), 2u);
  EXPECT_EQ(a.states[1], NetState::Error);
  EXPECT_EQ(a.params[1], "boom");
  EXPECT_EQ(b.states, a.states);
  c.Update(0.01f);
  EXPECT_EQ(a.states.size(), 2u);
}

TEST(RemoteConnection, SendWithoutSocketCachesCountsAndValidates) {
  RemoteConnection c;
  ASSERT_TRUE(c.Initialize(s2c::sproto, c2s::sproto, "package", [](SpRpcResult&) {}, false));
  // The counter is static and shared by all connections in the process, so the test compares it
  // with its earlier value and not with a fixed number.
  int32_t before = RemoteConnection::sendCount();
  engine::SpObject arg = engine::SpObject::NewTable();
  arg["what"] = "hi";
  c.Send("sayhello", &arg);
  EXPECT_GT(RemoteConnection::sendCount(), before);  // counted even with no socket
  ASSERT_EQ(c.getCachPacksLen(), 1);
  auto packs = c.CachedPacks();
  EXPECT_EQ(packs[0].session, 1);
  EXPECT_EQ(packs[0].proto, "sayhello");
  EXPECT_EQ(packs[0].spObj->Find("what")->AsString(), "hi");
  arg["what"] = "changed";  // the cache holds a deep copy
  EXPECT_EQ(c.CachedPacks()[0].spObj->Find("what")->AsString(), "hi");

  // What the schema cannot carry is refused before it takes a cache slot.
  EXPECT_THROW(c.Send("heartbeat", nullptr), engine::SpError);
  // A number where the schema wants a string: the encoder throws, and the cache must still hold
  // just the first request.
  engine::SpObject bad = engine::SpObject::NewTable();
  bad["what"] = 5;
  EXPECT_THROW(c.Send("sayhello", &bad), engine::SpError);
  EXPECT_EQ(c.getCachPacksLen(), 1);
  EXPECT_EQ(c.GetNextSession(), 2);  // refused sends took no session
  c.ClearMsgQueue();
  EXPECT_EQ(c.getCachPacksLen(), 0);
}

TEST(RemoteConnection, OversizedEncodedPayloadIsRefusedWithError) {
  nettest::LogCapture log;
  RemoteConnection c;
  ASSERT_TRUE(c.Initialize(s2c::sproto, c2s::sproto, "package", [](SpRpcResult&) {}, false));
  // One byte more than a two-byte length can state: the limit is 65535. This overload takes bytes
  // that are already encoded, and it reports the failure through the Error state and the log,
  // where the schema checks above throw.
  std::vector<uint8_t> big(65536, 1);
  c.Send("sayhello", big.data(), int(big.size()), 3, 1);
  EXPECT_EQ(c.curNetState(), NetState::Error);
  EXPECT_TRUE(log.Has("cannot be framed", engine::LogType::Error));
}

// A bare listener that accepts and never speaks: enough for a connection to reach
// ConnectSuccess and then hear nothing.
struct SilentPeer {
  // The kernel completes handshakes from the listen queue, so a connect succeeds before anyone
  // calls Accept. The listener must stay declared above the port, because members are initialized
  // in declaration order.
  engine::TcpListener listener;
  int port = listener.Listen("127.0.0.1", 0, nullptr);
  std::unique_ptr<engine::TcpSocket> accepted;
};

// Drives a connection to ConnectSuccess and drains its notifications, so that later checks see
// only new ones. The recorder must already be a listener of the connection. The ASSERT macros need
// a void function, and a failed one leaves only this helper, not the calling test.
void ConnectTo(RemoteConnection& c, int port, Recorder& rec) {
  // False is expected although the attempt goes on to succeed: the outcome is read from
  // curNetState, not from this return value.
  ASSERT_FALSE(c.Connect("127.0.0.1", port, false));
  // At most 200 frames of 0.016 s make 3.2 s of frame time, well below the ten-second connect
  // timeout.
  for (int i = 0; i < 200 && c.curNetState() != NetState::ConnectSuccess; ++i) {
    c.Update(0.016f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(c.curNetState(), NetState::ConnectSuccess);
  while (c.PendingStates() > 0) c.Update(0.016f);
  ASSERT_FALSE(rec.states.empty());
  EXPECT_EQ(rec.states.back(), NetState::ConnectSuccess);
}

// Runs the heartbeat by hand: no timer thread, and a clock that moves only when a test changes
// g_now. Each test calls Tick itself, so the timing rules are checked without waiting.
class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Heartbeat::s_useTimerThread = false;
    g_now = 1'000 * NetClock::kTicksPerSecond;
    NetClock::SetSource(&FakeNow);
  }
  void TearDown() override {
    // The clock source and the thread switch are static, so they would otherwise carry over into
    // the tests that run after this one.
    NetClock::SetSource(nullptr);
    Heartbeat::s_useTimerThread = true;
  }
  // The cast comes before the multiplication so that the product is computed in 64 bits.
  void Advance(int seconds) { g_now += int64_t(seconds) * NetClock::kTicksPerSecond; }
};

// The clock stands at 1000 s when the connection is made. Seven ticks, up to 35 s of silence,
// leave it connected; the eighth, at exactly 40 s, ends it, so the limit is reached and need not
// be exceeded.
TEST_F(HeartbeatTest, FortySecondsOfSilenceDisconnect) {
  SilentPeer peer;
  RemoteConnection c;
  Recorder rec;
  c.AddNetStateListener(&rec);
  ASSERT_TRUE(c.Initialize(s2c::sproto, c2s::sproto, "package", [](SpRpcResult&) {}, false));
  nettest::LogCapture log;
  ConnectTo(c, peer.port, rec);
  ASSERT_TRUE(c.heartbeat().Running());
  // Ticks every 5 s; the rule is checked on each, and fires at 40 s.
  for (int t = 5; t < 40; t += 5) {
    Advance(5);
    c.heartbeat().Tick();
    EXPECT_EQ(c.curNetState(), NetState::ConnectSuccess) << t;
  }
  // The client-to-server schema has no heartbeat: no ping was cached, one warning only.
  EXPECT_EQ(c.getCachPacksLen(), 0);
  // The ping times at 15 s and 30 s have both gone by here, so a count of one shows that the
  // warning is not repeated.
  EXPECT_EQ(log.Count("declares no \"heartbeat\""), 1);
  Advance(5);
  c.heartbeat().Tick();
  EXPECT_EQ(c.curNetState(), NetState::Disconnect);
  EXPECT_FALSE(c.isConnect());
  EXPECT_FALSE(c.heartbeat().Running());
  // The state changed inside Tick, but the listener hears of it only from the next Update.
  c.Update(0.016f);
  EXPECT_EQ(rec.states.back(), NetState::Disconnect);
  EXPECT_TRUE(log.Has("disconnect."));
}

// The clock is never advanced here: the ping interval is counted in ticks of 5 s, so every third
// Tick sends one, while the silence rule sees no time pass and leaves the connection up.
TEST_F(HeartbeatTest, PingGoesOutEveryFifteenSecondsWhenDeclared) {
  SilentPeer peer;
  RemoteConnection c;
  Recorder rec;
  c.AddNetStateListener(&rec);
  ASSERT_TRUE(c.Initialize(s2c::sproto, kC2sWithPing, "package", [](SpRpcResult&) {}, false));
  ConnectTo(c, peer.port, rec);
  auto accepted = peer.listener.Accept(1000);
  ASSERT_NE(accepted, nullptr);
  int32_t sent = RemoteConnection::sendCount();
  c.heartbeat().Tick();  // 5 s
  c.heartbeat().Tick();  // 10 s
  EXPECT_EQ(c.getCachPacksLen(), 0);
  c.heartbeat().Tick();  // 15 s: the ping, numbered and cached like any request
  ASSERT_EQ(c.getCachPacksLen(), 1);
  EXPECT_EQ(c.CachedPacks()[0].proto, "heartbeat");
  EXPECT_GT(RemoteConnection::sendCount(), sent);
  char buf[64];
  ASSERT_TRUE(accepted->WaitReadable(1000));
  long n = accepted->Receive(buf, sizeof buf, nullptr);
  ASSERT_GE(n, 2);
  // The packet starts with its length, high byte first, and that length leaves out its own two
  // bytes. If 12 bytes arrive, the header must read 0, 10.
  EXPECT_EQ(long(uint8_t(buf[0]) << 8 | uint8_t(buf[1])), n - 2);
  // Three more ticks make another 15 s and a second ping. The silent peer has answered nothing, so
  // the first ping is still cached beside it.
  for (int i = 0; i < 3; ++i) c.heartbeat().Tick();
  EXPECT_EQ(c.getCachPacksLen(), 2);
}

// Close and Disconnect both end in the Disconnect state, but only Disconnect tells the listeners.
// The ConnectStart queued before Close is still delivered; the five frames give any stray connect
// result time to show itself.
TEST(RemoteConnection, CloseWhileConnectingAnnouncesNothing) {
  SilentPeer peer;
  RemoteConnection c;
  Recorder rec;
  c.AddNetStateListener(&rec);
  ASSERT_TRUE(c.Initialize(s2c::sproto, c2s::sproto, "package", [](SpRpcResult&) {}, false));
  c.Connect("127.0.0.1", peer.port, false);
  c.Close();
  for (int i = 0; i < 5; ++i) c.Update(0.016f);
  ASSERT_EQ(rec.states.size(), 1u);
  EXPECT_EQ(rec.states[0], NetState::ConnectStart);
  EXPECT_EQ(c.curNetState(), NetState::Disconnect);
  c.Disconnect();
  c.Update(0.016f);
  EXPECT_EQ(rec.states.back(), NetState::Disconnect);
}

TEST(RemoteConnection, RefusedAndUnresolvableConnectsFail) {
  // The system picks a free port, and the listener goes away at the end of the block. What remains
  // is a port number with nobody listening, so a connect to it is refused.
  int freePort;
  {
    engine::TcpListener l;
    freePort = l.Listen("127.0.0.1", 0, nullptr);
  }
  nettest::LogCapture log;
  RemoteConnection c;
  Recorder rec;
  c.AddNetStateListener(&rec);
  ASSERT_TRUE(c.Initialize(s2c::sproto, c2s::sproto, "package", [](SpRpcResult&) {}, false));
  c.Connect("127.0.0.1", freePort, false);
  // Fifty frames are only 0.8 s of frame time, so the ConnectFail checked below comes from the
  // refusal and not from the connect timeout.
  for (int i = 0; i < 50 && c.curNetState() == NetState::ConnectStart; ++i) c.Update(0.016f);
  EXPECT_EQ(c.curNetState(), NetState::ConnectFail);
  EXPECT_TRUE(log.Has("beginReceive error,", engine::LogType::Warning));
  EXPECT_TRUE(log.Has("connect failed"));
}

// Host names are looked up off the main thread: frames go on while a lookup hangs, and the
// connect gives up after five seconds of them.
TEST(RemoteConnection, NamesResolveOffTheMainThreadWithATimeOut) {
  // A reference to the process-wide lookup function: assigning to it swaps the resolver for every
  // connection, so the saved copy has to be put back at the end.
  auto& lookup = engine::NameResolver::LookupFunction();
  const auto saved = lookup;
  std::promise<void> release;
  // A shared_future can be copied, which std::function requires of its captures. Capturing it by
  // value also lets a lookup that is still blocked keep the shared state alive.
  std::shared_future<void> gate = release.get_future().share();
  lookup = [gate](const std::string& host, uint32_t* address, std::string* error) {
    if (host == "slow.test") gate.wait();
    if (host == "here.test") {
      *address = htonl(INADDR_LOOPBACK);
      return true;
    }
    *error = "cannot resolve " + host + ": Name or service not known";
    return false;
  };
  engine::TcpListener listener;
  const int port = listener.Listen("127.0.0.1", 0, nullptr);
  nettest::LogCapture log;
  RemoteConnection c;
  ASSERT_TRUE(c.Initialize(s2c::sproto, c2s::sproto, "package", [](SpRpcResult&) {}, false));
  // Waits for a lookup in real time while hardly any frame time passes: 400 turns sleep about 2 s
  // but add only 0.4 s of frames. The five-second limit, which counts frame time, therefore cannot
  // cause the failure seen after it.
  auto settle = [&] {
    for (int i = 0; i < 400 && c.curNetState() == NetState::ConnectStart; ++i) {
      c.Update(0.001f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };

  c.Connect("slow.test", port, false);
  for (int i = 0; i < 9; ++i) c.Update(0.5f);  // 4.5 s; the lookup is still blocked
  EXPECT_EQ(c.curNetState(), NetState::ConnectStart);
  // This brings the frame time to 5.5 s, past the five-second limit, though the lookup itself has
  // still not returned.
  c.Update(1.0f);
  EXPECT_EQ(c.curNetState(), NetState::ConnectFail);
  EXPECT_TRUE(log.Has("cannot resolve slow.test: timed out", engine::LogType::Error));
  // Lets the blocked lookup finish. Its late answer may arrive during the next connect and must
  // not be taken for that one's result, which is why the next check looks for the new host name in
  // the message.
  release.set_value();

  c.Connect("nowhere.test", port, false);
  settle();
  EXPECT_EQ(c.curNetState(), NetState::ConnectFail);
  EXPECT_TRUE(log.Has("cannot resolve nowhere.test: Name or service not known", engine::LogType::Error));

  c.Connect("here.test", port, false);
  settle();
  EXPECT_EQ(c.curNetState(), NetState::ConnectSuccess);
  c.Close();
  lookup = saved;
}

// A listener whose accept queue is full drops further connection attempts: they stay pending.
TEST(RemoteConnection, ConnectTimesOutAfterTenSecondsOfFrames) {
  engine::TcpListener full;
  int port = full.Listen("127.0.0.1", 0, nullptr, 0);
  std::vector<std::unique_ptr<engine::TcpSocket>> fillers;
  // Nobody accepts these eight connects, so they use up the queue. The vector keeps the sockets
  // open until the test ends; closing them early could make room again.
  for (int i = 0; i < 8; ++i) {
    auto s = std::make_unique<engine::TcpSocket>();
    s->BeginConnect("127.0.0.1", port, nullptr);
    fillers.push_back(std::move(s));
  }
  RemoteConnection probe;
  ASSERT_TRUE(probe.Initialize(s2c::sproto, c2s::sproto, "package", [](SpRpcResult&) {}, false));
  probe.Connect("127.0.0.1", port, false);
  // Find out whether the kernel really keeps this connect pending.
  nettest::LogCapture log;
  RemoteConnection c;
  Recorder rec;
  c.AddNetStateListener(&rec);
  ASSERT_TRUE(c.Initialize(s2c::sproto, c2s::sproto, "package", [](SpRpcResult&) {}, false));
  c.Connect("127.0.0.1", port, false);
  c.Update(0.5f);
  // How many connects a full queue still admits depends on the kernel, so the test is skipped
  // where the state it needs does not come about.
  if (c.curNetState() != NetState::ConnectStart) GTEST_SKIP() << "the connect did not stay pending here";
  // Together with the first Update this is 20 steps of 0.5 s. Since 0.5 is exact in binary, the
  // sum is exactly 10 and does not pass the limit through rounding.
  for (int i = 0; i < 19; ++i) c.Update(0.5f);  // 10.0 s: not yet more than 10
  if (c.curNetState() != NetState::ConnectStart) GTEST_SKIP() << "the listener accepted after all";
  c.Update(0.5f);  // 10.5 s
  EXPECT_EQ(c.curNetState(), NetState::ConnectFail);
  EXPECT_TRUE(log.Has("connect timeout", engine::LogType::Warning));
  while (c.PendingStates() > 0) c.Update(0.016f);
  // At least ConnectStart and ConnectFail have been announced, with the failure last.
  ASSERT_GE(rec.states.size(), 2u);
  EXPECT_EQ(rec.states.back(), NetState::ConnectFail);
}

// --- callbacks -------------------------------------------------------------------------------

struct Owner {
  // One entry per call, made of the method's letter and the protocol name, such as "A:sayhello",
  // so one comparison checks both which callbacks ran and in what order.
  std::vector<std::string> calls;
  void A(const std::string& p, const engine::SpObject*) { calls.push_back("A:" + p); }
  void B(const std::string& p, const engine::SpObject*) { calls.push_back("B:" + p); }
};

// Builds a received result without an argument, so callbacks get a null pointer. The protocol
// comes from a parsed schema, which each test keeps in a local variable while it uses the result.
SpRpcResult MakeResult(const engine::SpProtocol* p, SpRpcOp op) {
  SpRpcResult r;
  r.Protocol = p;
  r.Op = op;
  return r;
}

TEST(ProtocolProcessor, CallbacksByNameInOrderWithIdentity) {
  auto schema = engine::SpSchema::Parse(c2s::sproto);
  const engine::SpProtocol* hello = schema->GetProtocol("sayhello");
  // The callback maps are static and a new processor empties them, so the processor has to be
  // created before the first AddCallback. This also keeps tests from seeing each other's
  // callbacks.
  ProtocolProcessor processor;
  Owner o;
  auto a = ProtoCallback::Member(&o, &Owner::A, "A");
  auto b = ProtoCallback::Member(&o, &Owner::B, "B");
  ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", a);
  ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", b);
  // Adding a callback with the same identity again removes the earlier entry first: a, b, a leaves
  // b, a.
  ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", a);  // moved to the end, kept once
  EXPECT_EQ(ProtocolProcessor::CallbackCount(SpRpcOp::Response, "sayhello"), 2u);
  auto r = MakeResult(hello, SpRpcOp::Response);
  processor.onRecvData(r);
  processor.onRecvData(r);  // callbacks stay registered
  EXPECT_EQ(o.calls, (std::vector<std::string>{"B:sayhello", "A:sayhello", "B:sayhello", "A:sayhello"}));
  // Requests and responses are separate maps.
  o.calls.clear();
  auto req = MakeResult(hello, SpRpcOp::Request);
  processor.onRecvData(req);
  EXPECT_TRUE(o.calls.empty());
  ProtocolProcessor::RemoveCallback(SpRpcOp::Response, "sayhello", b);
  processor.onRecvData(r);
  EXPECT_EQ(o.calls, (std::vector<std::string>{"A:sayhello"}));
  // A new processor starts with empty maps.
  ProtocolProcessor fresh;
  EXPECT_EQ(ProtocolProcessor::CallbackCount(SpRpcOp::Response, "sayhello"), 0u);
}

// An exception stops the remaining callbacks for that one result and is logged instead of reaching
// the caller. The counting callback, registered second, is therefore not run until the throwing
// one has been removed.
TEST(ProtocolProcessor, FailingCallbackEndsOnlyItsResult) {
  auto schema = engine::SpSchema::Parse(c2s::sproto);
  const engine::SpProtocol* hello = schema->GetProtocol("sayhello");
  ProtocolProcessor processor;
  nettest::LogCapture log;
  int later = 0;
  ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello",
                                 ProtoCallback(nullptr, "throw", [](const std::string&, const engine::SpObject*) {
                                   throw std::runtime_error("callback failed");
                                 }));
  ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello",
                                 ProtoCallback(nullptr, "count", [&](const std::string&, const engine::SpObject* arg) {
                                   ++later;
                                   EXPECT_EQ(arg, nullptr);
                                 }));
  auto r = MakeResult(hello, SpRpcOp::Response);
  processor.onRecvData(r);
  EXPECT_EQ(later, 0);
  EXPECT_TRUE(log.Has("exception: callback failed", engine::LogType::Error));
  EXPECT_TRUE(log.Has("environment stackTrace: ", engine::LogType::Error));
  // A real trace: frames of this very test binary, not a fixed text.
  EXPECT_TRUE(log.Has("hs_net_unit_tests", engine::LogType::Error)) << log.All();
  // Removal compares the owner and the name, not the function, so an empty callback with the same
  // null owner and name is enough to find the entry.
  ProtocolProcessor::RemoveCallback(SpRpcOp::Response, "sayhello", ProtoCallback(nullptr, "throw", nullptr));
  processor.onRecvData(r);
  EXPECT_EQ(later, 1);
  auto odd = MakeResult(hello, SpRpcOp::Unknown);
  processor.onRecvData(odd);
  EXPECT_TRUE(log.Has("onRecvData error,result.Op:Unknown", engine::LogType::Error));
}

// One callback has no function and the other a false alive flag. Both are counted when added; the
// first matching result drops them without running either, since running the dead one would reach
// FAIL.
TEST(ProtocolProcessor, EmptyCallbacksAreDroppedAfterTheCall) {
  auto schema = engine::SpSchema::Parse(c2s::sproto);
  ProtocolProcessor processor;
  ProtocolProcessor::AddCallback(SpRpcOp::Request, "sayhello", ProtoCallback(nullptr, "none", nullptr));
  ProtoCallback dead(nullptr, "dead", [](const std::string&, const engine::SpObject*) { FAIL(); });
  dead.alive = std::make_shared<bool>(false);
  ProtocolProcessor::AddCallback(SpRpcOp::Request, "sayhello", dead);
  EXPECT_EQ(ProtocolProcessor::CallbackCount(SpRpcOp::Request, "sayhello"), 2u);
  auto r = MakeResult(schema->GetProtocol("sayhello"), SpRpcOp::Request);
  processor.onRecvData(r);
  EXPECT_EQ(ProtocolProcessor::CallbackCount(SpRpcOp::Request, "sayhello"), 0u);
}

// --- statistics and dump ----------------------------------------------------------------------

TEST(NetDataAnalysis, CountsOnlyWhileOpenAndReports) {
  // The statistics are one shared object, so totals last beyond a test. A protocol name used only
  // here keeps the sent figure exact, and the analysis is switched off again at the end.
  auto& stats = NetDataAnalysis::GetInstance();
  NetDataAnalysis::SetOpenNetAnalysis(false);
  stats.SendData("stat_proto", 100);
  EXPECT_EQ(stats.SendTotal("stat_proto"), 0);
  NetDataAnalysis::SetOpenNetAnalysis(true);
  stats.SendData("stat_proto", 2048);
  stats.SendData("stat_proto", 1024);
  EXPECT_EQ(stats.SendTotal("stat_proto"), 3072);
  auto schema = engine::SpSchema::Parse(c2s::sproto);
  SpRpcResult r = MakeResult(schema->GetProtocol("sayhello"), SpRpcOp::Response);
  stats.RecieveData(r, engine::SpStream(std::string(10, 'x')));
  EXPECT_EQ(stats.ReceiveTotal("sayhello"), 10);
  std::string report = stats.GetDeBugInfo();
  // 2048 + 1024 = 3072 bytes, which is 3072 / 1024 = 3.000 KB and 3072 / 1048576 = 0.002930 M
  // after rounding.
  EXPECT_NE(report.find("Proto:stat_proto,Size:3072Byte/3.000KB/0.002930M    "), std::string::npos) << report;
  EXPECT_NE(report.find("Proto:sayhello,Size:10Byte/0.010KB/0.000010M    \n"), std::string::npos) << report;
  // Replaces the built-in line formats with templates looked up by id. The differing first letters
  // S and R show that both templates are used, each at the start of a line.
  NetDataAnalysis::s_textSource = [](int id) { return id == 2 ? std::string("S{0}|{1:N3}|{2:N6}") : std::string("R{0}"); };
  report = stats.GetDeBugInfo();
  EXPECT_NE(report.find("\nS"), std::string::npos) << report;
  EXPECT_NE(report.find("\nR"), std::string::npos) << report;
  // The text source is static, so it is cleared to bring back the built-in format for later tests.
  NetDataAnalysis::s_textSource = nullptr;
  NetDataAnalysis::SetOpenNetAnalysis(false);
}

// Keys come out in the order they were added, and each nesting level adds one tab. The first Push
// makes the new "list" entry an array, whose items are therefore indented by two tabs.
TEST(SpDump, TreeTextOfAnArgument) {
  engine::SpObject o = engine::SpObject::NewTable();
  o["what"] = "hi";
  o["list"].Push(1);
  o["list"].Push(true);
  o["none"] = engine::SpObject();
  EXPECT_EQ(o.Dump(),
            "<table>\n\t<key : what>\n\thi\n\t<key : list>\n\t<array>\n\t\t1\n\t\tTrue\n\t<key : none>\n\t<null>\n");
  EXPECT_EQ(engine::SpDump(nullptr), "SpObject obj == null");
}

}  // namespace

namespace {

// Feeds `stream` in pieces of the given sizes; returns the payloads and whether all was well.
std::pair<std::vector<std::string>, bool> Split(const std::string& stream, const std::vector<size_t>& pieces,
                                                size_t* bad = nullptr) {
  // The buffer size the tests below count on: two length bytes and at most 8190 bytes of payload.
  engine::PacketSplitter s(8192);
  std::vector<std::string> out;
  size_t at = 0, k = 0;
  while (at < stream.size()) {
    // The piece sizes are used in turn and start over at the end; each is cut to what is left of
    // the stream and to the free space. With sizes 3 and 5000 the splitter gets 3 bytes, then up
    // to 5000, then 3 again. No size may be zero, or a list of such pieces would never advance.
    size_t n = std::min({pieces[k++ % pieces.size()], stream.size() - at, s.WriteSpace()});
    std::memcpy(s.WritePtr(), stream.data() + at, n);
    at += n;
    // One Commit can complete several packets or none. Each payload is copied into a string
    // because the pointer leads into the splitter's own buffer. A false return means that a length
    // did not fit, and the length is stored through the last argument.
    if (!s.Commit(n, [&](const uint8_t* p, size_t len) { out.emplace_back(reinterpret_cast<const char*>(p), len); },
                  bad))
      return {out, false};
  }
  return {out, true};
}

// Puts the two-byte length, high byte first, before the payload: "one" becomes 0, 3, o, n, e, and
// 8190 bytes get the header 0x1F 0xFE. Payloads above 65535 bytes do not fit this header.
std::string Frame(const std::string& payload) {
  return std::string(1, char(payload.size() >> 8)) + char(payload.size() & 0xff) + payload;
}

TEST(PacketSplitter, AssemblesSplitMergedAndLargestPackets) {
  // With its two length bytes this packet takes 8192 bytes and fills the buffer exactly.
  std::string big(8190, 'b');
  std::string stream = Frame("one") + Frame("") + Frame(big) + Frame("two");
  // The sizes cover single bytes, which split every header, pieces that carry the end of one
  // packet and the start of the next, and 9000, which exceeds the buffer and is cut to the free
  // space.
  for (std::vector<size_t> pieces : {std::vector<size_t>{1}, {2}, {3, 5000}, {8192}, {7, 1, 1, 9000}}) {
    auto [packets, ok] = Split(stream, pieces);
    EXPECT_TRUE(ok);
    ASSERT_EQ(packets.size(), 4u) << pieces[0];
    EXPECT_EQ(packets[0], "one");
    EXPECT_EQ(packets[1], "");
    EXPECT_EQ(packets[2], big);
    EXPECT_EQ(packets[3], "two");
  }
  // A lone first length byte waits for the rest.
  engine::PacketSplitter s;
  int count = 0;
  s.WritePtr()[0] = 0;
  EXPECT_TRUE(s.Commit(1, [&](const uint8_t*, size_t) { ++count; }));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(s.Held(), 1u);
  // WritePtr now points behind the held byte, so this is the low half of the length. The header
  // reads 0, 1 and the single payload byte follows.
  s.WritePtr()[0] = 1;
  s.WritePtr()[1] = 'x';
  EXPECT_TRUE(s.Commit(2, [&](const uint8_t* p, size_t n) { count += (n == 1 && *p == 'x'); }));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(s.Held(), 0u);
}

// 8191 is the smallest length that is too big, since 8191 + 2 = 8193 exceeds the buffer of 8192;
// 65535 is the largest the header can state. Only three payload bytes follow, so the refusal must
// come from the header alone.
TEST(PacketSplitter, LengthsBeyondTheBufferAreReported) {
  for (size_t announced : {8191u, 8192u, 65535u}) {
    std::string stream = Frame("ok") + std::string(1, char(announced >> 8)) + char(announced & 0xff) + "xyz";
    size_t bad = 0;
    // The whole stream is 4 + 2 + 3 = 9 bytes and goes in as one piece, so the good packet and the
    // bad length meet in the same Commit.
    auto [packets, ok] = Split(stream, {4096}, &bad);
    EXPECT_FALSE(ok);
    EXPECT_EQ(bad, announced);
    ASSERT_EQ(packets.size(), 1u);  // what came before is still delivered
    EXPECT_EQ(packets[0], "ok");
  }
}

}  // namespace
