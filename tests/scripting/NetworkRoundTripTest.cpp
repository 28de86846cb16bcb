// The sample scripts talk to hideseek-server --game over loopback through the network bridge.
#include <chrono>
#include <thread>

#include "engine/core/Time.h"
#include "game/net/ClientNet.h"
#include "game/net/ProtocolProcessor.h"
#include "game/scripting/LuaCall.h"
#include "tests/net/ServerProcess.h"
#include "tests/scripting/ScriptingFixture.h"

namespace {

// Uses a real server process over a socket, so replies arrive in real time and not after a fixed
// number of frames. The tests therefore wait with Pump, which has a time limit, and not with
// RunFrames.
class NetworkRoundTripTest : public ScriptingFixture {
 protected:
  void StartSamples(int port) {
    engine::ScriptLoader::AddSearchPath(HS_SCRIPTS_DIR);
    // Address and port must be set before the scripts start, because the samples connect on their
    // own. Clean has reset both to an empty address and port 0.
    AppConst::SocketAddress = "127.0.0.1";
    AppConst::SocketPort = port;
    bool done = false;
    ScriptBridgeStarter::StartScripts([&] { done = true; });
    ASSERT_GE(RunFrames([&] { return done; }), 0);
  }
  // Frames of 1/30 s with short real pauses (the socket works in the background).
  bool Pump(const std::function<bool()>& done, int ms = 5000) {
    // The limit is measured on a steady clock, so a change of the system time cannot shorten or
    // stretch it.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      engine::Engine::Frame(1.0f / 30);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last check catches a condition that became true as the time ran out.
    return done();
  }
  void TearDown() override {
    // The callbacks capture locals of a test body by reference, so they must not outlive the test.
    // A callback with the same owner and name but no function is enough to name the one to remove.
    // This also runs after tests that added neither.
    ProtocolProcessor::RemoveCallback(SpRpcOp::Request, "heartbeat", ProtoCallback(this, "OnBeat", nullptr));
    ProtocolProcessor::RemoveCallback(SpRpcOp::Response, "sayhello", ProtoCallback(this, "OnHello", nullptr));
    ScriptingFixture::TearDown();
  }
};

}  // namespace

TEST_F(NetworkRoundTripTest, SampleScriptsSayHelloAndLogTheReply) {
  // Port 0 lets the system pick a free port; server.Port() then gives the real one.
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "0"});
  ASSERT_GT(server.Port(), 0);
  LogCapture log;
  StartSamples(server.Port());
  // The scripts send the first hello by themselves once connected, so the test has only to wait
  // for the reply.
  ASSERT_TRUE(Pump([&] { return Eval("#Network.received").AsInt() >= 1; })) << log.All();
  EXPECT_EQ(Eval("Network.received[1].name").AsString(), "sayhello");
  EXPECT_EQ(Eval("Network.received[1].msg").AsString(), "hello lua 1");
  EXPECT_EQ(Eval("Network.received[1].error_code").AsInt(), 0);
  EXPECT_EQ(Eval("Network.states[1] .. ',' .. Network.states[2]").AsString(), "0,1");
  EXPECT_TRUE(log.Has("Network response sayhello")) << log.All();
  // The session table gained the request and lost it with the response.
  EXPECT_TRUE(NetworkManager::m_session2ProtoDic.empty());
  // Main.Send is callable from game code too (the sample socket client does this).
  ASSERT_TRUE(LuaCall::CallFunc("Main.Send"));
  // The message number has gone from 1 to 2, which shows that the second call reached the same
  // script state as the first.
  ASSERT_TRUE(Pump([&] { return Eval("#Network.received").AsInt() >= 2; }));
  EXPECT_EQ(Eval("Network.received[2].msg").AsString(), "hello lua 2");
}

TEST_F(NetworkRoundTripTest, ScriptAnsweringFalseMarksTheResponseProcessed) {
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "0"});
  ASSERT_GT(server.Port(), 0);
  StartSamples(server.Port());
  // The hello sent by the scripts has to be answered before the function is swapped. Its reply has
  // the same name, so it could otherwise be mistaken for the reply to the game's request.
  ASSERT_TRUE(Pump([&] { return Eval("#Network.received").AsInt() >= 1; }));
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(
      "NetworkManager.SetOnResponseDataFun(function(stream, len, name) Network.refused = name; return false end)"));
  int gameCallbacks = 0;
  engine::SpObject arg = engine::SpObject::NewTable();
  arg["what"] = "from the game";
  ClientNet::instance()->Send("sayhello", &arg,
                              ProtoCallback(this, "OnHello", [&](const std::string&, const engine::SpObject*) { ++gameCallbacks; }));
  ASSERT_TRUE(Pump([&] { return Eval("Network.refused").AsString() == "sayhello"; }));
  // These extra frames give a callback that was wrongly queued time to run before the count is
  // checked.
  for (int i = 0; i < 5; ++i) engine::Engine::Frame(1.0f / 30);
  EXPECT_EQ(gameCallbacks, 0);
  EXPECT_FALSE(ClientNet::instance()->checkIfHasCachePacks());  // the resend cache was still cleared
  EXPECT_TRUE(NetworkManager::m_session2ProtoDic.empty());
}

TEST_F(NetworkRoundTripTest, HeartbeatPushesWithFlagTwoReachOnlyTheScripts) {
  nettest::ServerProcess server({"--game", "--port", "0", "--heartbeat-ms", "30"});
  ASSERT_GT(server.Port(), 0);
  StartSamples(server.Port());  // ClientNet.Init (run by the scripts) starts with no callbacks
  int gameSaw = 0;
  // The callback has to be added after the scripts have started, since a callback added earlier
  // would be gone and the check for zero would prove nothing.
  ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat",
                                 ProtoCallback(this, "OnBeat", [&](const std::string&, const engine::SpObject*) { ++gameSaw; }));
  // Two pushes seen by the script show that heartbeats really arrive, which gives the zero below
  // its meaning.
  ASSERT_TRUE(Pump([&] { return Eval("Network.pushes").AsInt() >= 2; }));
  EXPECT_EQ(gameSaw, 0);
}
