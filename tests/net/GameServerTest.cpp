// The connection against the real hideseek-server --game on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Settings.h"
#include "game/net/ClientNet.h"
#include "game/net/NetClock.h"
#include "game/net/NetDataAnalysis.h"
#include "game/net/ProtoEncrypt.h"
#include "game/net/ProtocolProcessor.h"
#include "game/net/RemoteConnection.h"
#include "game/net/Schemas.h"
#include "game/net/Test.h"
#include "tests/net/DevKeys.h"
#include "tests/net/LogCapture.h"
#include "tests/net/NetTestSupport.h"
#include "tests/net/ServerProcess.h"

namespace {

using nettest::FakeNow;
using nettest::g_now;
using nettest::Recorder;

// The dispatch callback gets its result by reference, so the parts the tests look at later are
// kept here.
struct Message {
  SpRpcOp op;
  std::string proto;
  int32_t session;
  std::optional<engine::SpObject> arg;
  // Gives an empty string when there is no argument or no "msg" field, so a server request without
  // a body can be compared like a reply.
  std::string Msg() const {
    const engine::SpObject* m = arg ? arg->Find("msg") : nullptr;
    return m ? m->AsString() : "";
  }
};

// One connection, with everything it dispatches recorded.
struct Client {
  RemoteConnection c;
  Recorder rec;
  std::vector<Message> got;
  // The callback holds `this`, so a Client must stay where it was built and must not be copied or
  // moved. The recorder is added before anything connects and therefore sees the first state too.
  explicit Client(bool encryption = false) {
    c.AddNetStateListener(&rec);
    EXPECT_TRUE(c.Initialize(
        s2c::sproto, c2s::sproto, "package",
        [this](SpRpcResult& r) { got.push_back(Message{r.Op, r.Protocol->name, r.Session, r.Arg}); }, encryption));
  }
  // Runs frames of 0.06 s (each drains the queue) until `done` or about `ms` of real time.
  bool Pump(const std::function<bool()>& done, int ms = 3000) {
    // Real time sets the limit. A condition that is never true therefore just runs frames for
    // `ms`, which the tests use to show that nothing more happens.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      // Frame time runs far ahead of real time: each turn adds 0.06 s but sleeps only half a
      // millisecond, so 100 ms of waiting can pass for up to 200 frames, or 12 s, inside the
      // connection.
      c.Update(0.06f);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
  }
  // State changes are queued for the listeners and handed over by Update. Tests that read
  // rec.states call this first; the tiny step hardly moves the connection's own timers.
  void Settle() {
    while (c.PendingStates() > 0) c.Update(0.001f);
  }
  bool Connect(int port, bool reconnect = false) {
    c.Connect("127.0.0.1", port, reconnect);
    // Waits for the attempt to end either way, so a refused connection returns at once and does
    // not use up the whole time limit.
    bool ok = Pump([&] { return c.curNetState() != NetState::ConnectStart; }) &&
              c.curNetState() == NetState::ConnectSuccess;
    Settle();
    return ok;
  }
  void Hello(const std::string& what) {
    engine::SpObject arg = engine::SpObject::NewTable();
    arg["what"] = what;
    c.Send("sayhello", &arg);
  }
  // `n` counts everything dispatched since the Client was built, server requests included, and not
  // just what arrives during this call.
  bool WaitReplies(size_t n, int ms = 3000) {
    return Pump([&] { return got.size() >= n; }, ms);
  }
};

// One server process serves a whole suite. The derived fixtures inherit the set-up and tear-down
// and share the same pointer; that works because suites run one after another and each starts a
// server of its own.
class GameServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Port 0 lets the system pick a free port. With the heartbeat off, the server pushes nothing
    // unasked, and the tests can count messages exactly.
    s_server = new nettest::ServerProcess({"--game", "--port", "0", "--heartbeat-ms", "0"});
    ASSERT_GT(s_server->Port(), 0);
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  int Port() const { return s_server->Port(); }
  static inline nettest::ServerProcess* s_server = nullptr;
};

