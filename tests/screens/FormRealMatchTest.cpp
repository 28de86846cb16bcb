// The screens' autoplay around the real match scene: the match bot (put in by the screens' bot
// as scene 1 loads) plays the local character, the settlement reads the match's result.
#include "engine/core/Random.h"
#include "game/match/bot/MatchBot.h"
#include "game/screens/forms/ScreenBot.h"
#include "tests/screens/FormFixture.h"

namespace {

class FormRealMatchTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    // Scene 1 is registered as a callback, so each load of it reads Battle.json anew. A failed
    // ASSERT_TRUE in here leaves only this lambda: the test is marked failed but runs on.
    engine::SceneManager::RegisterScene(1, "Battle", [] {
      std::ifstream in(std::string(HS_SHARE_DIR) + "/builtin/Scenes/Battle.json");
      std::stringstream buf;
      buf << in.rdbuf();
      ASSERT_TRUE(engine::LoadSceneObjects(nlohmann::json::parse(buf.str()), "Battle.json"));
    });
  }
};

TEST_F(FormRealMatchTest, ThreeRealRandomMatchesRecordedAtTheBackend) {
  std::vector<std::string> lines;
  ScreenBotOptions o;
  o.mode = Mode::random;
  o.matches = 3;
  // A fixed seed, set before the bot is installed, starts the random draws from the same state on
  // each run.
  engine::Random::InitState(1);
  o.print = [&](const std::string& l) { lines.push_back(l); };
  engine::PlayerPrefs::SetInt("FirstGame", 1);
  engine::SceneManager::LoadSceneNow(0);
  ScreenBot::Install(o);
  auto start = std::chrono::steady_clock::now();
  // At most 27000 frames. A session that never asks to quit ends here and fails the quitRequested
  // check below instead of hanging.
  for (int i = 0; i < 30 * 900 && !engine::Application::quitRequested(); ++i) Frame();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string all;
  for (auto& l : lines) all += l + "\n";
  EXPECT_EQ(ScreenBot::exitCode(), 0) << all;
  EXPECT_TRUE(engine::Application::quitRequested()) << all;
  EXPECT_EQ(DbInt("SELECT COUNT(*) FROM records WHERE money = 3000"), 3) << all;
  int matchLines = 0;
  // rfind with position 0 can match only at the start of the line, so this counts lines with that
  // prefix.
  for (auto& l : lines) matchLines += l.rfind("match mode=random ", 0) == 0;
  EXPECT_EQ(matchLines, 3) << all;
  ASSERT_FALSE(lines.empty());
  long long balance = DbInt("SELECT balance FROM users");
  // The balance and level come from the database after the run, so the last printed line must
  // agree with what the backend stored.
  EXPECT_EQ(lines.back(), "session balance=" + std::to_string(balance) + " level=" +
                              std::to_string(DbInt("SELECT section FROM users")));
  std::printf("%s(%.1f s of real time)\n", all.c_str(), secs);
}

}  // namespace
