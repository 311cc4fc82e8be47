/*
 * Checks the SPIHT tree helpers against fixed numbers: the depth and root region chosen for an
 * image size, the context index for member counts, how many symbols each model gets, the child
 * codes, and the precomputed node patterns. Coverage is checked by walking the trees of several
 * padded sizes and counting each visited coefficient. The pattern table is checked by rebuilding
 * every entry from spiht_member_counts and spiht_pattern_positions, so a change to those rules
 * must be made to the table as well.
 */
#include "coding/spiht_tree.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SpihtTree, DepthsAndRootRegion) {
  struct Case {
    int side, depth;
  };
  for (const Case& c : {Case{512, 7}, Case{256, 6}, Case{384, 6}, Case{640, 6}, Case{528, 3}})
    EXPECT_EQ(spiht_side_depth(c.side), c.depth) << c.side;
  const Spiht_Geometry g = spiht_geometry(512, 512);
  EXPECT_EQ(g.depth, 7);
  EXPECT_EQ(g.root_w, 4);
  EXPECT_EQ(g.root_h, 4);
  const Spiht_Geometry r = spiht_geometry(304, 104);
  EXPECT_EQ(r.depth, 2);
  EXPECT_EQ(r.root_w, 76);
  EXPECT_EQ(r.root_h, 26);
}

TEST(SpihtTree, ContextIndexesOfTheModelTable) {
  struct Case {
    int c0, c1, c2, ctx;
  };
  const Case cases[] = {{0, 0, 0, -1}, {0, 0, 1, 0},  {0, 0, 4, 3},  {0, 1, 0, 4},  {0, 1, 3, 7},
                        {0, 2, 0, 8},  {0, 3, 0, 11}, {0, 4, 0, 13}, {1, 0, 0, 14}, {1, 0, 3, 17},
                        {1, 1, 0, 18}, {1, 2, 0, 21}, {1, 3, 0, 23}, {2, 0, 0, 24}, {2, 1, 0, 27},
                        {2, 2, 0, 29}, {3, 0, 0, 30}, {3, 0, 1, 31}, {3, 1, 0, 32}, {4, 0, 0, 33}};
  // All-zero counts give -1, no context; the other entries cover the indexes 0 to 33.
  for (const Case& c : cases) EXPECT_EQ(spiht_context(c.c0, c.c1, c.c2), c.ctx) << c.c0 << c.c1 << c.c2;
  // A root group of the first pass: member 0 has its descendants done, the others are undone.
  int c0, c1, c2;
  // Pattern 0x02 yields counts (3, 0, 1), the table's context 31.
  spiht_member_counts(0x02, c0, c1, c2);
  EXPECT_EQ(spiht_context(c0, c1, c2), 31);
  Spiht_Models models;
  models.set();
  EXPECT_EQ(models.a[31].symbols, 16);
  EXPECT_EQ(models.a[33].symbols, 16);
  EXPECT_EQ(models.b[4].symbols, 2);
  EXPECT_EQ(models.a[4].symbols, 0);  // never used
}

// Every coefficient of the padded image belongs to exactly one group of the trees.
TEST(SpihtTree, TreesCoverTheImageOnce) {
  for (auto [pw, ph] : {std::pair{512, 512}, std::pair{304, 104}, std::pair{256, 128}}) {
    const Spiht_Geometry g = spiht_geometry(pw, ph);
    std::vector<int> seen(static_cast<std::size_t>(pw) * ph, 0);
    std::vector<int> maxima(static_cast<std::size_t>(pw) * ph, -1);
    spiht_descendant_maxima<int>(
        g,
        [&](int x, int y, int) {
          // Indexed column-major (x * ph + y); the callback returns 0 and the maxima slots are
          // only written, since only the visit counts are checked.
          ++seen[static_cast<std::size_t>(x) * ph + y];
          return 0;
        },
        [&](int x, int y) -> int& { return maxima[static_cast<std::size_t>(x) * ph + y]; });
    for (int v : seen) ASSERT_EQ(v, 1) << pw << "x" << ph;
  }
}

TEST(SpihtTree, ChildCodes) {
  const int d = 7, root = 2 * d + 2;
  // With depth 7 the root state is 16; its children get codes 14 and 13.
  EXPECT_EQ(spiht_code(spiht_child_state(root, 1, true)), 2 * d);
  EXPECT_EQ(spiht_code(spiht_child_state(root, 3, true)), 2 * d - 1);
  // 2 * 256 + 0xAA = 682 whichever child is asked for.
  EXPECT_EQ(spiht_child_state(4, 2, false), 2 * 256 + 0xAA);  // a leaf group: descendants done
  EXPECT_EQ(spiht_child_state(4, 3, false), 2 * 256 + 0xAA);
}

}  // namespace

namespace {

// The precomputed pattern facts agree with the counts and positions they come from.
TEST(SpihtTree, PatternTableMatchesTheRules) {
  for (int skip = 1; skip <= 2; ++skip)
    for (int low = 0; low < 256; ++low) {
      const Spiht_Node_Pattern& t = spiht_patterns[skip - 1][low];
      int c0, c1, c2, position[4];
      spiht_member_counts(low, c0, c1, c2);
      // A negative position marks a member that is absent, and it is skipped in both maps.
      spiht_pattern_positions(low, skip, c0, position);
      ASSERT_EQ(t.ctx, spiht_context(c0, c1, c2)) << low;
      ASSERT_EQ(t.c0, c0) << low;
      for (int set = 0; set < 16; ++set) {
        int pattern = 0, members = 0;
        for (int i = 0; i < 4; ++i) {
          if (position[i] < 0) continue;
          // pattern_of moves member bit i to bit position[i]; members_of maps the other way, so
          // with position[0] = 2 a set with bit 0 gives pattern bit 2.
          if (set & (1 << i)) pattern |= 1 << position[i];
          if (set & (1 << position[i])) members |= 1 << i;
        }
        ASSERT_EQ(t.pattern_of[set], pattern) << skip << " " << low << " " << set;
        ASSERT_EQ(t.members_of[set], members) << skip << " " << low << " " << set;
      }
    }
}

}  // namespace