TEST_F(GameServerTest, SayHelloRoundTrip) {
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  EXPECT_TRUE(cl.c.isConnect());
  EXPECT_EQ(cl.rec.states, (std::vector<NetState>{NetState::ConnectStart, NetState::ConnectSuccess}));
  cl.Hello("world");
  // The request is in the resend cache as soon as Send returns, before any Update has run.
  EXPECT_EQ(cl.c.getCachPacksLen(), 1);
  ASSERT_TRUE(cl.WaitReplies(1));
  EXPECT_EQ(cl.got[0].op, SpRpcOp::Response);
  EXPECT_EQ(cl.got[0].proto, "sayhello");
  EXPECT_EQ(cl.got[0].session, 1);
  EXPECT_EQ(cl.got[0].arg->Find("error_code")->AsInteger(), 0);
  EXPECT_EQ(cl.got[0].Msg(), "hello world");
  EXPECT_EQ(cl.c.getCachPacksLen(), 0);  // answered: out of the resend cache
  EXPECT_GT(RemoteConnection::recvCount(), 0);
}

TEST_F(GameServerTest, SplitLoneAndMergedPacketsAreAssembled) {
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  cl.Hello("split:1");  // one byte per write
  ASSERT_TRUE(cl.WaitReplies(1));
  EXPECT_EQ(cl.got[0].Msg(), "hello split:1");
  cl.Hello("lone");  // a lone first length byte, then the rest
  ASSERT_TRUE(cl.WaitReplies(2));
  EXPECT_EQ(cl.got[1].Msg(), "hello lone");
  cl.Hello("merge:5");  // five server requests and the reply in one write
  // Two replies are there already; five requests and one more reply make eight. The requests take
  // places 2 to 6 and the reply comes last, at 7.
  ASSERT_TRUE(cl.WaitReplies(8));
  for (int i = 2; i < 7; ++i) {
    EXPECT_EQ(cl.got[size_t(i)].op, SpRpcOp::Request);
    EXPECT_EQ(cl.got[size_t(i)].proto, "heartbeat");
    EXPECT_FALSE(cl.got[size_t(i)].arg.has_value());
  }
  EXPECT_EQ(cl.got[7].Msg(), "hello merge:5");
  EXPECT_EQ(cl.c.getCachPacksLen(), 0);  // server requests never touch the cache
}

TEST_F(GameServerTest, LargestPacketIsReceivedAndLargerOnesEndTheConnection) {
  nettest::LogCapture log;
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  cl.Hello("big:8190");
  ASSERT_TRUE(cl.WaitReplies(1));
  // 8190 is the size of the whole packed payload, so the text inside is a little shorter.
  EXPECT_GT(cl.got[0].Msg().size(), 8000u);
  EXPECT_FALSE(log.Has("out of size"));
  // One byte over the largest size. Together with the reply above, this pins the limit from both
  // sides.
  cl.Hello("announce:8191");
  ASSERT_TRUE(cl.Pump([&] { return cl.c.curNetState() == NetState::Error; }));
  EXPECT_TRUE(log.Has("out of size!!!!!recv data size:8191", engine::LogType::Error));
  EXPECT_FALSE(cl.c.isConnect());
  // curNetState changes ahead of the listeners, so the queue has to be emptied before the recorded
  // states and their texts are read.
  cl.Settle();
  EXPECT_EQ(cl.rec.states.back(), NetState::Error);
  EXPECT_EQ(cl.rec.params.back(), "out of size!!!!!recv data size:8191");
}

