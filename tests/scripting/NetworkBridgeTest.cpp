// The network bridge's decision table and session table, driven directly.
#include "engine/sproto/SpSchema.h"
#include "game/net/NetScriptHooks.h"
#include "game/net/Schemas.h"
#include "tests/scripting/ScriptingFixture.h"

namespace {

// Calls the bridge's static functions directly, without a connection. Lua stubs record each call
// in Network.seen and return a preset answer, so a test can check both the decision and whether
// the script was asked at all.
class NetworkBridgeTest : public ScriptingFixture {
 protected:
  void SetUp() override {
    // The base setup has to come first: it resets the interpreter and the bridge tables, which
    // would wipe the stubs defined below.
    ScriptingFixture::SetUp();
    c2sSchema = engine::SpSchema::Parse(c2s::sproto);
    sayhello = c2sSchema->GetProtocol("sayhello");
    ASSERT_TRUE(sayhello);
    ASSERT_TRUE(LuaManager::instance()->lua->DoString(R"(
      Network = { seen = {} }
      -- An answer of nil means the function returns no value at all.
      function Network.Req(stream, len)
        Network.seen[#Network.seen + 1] = 'req:' .. len
        if Network.reqAnswer == nil then return end
        return Network.reqAnswer
      end
      function Network.Resp(stream, len, name)
        Network.seen[#Network.seen + 1] = 'resp:' .. len .. ':' .. tostring(name)
        if Network.respAnswer == nil then return end
        return Network.respAnswer
      end
    )"));
  }
  // Passing an empty LuaFunction takes the hook away again, which gives the "no function" rows of
  // the tables.
  void UseScripts(bool on) {
    NetworkManager::SetOnRequestDataFun(on ? LuaManager::instance()->GetLuaFunc("Network.Req") : engine::LuaFunction());
    NetworkManager::SetOnResponseDataFun(on ? LuaManager::instance()->GetLuaFunc("Network.Resp") : engine::LuaFunction());
  }
  // Both arguments are Lua source text, pasted into an assignment. "false" becomes a boolean, and
  // "nil" clears the answer left by the case before.
  void Answer(const char* req, const char* resp) {
    ASSERT_TRUE(LuaManager::instance()->lua->DoString(std::string("Network.reqAnswer = ") + req +
                                                      "; Network.respAnswer = " + resp));
  }
  std::string Seen() { return Eval("table.concat(Network.seen, ',')").AsString(); }
  // Kept as a member beside sayhello, which points to a protocol obtained from this schema.
  std::shared_ptr<engine::SpSchema> c2sSchema;
  const engine::SpProtocol* sayhello = nullptr;
  // Eight bytes long, which is where the 8 in the recorded "req:8" and "resp:8" entries comes
  // from.
  engine::SpStream stream{std::string(8, '\0')};
};

}  // namespace

TEST_F(NetworkBridgeTest, ServerRequestsFollowTheFlagTable) {
  // A result of true leaves the message to the game, and false means it has been consumed. A flag
  // above 0 lets the script decide; with no function or no answer, flag 1 gives true and flag 2
  // gives false.
  struct Case {
    int flag;  // 0: no entry
    bool script;
    const char* answer;
    bool want;
  } cases[] = {
      {0, true, "false", true},   // no flag: scripts are not asked
      {-1, true, "false", true},  // flag <= 0 likewise
      {1, false, "nil", true},    // flag 1, no function: the game
      {2, false, "nil", false},   // flag 2, no function: consumed
      {1, true, "false", false},  // the script's answer decides
      {2, true, "true", true},
      {2, true, "nil", false},    // no answer: the flag decides
      {1, true, "nil", true},
  };
  for (auto& c : cases) {
    // Each case needs an empty table. Registering tag 5 again would be logged as a repeat and
    // leave the previous case's flag in force.
    NetworkManager::m_s2cDic.clear();
    if (c.flag != 0) NetworkManager::AddLuaProcessS2C(5, c.flag);
    UseScripts(c.script);
    Answer(c.answer, "nil");
    EXPECT_EQ(NetworkManager::OnRequestData(stream, 5), c.want) << c.flag << " " << c.script << " " << c.answer;
  }
  // Just the last four rows have both a positive flag and a function, so four calls are recorded.
  // The rows without a positive flag never reach the script.
  EXPECT_EQ(Seen(), "req:8,req:8,req:8,req:8");
}

TEST_F(NetworkBridgeTest, ResponsesFollowTheFlagTableAndClearTheirSession) {
  // The flag is looked up by the protocol's tag, so rows without a protocol have no flag to fall
  // back on. There a script that gives no answer yields false, where flag 1 would have yielded
  // true.
  struct Case {
    int flag;
    bool script;
    bool withProtocol;
    const char* answer;
    bool want;
  } cases[] = {
      {0, true, true, "false", true},    // a protocol without a flag: the game only
      {1, false, true, "nil", true},
      {2, false, true, "nil", false},
      {1, true, true, "false", false},   // processed by the script: marks bProcess
      {2, true, true, "true", true},
      {2, true, true, "nil", false},
      {0, true, false, "true", true},    // no protocol: the script's answer...
      {0, true, false, "nil", false},    // ...or false when it gives none
      {0, false, false, "nil", true},    // no protocol, no script: the game
  };
  int session = 100;
  for (auto& c : cases) {
    NetworkManager::m_c2sDic.clear();
    if (c.flag != 0) NetworkManager::AddLuaProcessC2S(sayhello->tag, c.flag);
    UseScripts(c.script);
    Answer("nil", c.answer);
    // Each case gets its own session number, because OnSendData throws for a number that is still
    // in the table.
    ++session;
    NetworkManager::OnSendData(session, "sayhello");
    EXPECT_EQ(NetworkManager::OnResponseData(stream, c.withProtocol ? sayhello : nullptr, session), c.want)
        << c.flag << " " << c.script << " " << c.withProtocol << " " << c.answer;
    // The entry must go whichever way the decision falls, even in rows where no script is asked.
    // Otherwise the table would grow with each reply.
    EXPECT_FALSE(NetworkManager::GetProtoBySession(session)) << session;
  }
  // Three rows with a flag and a function, plus two without a protocol, make five calls. The name
  // comes from the session table, so it is known even when the protocol is null.
  EXPECT_EQ(Seen(), "resp:8:sayhello,resp:8:sayhello,resp:8:sayhello,resp:8:sayhello,resp:8:sayhello");
}

TEST_F(NetworkBridgeTest, MissingSessionNamesAreLoggedAndPassedAsNil) {
  NetworkManager::AddLuaProcessC2S(sayhello->tag, 1);
  UseScripts(true);
  Answer("nil", "true");
  LogCapture log;
  // Session 77 was never sent, so no name is stored for it. That is logged, yet the script is
  // still asked and its answer still counts.
  EXPECT_TRUE(NetworkManager::OnResponseData(stream, sayhello, 77));
  EXPECT_TRUE(log.Has("NetworkManager OnResponseData session not exist 77 tag = 1"));
  EXPECT_TRUE(NetworkManager::OnResponseData(stream, nullptr, 78));
  EXPECT_TRUE(log.Has("NetworkManager OnResponseData protocol is nil session not exist 78"));
  // The stub applies tostring to the name, so a nil name is recorded as the text "nil".
  EXPECT_EQ(Seen(), "resp:8:nil,resp:8:nil");
}

TEST_F(NetworkBridgeTest, TagRegistrationAndTheSessionTable) {
  LogCapture log;
  NetworkManager::AddLuaProcessS2C(3, 1);
  NetworkManager::AddLuaProcessS2C(3, 2);
  EXPECT_TRUE(log.Has("NetworkManager AddLuaProcess repeate tag 3"));
  // The first registration wins: the repeat with flag 2 is logged and changes nothing. To change a
  // flag, the tag has to be removed first, as the next lines do.
  EXPECT_EQ(NetworkManager::m_s2cDic[3], 1);
  NetworkManager::RemoveLuaProcessS2C(3);
  NetworkManager::AddLuaProcessS2C(3, 2);
  EXPECT_EQ(NetworkManager::m_s2cDic[3], 2);
  NetworkManager::AddLuaProcessC2S(4, 1);
  // Even a repeat with the same flag is reported. Both tables use the same message text, so a
  // different tag is used here to tell the two log entries apart.
  NetworkManager::AddLuaProcessC2S(4, 1);
  EXPECT_TRUE(log.Has("NetworkManager AddLuaProcess repeate tag 4"));

  NetworkManager::OnSendData(9, "sayhello");
  EXPECT_EQ(NetworkManager::GetProtoBySession(9).value_or(""), "sayhello");
  EXPECT_THROW(NetworkManager::OnSendData(9, "other"), std::runtime_error);
  // The failed insert must leave the stored name alone, so the reply to the first request can
  // still be matched.
  EXPECT_EQ(NetworkManager::GetProtoBySession(9).value_or(""), "sayhello");
  EXPECT_FALSE(NetworkManager::GetProtoBySession(10));
  // Scripts see the same table.
  EXPECT_EQ(Eval("NetworkManager.GetProtoBySession(9)").AsString(), "sayhello");
  EXPECT_TRUE(Eval("NetworkManager.GetProtoBySession(10) == nil").Truthy());
}

TEST_F(NetworkBridgeTest, StateChangesReachTheScriptsAndUnloadReleases) {
  // This extends the Network table from SetUp and reuses its stubs under the names the bridge
  // looks up.
  ASSERT_TRUE(LuaManager::instance()->lua->DoString(R"(
    function Network.OnInit() Network.inited = true end
    function Network.OnNetStateChanged(state, param) Network.state = state; Network.param = param end
    Network.OnRequestDataFun = Network.Req
    Network.OnResponseDataFun = Network.Resp
  )"));
  NetworkManager* net = NetworkManager::GetInstance();
  net->OnInit();
  EXPECT_TRUE(Eval("Network.inited").Truthy());
  // No setter was called in this test, so OnInit itself has to copy the functions from the Lua
  // table into the static hooks.
  EXPECT_TRUE(NetworkManager::OnRequestDataFun.IsValid());
  net->OnNetStateChanged(NetState::Error, engine::Value("broken pipe"));
  // Scripts receive the state as a plain number, and Error arrives as 7. Reordering the enum would
  // change what they see.
  EXPECT_EQ(Eval("Network.state").AsInt(), 7);
  EXPECT_EQ(Eval("Network.param").AsString(), "broken pipe");
  LogCapture log;
  net->Destroy();
  EXPECT_FALSE(NetworkManager::OnRequestDataFun.IsValid());
  EXPECT_FALSE(NetworkManager::OnResponseDataFun.IsValid());
  EXPECT_TRUE(log.Has("~NetworkManager was destroy"));
}

TEST_F(NetworkBridgeTest, ADuplicateSessionFromTheConnectionIsLoggedNotThrown) {
  NetworkManager::GetInstance();  // installs the connection hooks
  ASSERT_TRUE(NetScriptHooks::onSendData);
  NetScriptHooks::onSendData(31, "sayhello");
  LogCapture log;
  // OnSendData throws on a duplicate session, as the test above shows. The installed hook has to
  // turn that into a log entry, so the exception does not reach the connection code that calls it.
  EXPECT_NO_THROW(NetScriptHooks::onSendData(31, "sayhello"));
  EXPECT_TRUE(log.Has("Send error, protoName:sayhello, exp:An item with the same key has already been added. Key: 31"));
  EXPECT_EQ(NetworkManager::GetProtoBySession(31).value_or(""), "sayhello");
}
