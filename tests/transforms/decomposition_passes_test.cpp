#include "transforms/decomposition_passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Passes as text: R or C, then x0,y0 width x height.
std::string describe(const Decomposition_Plan& plan) {
  std::string s;
  for (const Decomposition_Pass& p : plan.passes) {
    s += (p.along_rows ? "R" : "C") + std::to_string(p.x0) + "," + std::to_string(p.y0) + " " +
         std::to_string(p.width) + "x" + std::to_string(p.height) + ";";
  }
  return s;
}

TEST(DecompositionPasses, StructuresAsPasses) {
  const Structure_Family codec = Structure_Family::codec, layouts = Structure_Family::integer_layouts;
  struct Case {
    int structure, width, height, levels, extra;
    Structure_Family family;
    const char* expected;
  } cases[] = {
      {0, 5, 3, 2, 0, codec, "R0,0 5x3;C0,0 5x3;R0,0 3x2;C0,0 3x2;"},
      {0, 5, 3, 2, 0, layouts, "R0,0 5x3;C0,0 5x3;R0,0 2x1;C0,0 2x1;"},
      // mallat wide, two levels: below the low block rows only, right of it columns only.
      {1, 8, 8, 2, 0, codec, "R0,0 8x8;C0,0 8x8;R0,0 4x4;C0,0 4x4;R0,4 4x4;C4,0 4x4;"},
      {2, 8, 8, 2, 0, codec, "R0,0 8x8;R0,0 4x8;C0,0 8x8;C0,0 8x4;"},
      {3, 8, 8, 2, 0, codec,
       "R0,0 8x8;C0,0 8x8;R0,0 4x4;C0,0 4x4;R0,4 4x4;C0,4 4x4;R4,0 4x4;C4,0 4x4;R4,4 4x4;C4,4 4x4;"},
      {4, 8, 8, 1, 1, codec, "R0,0 8x8;C0,0 8x8;R0,0 4x4;C0,0 4x4;"},
      {5, 8, 8, 1, 0, codec, "R0,0 8x8;C0,0 4x8;"},
      // uniform+standard: the codec's extra levels run over every row and column,
      // the layouts' stay inside the uniform low block.
      {6, 8, 8, 1, 1, codec, "R0,0 8x8;C0,0 8x8;R0,0 4x8;C0,0 8x4;"},
      {6, 8, 8, 1, 1, layouts, "R0,0 8x8;C0,0 8x8;R0,0 4x4;C0,0 4x4;"},
      {7, 8, 8, 1, 1, codec, "R0,0 8x8;C0,0 8x8;R0,0 4x4;C0,0 4x4;"},
  };
  for (const Case& c : cases) {
    const Decomposition_Plan plan = plan_decomposition(c.structure, c.width, c.height, c.levels, c.extra, c.family);
    EXPECT_TRUE(plan.known);
    EXPECT_EQ(describe(plan), c.expected) << "structure " << c.structure;
  }
  // 4, 6 and 7 announce their extra levels.
  EXPECT_EQ(plan_decomposition(4, 16, 16, 2, 1, codec).added_levels, 1);
  EXPECT_EQ(plan_decomposition(3, 16, 16, 2, 1, codec).added_levels, 0);
}

TEST(DecompositionPasses, FbiIsAFixedFiveLevelPattern) {
  const Decomposition_Plan plan = plan_decomposition(8, 64, 64, 3, 0, Structure_Family::integer_layouts);
  // Whole image, three tiles, three tiles, four tiles, one tile: 12 splits.
  EXPECT_EQ(plan.passes.size(), 24u);
  EXPECT_EQ(describe(plan).substr(0, 44), "R0,0 64x64;C0,0 64x64;R0,0 32x32;C0,0 32x32;");
  const Decomposition_Pass& last = plan.passes.back();
  EXPECT_EQ(last.width, 4);
  EXPECT_EQ(last.height, 4);
  EXPECT_FALSE(plan_decomposition(8, 64, 64, 3, 0, Structure_Family::codec).known);
}

TEST(DecompositionPasses, UnknownStructuresAndTinyBlocks) {
  for (int s : {9, 10, 255}) EXPECT_FALSE(plan_decomposition(s, 8, 8, 1, 0, Structure_Family::integer_layouts).known);
  // Sizes outside the contract end when a block halves to nothing and stay inside the image.
  const Decomposition_Plan deep = plan_decomposition(3, 12, 10, 12, 0, Structure_Family::codec);
  for (const Decomposition_Pass& p : deep.passes) {
    EXPECT_LE(p.x0 + p.width, 12);
    EXPECT_LE(p.y0 + p.height, 10);
    EXPECT_GT(p.width, 0);
  }
}

TEST(DecompositionPasses, InverseRunsThePassesBackwards) {
  Decomposition_Plan plan;
  plan.passes = {{true, 0, 0, 3, 1}, {false, 1, 0, 1, 2}};
  std::vector<float> image = {1, 2, 3, 4, 5, 6};
  std::vector<float> column(2);
  std::string order;
  auto op = [&](float* line, int n) {
    order += std::to_string(n);
    for (int i = 0; i < n; ++i) line[i] += 10.0f;
  };
  run_decomposition(plan, image.data(), 3, false, column.data(), op);
  EXPECT_EQ(order, "32");
  EXPECT_EQ(image, (std::vector<float>{11, 22, 13, 4, 15, 6}));
  order.clear();
  run_decomposition(plan, image.data(), 3, true, column.data(), op);
  EXPECT_EQ(order, "23");
}

TEST(DecompositionPasses, DyadicLevelMap) {
  std::vector<std::uint8_t> map(5 * 3, 0);
  fill_dyadic_level_map(map.data(), 5, 3, 1, true);
  EXPECT_EQ(map, (std::vector<std::uint8_t>{2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1}));
}

}  // namespace