TEST_F(GameServerTest, BadPacketsAreLoggedAndSkipped) {
  nettest::LogCapture log;
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  cl.Hello("garbage");  // a payload that does not unpack
  cl.Hello("unknown-session");
  cl.Hello("unknown-tag");  // a request with tag 77, then the reply
  cl.Hello("after");
  // Four requests went out, but only the last two get a usable reply. Their arrival also shows
  // that the bad packets before them did not upset the framing.
  ASSERT_TRUE(cl.WaitReplies(2));
  EXPECT_EQ(cl.got[0].Msg(), "hello unknown-tag");
  EXPECT_EQ(cl.got[1].Msg(), "hello after");
  EXPECT_TRUE(log.Has("SpRpcResult: ", engine::LogType::Error));
  EXPECT_TRUE(log.Has("hs_net_integration_tests", engine::LogType::Error)) << log.All();  // a real stack trace
  EXPECT_TRUE(log.Has("response for unknown session 999999", engine::LogType::Warning));
  EXPECT_TRUE(log.Has("request for unknown tag 77", engine::LogType::Warning));
  EXPECT_EQ(cl.c.curNetState(), NetState::ConnectSuccess);
  // The unanswered garbage and unknown-session requests stay cached for a resend.
  EXPECT_EQ(cl.c.getCachPacksLen(), 2);
}

TEST_F(GameServerTest, LengthPrefixWithoutBodyWaits) {
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  cl.Hello("prefix");
  // The condition never holds, so this runs frames for the full 150 ms and gives a wrong dispatch
  // or error time to appear.
  cl.Pump([] { return false; }, 150);
  EXPECT_TRUE(cl.got.empty());
  EXPECT_EQ(cl.c.curNetState(), NetState::ConnectSuccess);
}

TEST_F(GameServerTest, PeerResetIsAnError) {
  nettest::LogCapture log;
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  cl.Hello("reset");
  ASSERT_TRUE(cl.Pump([&] { return cl.c.curNetState() == NetState::Error; }));
  EXPECT_TRUE(log.Has("NetSocket.recvCallback, exp: ", engine::LogType::Error));
  cl.Settle();
  EXPECT_EQ(cl.rec.states.back(), NetState::Error);
  EXPECT_NE(cl.rec.params.back().find("reset"), std::string::npos) << cl.rec.params.back();
}

// Puts silence under the test's control: NetClock reads g_now, and the heartbeat ticks only when a
// test calls Tick. Both switches are static and outlive the test, so TearDown must put them back
// for the suites that follow.
class HeartbeatClock : public GameServerTest {
 protected:
  void SetUp() override {
    // Set before the test builds its client, so no timer thread adds ticks of its own to the
    // counted ones.
    Heartbeat::s_useTimerThread = false;
    g_now = 5'000 * NetClock::kTicksPerSecond;
    NetClock::SetSource(&FakeNow);
  }
  void TearDown() override {
    NetClock::SetSource(nullptr);
    Heartbeat::s_useTimerThread = true;
  }
};

TEST_F(HeartbeatClock, HangupIsNoticedByTheFortySecondRule) {
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  cl.Hello("hangup");
  ASSERT_TRUE(cl.WaitReplies(1));
  cl.Pump([] { return false; }, 100);  // the zero-byte receive arrives: nothing changes
  EXPECT_EQ(cl.c.curNetState(), NetState::ConnectSuccess);
  EXPECT_TRUE(cl.c.isConnect());
  // Seven ticks of 5 s make 35 s of silence, one tick short of the limit. Testing both sides shows
  // that the connection drops at 40 s and not earlier.
  for (int i = 0; i < 7; ++i) {
    g_now += 5 * NetClock::kTicksPerSecond;
    cl.c.heartbeat().Tick();
  }
  EXPECT_EQ(cl.c.curNetState(), NetState::ConnectSuccess);  // 35 s
  g_now += 5 * NetClock::kTicksPerSecond;
  cl.c.heartbeat().Tick();  // 40 s
  EXPECT_EQ(cl.c.curNetState(), NetState::Disconnect);
  cl.Settle();
  EXPECT_EQ(cl.rec.states.back(), NetState::Disconnect);
}

