// The screens against a backend that answers badly: short calendars and wheels, replies that are
// not JSON, "code" 0, a reply without the fields the form reads.  Every screen stays usable and
// leavable, and what was wrong is logged.
#include <map>
#include <mutex>

#include "game/screens/forms/GetForm.h"
#include "game/screens/forms/GiftForm.h"
#include "game/screens/forms/SettleForm.h"
#include "game/screens/forms/SignInForm.h"
#include "tests/screens/FormFixture.h"
#include "tests/web/LocalServer.h"

namespace {

// ShortListsShowWhatThereIsAndFailedRepliesChangeNothing compares the balance with this 500 after
// the refused gold, so the two numbers change together.
const char* kLogin = R"({"code":1,"data":{"id":"u1","nickname":"tester","section":1,"balance":500}})";
// The list is short on purpose: three entries light day1 to day3 and leave day4 as the first
// hidden slot. The test expects day1 (status 1) to be disabled and taps day2 (status 0).
const char* kCalendar = R"({"code":1,"data":[
  {"id":1,"day":1,"reward":{"item_id":"gold","item_name":"g","item_num":"100","item_icon":"gold"},"time":0,"status":1},
  {"id":2,"day":2,"reward":{"item_id":"gold","item_name":"g","item_num":"200","item_icon":"gold"},"time":0,"status":0},
  {"id":3,"day":3,"reward":{"item_id":"chest","item_name":"c","item_num":"1","item_icon":"chest"},"time":0,"status":3}]})";
// Four sectors fill item0 to item3, and the expected log line names that count, so adding a sector
// here breaks both checks.
const char* kWheel = R"({"code":1,"next_time":0,"data":[
  {"id":0,"region":"a","weight":"1","reward":{"item_id":"gold","item_name":"g","item_icon":"gold","item_num":"100"}},
  {"id":1,"region":"b","weight":"1","reward":{"item_id":"diamond","item_name":"d","item_icon":"diamond","item_num":"2"}},
  {"id":2,"region":"c","weight":"1","reward":{"item_id":"chest","item_name":"c","item_icon":"chest","item_num":"1"}},
  {"id":3,"region":"d","weight":"1","reward":{"item_id":"gold","item_name":"g","item_icon":"gold","item_num":"300"}}]})";

class FormBadReplyTest : public FormFixture {
 protected:
  // Order matters: Boot resets the game state, opens the preferences and points urlPrefix at a
  // dead port, so the fake's address and FirstGame can only be set after it. The replies are
  // filled before Start because that write takes no lock.
  void SetUp() override {
    Boot(false);
    replies = {{"/User/login", kLogin},
               {"/Sign/sign_data", kCalendar},
               {"/Turntable/turntable_list", kWheel},
               {"/User/online_rewards", "<html>502 Bad Gateway</html>"},
               {"/User/get_gold", R"({"code":0,"msg":"limit reached"})"},
               {"/Turntable/extract", R"({"code":1,"data":{"item_id":"gold"}})"},
               {"/Sign/sign", R"({"code":0,"msg":"already signed"})"},
               {"/User/record_record", "not json at all"},
               {"/User/user_data", R"({"code":1})"}};
    // One route answers every POST, on a server thread, hence the lock. Each body goes out as
    // application/json, even the HTML one, so only the text itself is bad. A path without an entry
    // gets code 1 with null data.
    fake.server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      ++hits[req.path];
      auto it = replies.find(req.path);
      res.set_content(it == replies.end() ? R"({"code":1,"data":null})" : it->second, "application/json");
    });
    fake.Start();
    Game::urlPrefix = "http://127.0.0.1:" + std::to_string(fake.port);
    engine::PlayerPrefs::SetInt("FirstGame", 1);
    engine::SceneManager::LoadSceneNow(0);
    // StartGame is not used here: it also waits for OnlineTime to leave -1, and the online-reward
    // reply in this table is HTML that carries no time.
    ASSERT_TRUE(FrameUntil([] { return Top() == nullptr && !Game::UserId.empty(); }));
    ASSERT_TRUE(FrameUntil([] { return GameData::Instance().signData && GameData::Instance().turntableData; }));
  }
  // A path never requested counts as 0, since the lookup inserts a zero entry.
  int Hits(const std::string& path) {
    std::lock_guard lock(mu);
    return hits[path];
  }
  LocalServer fake;
  std::mutex mu;
  std::map<std::string, std::string> replies;
  std::map<std::string, int> hits;
};

