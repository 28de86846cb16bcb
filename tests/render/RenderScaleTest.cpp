// The render scale kept per quality: defaults, what is stored, and values that make no picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/PlayerPrefs.h"
#include "engine/render/RenderSystem.h"

using namespace engine;

namespace {
// Both stored scales are deleted before and after each test, so a test starts from the defaults
// and leaves nothing behind for later ones. High is selected last, and the tests count on it as
// the starting quality.
class RenderScale : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (RenderQuality q : {RenderQuality::Low, RenderQuality::High}) PlayerPrefs::DeleteKey(RenderSystem::RenderScaleKey(q));
    RenderSystem::Get().SetQuality(RenderQuality::High);
  }
};
}  // namespace

TEST_F(RenderScale, EachQualityHasItsOwnDefaultAndStoredScale) {
  auto& rs = RenderSystem::Get();
  EXPECT_FLOAT_EQ(rs.renderScale(), RenderSystem::DefaultRenderScale(RenderQuality::High));
  rs.SetQuality(RenderQuality::Low);
  EXPECT_FLOAT_EQ(rs.renderScale(), RenderSystem::DefaultRenderScale(RenderQuality::Low));
  EXPECT_LT(RenderSystem::DefaultRenderScale(RenderQuality::Low), RenderSystem::DefaultRenderScale(RenderQuality::High));
  // Stored under the current quality's key, here Low, so the switch back to High below must still
  // give High's default.
  rs.SetRenderScale(0.8f);
  EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("RenderScaleLow"), 0.8f);
  rs.SetQuality(RenderQuality::High);
  EXPECT_FLOAT_EQ(rs.renderScale(), RenderSystem::DefaultRenderScale(RenderQuality::High)) << "high keeps its own";
  rs.SetQuality(RenderQuality::Low);
  EXPECT_FLOAT_EQ(rs.renderScale(), 0.8f);
}

// Set through SetRenderScale or found in a hand-edited preferences file: always a usable scale.
TEST_F(RenderScale, ValuesOutsideTheRangeAreHeldToIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Positive values are clamped to 0.25..1, so 0.1 gives 0.25 and 3 gives 1. Zero, negatives and
  // NaN fall back to 1: -0.5 gives 1, not the lower bound.
  struct Case {
    float given, used;
  } cases[] = {{0.6f, 0.6f}, {1, 1}, {0.25f, 0.25f}, {0.1f, 0.25f}, {3, 1}, {0, 1}, {-0.5f, 1}, {nan, 1}, {inf, 1}};
  auto& rs = RenderSystem::Get();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "given " << c.given);
    rs.SetRenderScale(c.given);
    EXPECT_FLOAT_EQ(rs.renderScale(), c.used);
    // Writing the key directly goes round SetRenderScale, so the range must also hold on reading.
    PlayerPrefs::SetFloat(RenderSystem::RenderScaleKey(RenderQuality::High), c.given);
    EXPECT_FLOAT_EQ(rs.renderScale(), c.used) << "as stored";
  }
}