TEST_F(HeartbeatClock, IncomingDataResetsTheSilence) {
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  for (int i = 0; i < 7; ++i) {
    g_now += 5 * NetClock::kTicksPerSecond;
    cl.c.heartbeat().Tick();
  }
  // At this point 35 s have passed without data, so one more tick would end the connection.
  cl.Hello("fresh");  // a reply refreshes the last-receive time
  ASSERT_TRUE(cl.WaitReplies(1));
  // Counted from the start this is 40 s, which ended the connection in the test above. Counted
  // from the reply it is only 5 s.
  g_now += 5 * NetClock::kTicksPerSecond;
  cl.c.heartbeat().Tick();
  EXPECT_EQ(cl.c.curNetState(), NetState::ConnectSuccess);
}

TEST_F(GameServerTest, ReconnectResendsWithNewSessions) {
  nettest::LogCapture log;
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  cl.Hello("stopread");  // answered; then the server reads nothing more on this connection
  ASSERT_TRUE(cl.WaitReplies(1));
  cl.Hello("a");  // session 2, never answered
  cl.Hello("b");  // session 3
  cl.Pump([] { return false; }, 100);
  ASSERT_EQ(cl.c.getCachPacksLen(), 2);

  // Closing does not empty the cache, so both unanswered requests are still there for the new
  // connection.
  cl.c.Close();
  ASSERT_TRUE(cl.Connect(Port(), true));
  // sendCount is static and goes on counting across connections, so only the difference from here
  // on says anything.
  int32_t sent = RemoteConnection::sendCount();
  cl.Hello("c");  // reconnect mode: cached, not sent
  EXPECT_EQ(RemoteConnection::sendCount(), sent);
  // Two requests left from the first connection and the new one. Sessions 1 to 3 were used up
  // before, so "c" got 4.
  auto packs = cl.c.CachedPacks();
  ASSERT_EQ(packs.size(), 3u);
  EXPECT_EQ(packs[2].session, 4);

  // Drops the states recorded while connecting, so the first entry checked below belongs to the
  // resend.
  cl.rec.states.clear();
  // The cached requests get new session numbers before they go out, and their replies come back
  // under those: "a" was sent as 2 and is answered as 4.
  cl.c.Resend(true);
  packs = cl.c.CachedPacks();
  ASSERT_EQ(packs.size(), 3u);
  // The first takes the number last issued, the next ones count on from there.
  EXPECT_EQ(packs[0].session, 4);
  EXPECT_EQ(packs[1].session, 5);
  EXPECT_EQ(packs[2].session, 6);
  EXPECT_TRUE(log.Has("resend: sayhello, 4"));
  EXPECT_TRUE(log.Has("<key : what>"));
  // A request made while the re-sent ones are awaited goes out too (and is answered), so the
  // cache can empty.
  sent = RemoteConnection::sendCount();
  cl.Hello("meanwhile");
  EXPECT_GT(RemoteConnection::sendCount(), sent);
  // Success is reported once the awaited replies are in. "meanwhile" was sent after the three old
  // requests, so its reply is the last of the five.
  ASSERT_TRUE(cl.Pump([&] { return cl.rec.Saw(NetState::ResendSuccess); }));
  // One reply from the first connection, three to the re-sent requests and one to "meanwhile".
  ASSERT_EQ(cl.got.size(), 5u);
  EXPECT_EQ(cl.got[1].Msg(), "hello a");
  EXPECT_EQ(cl.got[1].session, 4);
  EXPECT_EQ(cl.got[3].Msg(), "hello c");
  EXPECT_EQ(cl.rec.states.front(), NetState::ResendStart);
  EXPECT_EQ(cl.got[4].Msg(), "hello meanwhile");
  EXPECT_EQ(cl.c.getCachPacksLen(), 0);
  // Session numbers may have gaps: the re-sent requests end at 6 and one more request followed,
  // yet the next number is 9.
  EXPECT_EQ(cl.c.GetNextSession(), 9);
  // Sending works normally again.
  cl.Hello("d");
  ASSERT_TRUE(cl.WaitReplies(6));
  EXPECT_EQ(cl.got[5].Msg(), "hello d");
}