TEST_F(FormBadReplyTest, ShortListsShowWhatThereIsAndFailedRepliesChangeNothing) {
  // Listening starts after SetUp, so start-up lines may be missed; the online-reward step
  // therefore waits on the hit count, not on a log line.
  FormLog log;
  // The online-reward reply was not JSON: the reward stays unavailable.
  ASSERT_TRUE(FrameUntil([&] { return Hits("/User/online_rewards") == 1; }));
  // The hit is counted before the reply is even sent, so a few frames are needed for the client to
  // receive and handle it.
  Frame(3);
  EXPECT_FALSE(Get<engine::Button>("MainForm", "GameObject/btn_award")->IsInteractable());

  // Three calendar days for seven slots; a refused sign-in keeps the slot as it was.
  Tap("MainForm", "GameObject/btn_sign");
  ASSERT_NE(TopAs<SignInForm>(), nullptr);
  EXPECT_TRUE(Find("top", "bg/list/day3")->activeSelf());
  EXPECT_FALSE(Find("top", "bg/list/day4")->activeSelf());
  EXPECT_FALSE(Get<engine::Button>("top", "bg/list/day1")->IsInteractable());
  Tap("top", "bg/list/day2");
  ASSERT_TRUE(FrameUntil([&] { return log.Has("签到：{\"code\":0"); }));
  // Leaves time for a reward popup to appear, so that finding none means something.
  Frame(3);
  EXPECT_EQ(TopAs<GetForm>(), nullptr);
  EXPECT_EQ(TextOf("top", "bg/list/day2/Text"), "可打卡");
  Tap("top", "bg/btn_close");
  EXPECT_EQ(Top(), nullptr);

  // Free gold refused: no popup, the balance as it was.
  Tap("MainForm", "GameObject/btn_gold");
  ASSERT_TRUE(FrameUntil([&] { return log.Has("获取金币："); }));
  Frame(3);
  EXPECT_EQ(Top(), nullptr);
  EXPECT_EQ(Game::balance(), 500);

  // Four wheel sectors for ten slots; a draw without "win_id" gives the button back.
  Tap("MainForm", "GameObject/btn_choujiang");
  auto* gift = TopAs<GiftForm>();
  ASSERT_NE(gift, nullptr);
  EXPECT_TRUE(Find("top", "img_bg/list/item3")->activeSelf());
  EXPECT_FALSE(Find("top", "img_bg/list/item4")->activeSelf());
  EXPECT_TRUE(log.Has("GiftForm: the wheel has 4 sectors for 10 slots"));
  Tap("top", "img_bg/btn_choujiang");
  // This reply has code 1 and an item_id, so it is the missing field, not a refusal, that must end
  // the draw.
  ASSERT_TRUE(FrameUntil([&] { return log.Has("抽奖: the reply has no win_id"); }));
  EXPECT_FALSE(gift->isZhuan);
  EXPECT_TRUE(Get<engine::Button>("top", "img_bg/btn_choujiang")->IsInteractable());
  Tap("top", "img_bg/btn_return");
  EXPECT_EQ(Top(), nullptr);
}

TEST_F(FormBadReplyTest, ARecordReplyThatIsNotJsonStillLeavesTheSettlement) {
  FormLog log;
  // Set before the tap, because the scene 1 builder copies it into the Battle when the scene
  // loads.
  s_win = false;
  Tap("MainForm", "Image/btn_random");
  ASSERT_TRUE(FrameUntil([] { return engine::SceneManager::ActiveSceneIndex() == 1; }));
  UiStack::Instance->Push("SettleForm");
  Frame();
  Tap("top", "btn_return");
  ASSERT_TRUE(FrameUntil([] { return engine::SceneManager::ActiveSceneIndex() == 0; }));
  EXPECT_TRUE(log.Has("结算: the reply is not JSON"));
  EXPECT_EQ(Hits("/User/record_record"), 1);
}

}  // namespace
