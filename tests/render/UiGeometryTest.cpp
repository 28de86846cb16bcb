// The UI drawer's geometry without a window: fills cover the right share of their rectangle.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/UiRenderer.h"

using namespace engine;

namespace {
// Checks the vertices and indices that UiRenderer::BuildQuad makes from a DrawItem, with no window
// or drawing. Area adds up the triangles' sizes without regard to winding, so a mirrored fill
// counts like a plain one, and a gap or an overlap shows as a wrong total. The cases cover partial
// fills, the matrix and uv mapping, nine-slice borders and tiling.
float Area(const std::vector<UiRenderer::Vertex>& v, const std::vector<std::uint32_t>& idx) {
  float a = 0;
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    const auto &p = v[idx[i]], &q = v[idx[i + 1]], &r = v[idx[i + 2]];
    a += std::abs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
  }
  return a;
}
}  // namespace

TEST(UiGeometry, FilledAreasFollowTheFillAmount) {
  // In a square, these amounts give the same share of area as of sweep, because each radial edge
  // falls on an axis or a diagonal. An amount of 0.125 sweeps 45 degrees: a triangle of 50 * 50 /
  // 2 = 1250, an eighth of 10000.
  struct Row {
    FillMethod method;
    float amount;
    float share;
  } rows[] = {
      {FillMethod::Radial360, 0.25f, 0.25f}, {FillMethod::Radial360, 0.5f, 0.5f}, {FillMethod::Radial360, 0.125f, 0.125f},
      {FillMethod::Radial360, 1.0f, 1.0f},   {FillMethod::Radial90, 0.5f, 0.5f},  {FillMethod::Radial180, 0.5f, 0.5f},
      {FillMethod::Horizontal, 0.3f, 0.3f},  {FillMethod::Vertical, 0.7f, 0.7f},  {FillMethod::Radial360, 0, 0},
  };
  for (const Row& row : rows) {
    // Origin and direction move the filled part but must not change its size.
    for (int origin = 0; origin < 4; ++origin)
      for (bool cw : {true, false}) {
        DrawItem it;
        it.localRect = {-50, -50, 100, 100};
        it.imageType = ImageType::Filled;
        it.fillMethod = row.method;
        it.fillAmount = row.amount;
        it.fillOrigin = origin;
        it.fillClockwise = cw;
        std::vector<UiRenderer::Vertex> v;
        std::vector<std::uint32_t> idx;
        UiRenderer::BuildQuad(it, v, idx);
        // Area indexes v without a bounds check, so a bad index has to stop the test first.
        for (auto i : idx) ASSERT_LT(i, v.size());
        EXPECT_NEAR(Area(v, idx), 10000 * row.share, 1.0f)
            << "method " << int(row.method) << " amount " << row.amount << " origin " << origin << " cw " << cw;
      }
  }
}

TEST(UiGeometry, MatrixAndUvsMapTheRectangle) {
  DrawItem it;
  it.localRect = {0, 0, 10, 20};
  // The scale applies first, then the move: x from 0 to 10 becomes 0 to 20, then 100 to 120.
  it.matrix = glm::translate(glm::mat4(1), glm::vec3(100, 200, 0)) * glm::scale(glm::mat4(1), glm::vec3(2, 2, 1));
  // The lower corner's u and v, then the upper corner's; not a width and height.
  it.uv = {0.25f, 0.5f, 0.75f, 1};
  std::vector<UiRenderer::Vertex> v;
  std::vector<std::uint32_t> idx;
  UiRenderer::BuildQuad(it, v, idx);
  ASSERT_EQ(v.size(), 4u) << "a quad shares its corners";
  ASSERT_EQ(idx.size(), 6u);
  float minX = 1e9f, maxX = -1e9f, minU = 1e9f, maxV = -1e9f;
  for (auto& p : v) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minU = std::min(minU, p.u);
    maxV = std::max(maxV, p.v);
  }
  EXPECT_FLOAT_EQ(minX, 100);
  EXPECT_FLOAT_EQ(maxX, 120);
  EXPECT_FLOAT_EQ(minU, 0.25f);
  EXPECT_FLOAT_EQ(maxV, 1);
  // Without a clip the vertices carry an all-covering clip rectangle.
  EXPECT_LT(v[0].cx0, -1e8f);
}

TEST(UiGeometry, NineSliceMakesNinePatchesAndShrinksBordersThatDoNotFit) {
  DrawItem it;
  it.localRect = {0, 0, 10, 100};
  it.imageType = ImageType::Sliced;
  it.texture = std::make_shared<Texture>(32, 32);
  // Left and right borders need 16 units but the width is 10, so they shrink to 5 each and leave
  // no middle. The height of 100 holds its borders, which gives 2 columns by 3 rows.
  it.border = {8, 8, 8, 8};
  std::vector<UiRenderer::Vertex> v;
  std::vector<std::uint32_t> idx;
  UiRenderer::BuildQuad(it, v, idx);
  EXPECT_EQ(idx.size(), 6u * 6u) << "the middle column has no width: 6 patches remain";
  for (auto& p : v) EXPECT_LE(p.x, 10.0f + 1e-4f);
  EXPECT_NEAR(Area(v, idx), 1000, 1e-2f);
}

TEST(UiGeometry, TiledImagesRepeatAtTheSpritesSizeAndCutTheLastTiles) {
  DrawItem it;
  // 25 / 10 gives two and a half tiles across, and the height fits exactly one row.
  it.localRect = {0, 0, 25, 10};
  it.imageType = ImageType::Tiled;
  it.texture = std::make_shared<Texture>(10, 10);
  std::vector<UiRenderer::Vertex> v;
  std::vector<std::uint32_t> idx;
  UiRenderer::BuildQuad(it, v, idx);
  EXPECT_EQ(idx.size(), 3u * 6u) << "two whole tiles and a half one";
  EXPECT_NEAR(Area(v, idx), 250, 1e-3f);
  // Only the right edge at x = 25 counts, as the whole tiles reach u = 1 at their own ends. The
  // last tile starts at 20 and shows 5 of its 10 units, so u stops at 0.5.
  float maxU = 0;
  for (auto& p : v)
    if (p.x > 24) maxU = std::max(maxU, p.u);
  EXPECT_NEAR(maxU, 0.5f, 1e-5f) << "the cut tile shows half the sprite";
}