TEST_F(GameServerTest, ResendFailsAfterFifteenSeconds) {
  nettest::LogCapture log;
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  cl.Hello("silent");
  cl.c.Resend(false);
  // Time for the resend is the sum of the frame steps, so no real waiting is needed. After 14
  // steps of one second it is still running; the fifteenth ends it.
  for (int i = 0; i < 14; ++i) cl.c.Update(1.0f);
  EXPECT_EQ(cl.c.curNetState(), NetState::ResendStart);
  cl.c.Update(1.0f);
  EXPECT_EQ(cl.c.curNetState(), NetState::ResendFail);
  EXPECT_FALSE(cl.c.isConnect());
  EXPECT_TRUE(log.Has("resend failed"));
  EXPECT_EQ(cl.c.getCachPacksLen(), 1);  // closing keeps the cache
}

TEST_F(GameServerTest, CloseIsSilentDisconnectIsAnnounced) {
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  cl.c.Close();
  // Gives a wrongly queued state 50 ms to reach the recorder. None does, so the last recorded
  // state is still the successful connect, although the connection itself already reads
  // Disconnect.
  cl.Pump([] { return false; }, 50);
  EXPECT_EQ(cl.rec.states.back(), NetState::ConnectSuccess);
  EXPECT_EQ(cl.c.curNetState(), NetState::Disconnect);
  // The same object can connect again after Close, which the second half of the test needs.
  ASSERT_TRUE(cl.Connect(Port()));
  cl.c.Disconnect();
  cl.Settle();
  EXPECT_EQ(cl.rec.states.back(), NetState::Disconnect);
  EXPECT_FALSE(cl.c.isConnect());
}

TEST_F(GameServerTest, EncodedSendUsesTheCallersSession) {
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  auto schema = engine::SpSchema::Parse(c2s::sproto);
  engine::SpRpc encoder(schema);
  encoder.Attach(schema);
  engine::SpObject arg = engine::SpObject::NewTable();
  arg["what"] = "bytes";
  std::string packed;
  // The session is written into the bytes here and must be passed to Send as the same number. The
  // cache entry is stored under it, and the reply can clear that entry only if the two agree.
  encoder.Request("sayhello", &arg, 77, packed);
  cl.c.Send("sayhello", reinterpret_cast<const uint8_t*>(packed.data()), int(packed.size()), 77, 1);
  ASSERT_TRUE(cl.WaitReplies(1));
  EXPECT_EQ(cl.got[0].session, 77);
  EXPECT_EQ(cl.got[0].Msg(), "hello bytes");
  EXPECT_EQ(cl.c.getCachPacksLen(), 0);
}

TEST_F(GameServerTest, SendStatisticCountsThePacketLength) {
  NetDataAnalysis::SetOpenNetAnalysis(true);
  auto& stats = NetDataAnalysis::GetInstance();
  // The statistics are one shared instance, so totals from other tests may still be in it;
  // comparing before and after leaves only this request.
  int32_t before = stats.SendTotal("sayhello");
  Client cl;
  ASSERT_TRUE(cl.Connect(Port()));
  int32_t sentBefore = RemoteConnection::sendCount();
  cl.Hello("count me");
  // Taken straight after Hello and before any reply, so the difference is the length of exactly
  // one packet.
  int32_t packet = RemoteConnection::sendCount() - sentBefore;
  EXPECT_EQ(stats.SendTotal("sayhello") - before, packet);
  EXPECT_LT(packet, 64);
  ASSERT_TRUE(cl.WaitReplies(1));
  EXPECT_GT(stats.ReceiveTotal("sayhello"), 0);
  // The switch is global and would otherwise stay on for the tests that follow.
  NetDataAnalysis::SetOpenNetAnalysis(false);
}

TEST_F(GameServerTest, EncryptedExchangeAfterTheHandshake) {
  auto keys = nettest::LoadDevKeys();
  // The keys go into the settings before the client is built; the other encrypted tests keep to
  // the same order.
  engine::Settings::Set(ProtoEncrypt::kWrappedKeySetting, keys.wrappedPublicKeyHex);
  engine::Settings::Set(ProtoEncrypt::kWrappingKeySetting, keys.wrappingKeyHex);
  nettest::LogCapture log;
  Client cl(true);
  // Asked for before connecting, as the handshake is part of Connect: the session key is expected
  // to exist as soon as Connect returns.
  cl.c.SetWireEncryption(true);
  ASSERT_TRUE(cl.Connect(Port()));
  ASSERT_NE(cl.c.encryptor(), nullptr);
  EXPECT_TRUE(cl.c.encryptor()->HasSessionKey());
  EXPECT_FALSE(log.Has("handshake could not be built"));
  cl.Hello("secret");
  // A reply cut into small pieces has to be put together completely before it can be decrypted.
  cl.Hello("split:3");
  ASSERT_TRUE(cl.WaitReplies(2));
  EXPECT_EQ(cl.got[0].Msg(), "hello secret");
  EXPECT_EQ(cl.got[1].Msg(), "hello split:3");
  EXPECT_FALSE(log.Has("SpRpcResult"));
  // The wrapping key must not turn up in the log, not even in the text of an error.
  EXPECT_FALSE(log.Has(keys.wrappingKeyHex));
  // Without the wire switch the flag only creates the encryptor: packets stay plain.
  Client plain(true);
  ASSERT_TRUE(plain.Connect(Port()));
  plain.Hello("plain");
  ASSERT_TRUE(plain.WaitReplies(1));
  EXPECT_EQ(plain.got[0].Msg(), "hello plain");
}

TEST(GameServerHeartbeat, ServerPushesReachRequestCallbacks) {
  // This needs a server that pushes by itself, so it starts its own and leaves alone the
  // fixture's, which has its heartbeat off.
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "30"});
  ASSERT_GT(server.Port(), 0);
  Client cl;
  ASSERT_TRUE(cl.Connect(server.Port()));
  ASSERT_TRUE(cl.Pump([&] { return cl.got.size() >= 2; }));
  EXPECT_EQ(cl.got[0].op, SpRpcOp::Request);
  EXPECT_EQ(cl.got[0].proto, "heartbeat");
  // Pushes and replies interleave safely on an encrypted connection too.
  auto keys = nettest::LoadDevKeys();
  engine::Settings::Set(ProtoEncrypt::kWrappedKeySetting, keys.wrappedPublicKeyHex);
  engine::Settings::Set(ProtoEncrypt::kWrappingKeySetting, keys.wrappingKeyHex);
  nettest::LogCapture log;
  Client secure(true);
  secure.c.SetWireEncryption(true);
  ASSERT_TRUE(secure.Connect(server.Port()));
  // Sent without running a frame in between, so the replies come back close together while the
  // server goes on pushing every 30 ms.
  for (int i = 0; i < 20; ++i) secure.Hello("x" + std::to_string(i));
  // Server requests land in `got` too, so replies are counted by kind. Waiting for 20 replies and
  // 22 messages in all guarantees that at least two pushes were decrypted as well.
  auto replies = [&] {
    return std::count_if(secure.got.begin(), secure.got.end(), [](const Message& m) { return m.op == SpRpcOp::Response; });
  };
  // Wait for the replies and for pushes that came through the encrypted channel as well.
  ASSERT_TRUE(secure.Pump([&] { return replies() >= 20 && secure.got.size() >= 22; }));
  EXPECT_FALSE(log.Has("SpRpcResult"));
}

// Pushes come due while an encrypted client is still connecting: none may reach it in plain
// text before its handshake (the client would fail to decrypt it).
TEST(GameServerHeartbeat, NoPlainPushBeforeTheHandshake) {
  // With a push due every 2 ms, several fall into the time a client takes to connect.
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "2"});
  ASSERT_GT(server.Port(), 0);
  auto keys = nettest::LoadDevKeys();
  engine::Settings::Set(ProtoEncrypt::kWrappedKeySetting, keys.wrappedPublicKeyHex);
  engine::Settings::Set(ProtoEncrypt::kWrappingKeySetting, keys.wrappingKeyHex);
  nettest::LogCapture log;
  // Whether a push meets the handshake is a matter of timing, so eight fresh connections get a
  // chance to hit it.
  for (int i = 0; i < 8; ++i) {
    Client secure(true);
    secure.c.SetWireEncryption(true);
    ASSERT_TRUE(secure.Connect(server.Port()));
    // The client has sent no request, so all three messages must be pushes, each decrypted
    // correctly after the handshake.
    ASSERT_TRUE(secure.Pump([&] { return secure.got.size() >= 3; })) << i;
    EXPECT_EQ(secure.c.curNetState(), NetState::ConnectSuccess);
  }
  EXPECT_FALSE(log.Has("DecryptAsSpStream")) << log.All();
}

// The timer thread pinging flat out while the main thread sends, drains and reconnects: the
// interesting part is what ThreadSanitizer says about it.
TEST_F(GameServerTest, TimerThreadAndMainThreadShareTheConnection) {
  // Declaring heartbeat as a client request lets the timer thread send pings by the same route as
  // the greetings, so both threads work on the socket, the cache and the session counter.
  const char c2sWithPing[] =
      ".package { type 0 : integer  session 1 : integer }\n"
      "sayhello 1 { request { what 0 : string } response { error_code 0 : integer  msg 1 : string } }\n"
      "heartbeat 2 {}\n";
  // One tick every millisecond makes the threads meet as often as possible. It is set before the
  // connection is made and put back once the rounds are over.
  Heartbeat::s_tickIntervalMs = 1;
  RemoteConnection c;
  Recorder rec;
  c.AddNetStateListener(&rec);
  int replies = 0;
  ASSERT_TRUE(c.Initialize(s2c::sproto, c2sWithPing, "package",
                           [&](SpRpcResult& r) { replies += r.Op == SpRpcOp::Response; }, false));
  for (int round = 0; round < 3; ++round) {
    c.Connect("127.0.0.1", Port(), false);
    for (int i = 0; i < 500 && c.curNetState() == NetState::ConnectStart; ++i) c.Update(0.016f);
    ASSERT_EQ(c.curNetState(), NetState::ConnectSuccess);
    // `replies` runs on over all rounds, so the targets are 50, 100 and 150.
    const int target = replies + 50;
    for (int i = 0; i < 50; ++i) {
      engine::SpObject arg = engine::SpObject::NewTable();
      arg["what"] = "load";
      c.Send("sayhello", &arg);
      // A frame after each request mixes receiving and dispatching into the sending, while the
      // timer thread is pinging.
      c.Update(0.06f);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (replies < target && std::chrono::steady_clock::now() < until) c.Update(0.06f);
    EXPECT_EQ(replies, target);
    // Closes while the timer thread may be in the middle of a ping; the next round then connects
    // the same object again.
    c.Close();
  }
  Heartbeat::s_tickIntervalMs = Heartbeat::kTickSeconds * 1000;
  // Pings are never answered by this server: they stay cached, the greetings do not.
  for (const auto& p : c.CachedPacks()) EXPECT_EQ(p.proto, "heartbeat");
}

// --- the facade and the sample component in the frame loop ----------------------------------

class FacadeTest : public GameServerTest {
 protected:
  // The engine and its objects are global, so they are reset on both sides: a test neither
  // inherits a ClientNet from the one before nor leaves one behind.
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }
  // The counterpart of Client::Pump for the whole engine: each turn runs one full frame, so
  // components update just as they do in the game.
  bool Frames(const std::function<bool()>& done, int ms = 3000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      engine::Engine::Frame(1.0f / 30);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

TEST_F(FacadeTest, SampleComponentGreetsTheServer) {
  nettest::LogCapture log;
  auto* go = engine::GameObject::Create("Sample");
  auto* sample = go->AddComponent<::Test>();
  // The port was picked when the server started, so the component has to be told it before the
  // first frame runs.
  sample->port = Port();
  ClientNet::instance()->Init();
  // The two sends register one callback (the same method of the same owner): two replies.
  ASSERT_TRUE(Frames([&] { return sample->replies >= 2; }));
  // Another 100 ms of frames would bring in any reply that was counted twice or came too late.
  Frames([] { return false; }, 100);
  EXPECT_EQ(sample->replies, 2);
  EXPECT_TRUE(log.Has("0: hello hello from the sample"));
  EXPECT_TRUE(ClientNet::instance()->isConnect());
  EXPECT_FALSE(ClientNet::instance()->checkIfHasCachePacks());
}

TEST_F(FacadeTest, OneInstanceAndCallbacksByProtocol) {
  nettest::LogCapture log;
  ClientNet* net = ClientNet::instance();
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(ClientNet::instance(), net);
  // A second component does not take over: it logs an error, and instance() goes on returning the
  // first.
  auto* other = engine::GameObject::Create("Second")->AddComponent<ClientNet>();
  EXPECT_TRUE(log.Has("clientNet ctor error.", engine::LogType::Error));
  EXPECT_EQ(ClientNet::instance(), net);
  (void)other;
  net->Init();
  Recorder rec;
  net->AddNetStateListener(&rec);
  // False does not mean failure here. The result comes later through the listener, once frames are
  // run.
  ASSERT_FALSE(net->Connect("127.0.0.1", Port(), false));
  ASSERT_TRUE(Frames([&] { return rec.Saw(NetState::ConnectSuccess); }));
  std::vector<std::string> seen;
  // A callback is identified by its owner and its name. These two share the owner but differ in
  // name, so both stay registered; with equal names they would count as one.
  auto first = ProtoCallback(&seen, "first", [&](const std::string& p, const engine::SpObject* a) {
    seen.push_back("1:" + p + ":" + a->Find("msg")->AsString());
  });
  auto second = ProtoCallback(&seen, "second", [&](const std::string&, const engine::SpObject* a) {
    seen.push_back("2:" + a->Find("msg")->AsString());
  });
  engine::SpObject arg = engine::SpObject::NewTable();
  arg["what"] = "x";
  // Both sends happen before the next frame, so both callbacks are in place when the first reply
  // is dispatched. Two replies to two callbacks each make the four calls waited for.
  net->Send("sayhello", &arg, first);
  net->Send("sayhello", &arg, second);
  ASSERT_TRUE(Frames([&] { return seen.size() >= 4; }));
  // Both callbacks see both responses, in registration order, and stay registered.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:sayhello:hello x", "2:hello x", "1:sayhello:hello x", "2:hello x"}));
  EXPECT_EQ(ProtocolProcessor::CallbackCount(SpRpcOp::Response, "sayhello"), 2u);
  // The two requests used sessions 1 and 2.
  EXPECT_EQ(net->GetNextSession(), 3);
  net->resendTarget("somewhere");
  EXPECT_EQ(net->resendTarget(), "somewhere");
  EXPECT_TRUE(net->enableCrypt());
}

TEST_F(FacadeTest, DestroyingTheComponentClosesTheConnection) {
  ClientNet* net = ClientNet::instance();
  net->Init();
  Recorder rec;
  net->AddNetStateListener(&rec);
  net->Connect("127.0.0.1", Port(), false);
  ASSERT_TRUE(Frames([&] { return rec.Saw(NetState::ConnectSuccess); }));
  // `net` must not be used after this. The frames that follow give the engine time to carry out
  // the destruction before the instance is asked for again.
  engine::Destroy(net->gameObject());
  Frames([] { return false; }, 50);
  // With the old component gone, instance() supplies a new one that starts from nothing: no
  // connection, an empty resend cache and session numbers from 1.
  ClientNet* fresh = ClientNet::instance();
  EXPECT_FALSE(fresh->isConnect());
  EXPECT_FALSE(fresh->checkIfHasCachePacks());
  EXPECT_EQ(fresh->GetNextSession(), 1);
}

}  // namespace
