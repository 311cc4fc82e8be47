/*
 * Checks the seed searches and front growths on small single-slice phantoms. mark_dark_candidates
 * runs over a table of pixel rows, masks and offsets, with the global Processing_Options changed
 * for each case and reset at the end. The fast searches of Seed_Search and the growths of
 * Region_Front each run next to a reference that rescans slice 0 from its first voxel after every
 * step. The reference works on a twin volume built from the same random seed, and both volumes
 * must end with equal states, labels and region statistics. Two further tests pin the candidate
 * count find_seed_by_size needs and the reach Front_Probe needs.
 */
#include "volume/seed_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "pipeline/processing_options.h"
#include "tests/volume/volume_phantoms.h"

namespace {

// Each case is one row of pixels (height 1); out holds 5 for a marked pixel and 0 for any other.
TEST(VolumeSeedSearch, MarksDarkCandidates) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> pixels;
    std::vector<std::uint8_t> mask;
    int offset, shift;
    float flexible;
    std::vector<std::int32_t> out;
  };
  const Case cases[] = {
      // mean 97; denominator 97 - 90 - 3 = 4 > 0: pixels below offset + shift are dark.
      {"below the offset", {100, 80, 120, 86, 100}, {1, 1, 1, 1, 1}, 90, 0, 3.0f, {0, 5, 0, 5, 0}},
      {"shift moves the cut", {100, 80, 120, 94, 106}, {1, 1, 1, 1, 1}, 95, 10, 3.0f, {5, 5, 0, 5, 0}},
      {"outside the mask", {100, 80, 120, 94, 100}, {1, 0, 1, 1, 2}, 95, 0, 3.0f, {0, 0, 0, 5, 0}},
      {"empty mask marks nothing", {1, 2, 3}, {0, 0, 0}, 95, 0, 3.0f, {0, 0, 0}},
      // mean 100: 100 - 97 - 3 = 0, the quotient is undefined: nothing marked.
      {"zero denominator", {100, 80, 120}, {1, 1, 1}, 97, 0, 3.0f, {0, 0, 0}},
      // A negative denominator turns the test round: pixels above the offset are marked.
      {"negative denominator", {100, 80, 120}, {1, 1, 1}, 99, 0, 3.0f, {5, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // stroke_flexible is global state read by the marking; it is restored after the loop so later
    // tests start from the defaults.
    Processing_Options.stroke_flexible = c.flexible;
    // Filled with -9 so that an entry the marking never writes fails the comparison: every entry
    // must come back as 0 or 5.
    std::vector<std::int32_t> out(c.pixels.size(), -9);
    mark_dark_candidates(static_cast<int>(c.pixels.size()), 1, c.pixels.data(), c.mask.data(), out.data(), c.offset,
                         static_cast<std::int16_t>(c.shift));
    EXPECT_EQ(out, c.out);
  }
  reset_processing_options();
}

// A slice of candidates (state 5) from a random field with blobs, values from a smooth ramp.
void build_candidates(Volume_3D& v, unsigned seed, int w = 40, int h = 36) {
  // The same seed gives the twin volumes of a comparison identical values and candidates, since
  // the draws are made in the same order for both.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(0, 9);
  // Values rise by one for every six steps along x + y, plus 0 to 2 of noise: at (12, 10) they lie
  // in 23 .. 25.
  volume_phantoms::fill(v, w, h, 1, [&](int x, int y, int) { return 20 + (x + y) / 6 + noise(random) % 3; });
  Byte_Volume& s = v.ensure_states();
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const bool blob = (x - 12) * (x - 12) + (y - 10) * (y - 10) < 30 || (x - 28) * (x - 28) + (y - 24) * (y - 24) < 50;
      // Two discs of candidates, centred at (12, 10) and (28, 24), plus about one voxel in five of
      // scattered noise (draws 0 and 1 of 0 .. 9).
      s(x, y, 0) = (blob || noise(random) < 2) ? state_candidate : 0;
    }
}

// The searches' common loop as written: after every failed step, scan slice 0 from (0, 0)
// for the first state-4 voxel, never examining the last voxel.
int rescanning_search(Volume_3D& v, int w, int h, Volume_Position& seed,
                      const std::function<int(Volume_Position)>& step) {
  // A step returns -1 while it wants to go on from another reached voxel; any other answer ends
  // the search.
  int answer = step(seed);
  while (answer == -1) {
    bool found = false;
    // The scan runs down each column (y inner) before moving to the next x, so the first reached
    // voxel in that order becomes the new seed.
    for (int x = 0; x < w && !found; ++x)
      for (int y = 0; y < h && !found; ++y) {
        if (x == w - 1 && y == h - 1) break;
        if (v.states(x, y, 0) == state_reached) {
          seed = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0};
          found = true;
        }
      }
    // With no reached voxel left, the -1 of the last step is the answer.
    if (!found) break;
    answer = step(seed);
  }
  return answer;
}

// Compares the parts of a volume the searches change; the labels are compared only when the first
// volume holds them.
void expect_same(const Volume_3D& a, const Volume_3D& b) {
  ASSERT_TRUE(std::equal(a.states.data(), a.states.data() + a.states.size(), b.states.data()));
  if (!a.labels.empty()) {
    ASSERT_TRUE(std::equal(a.labels.data(), a.labels.data() + a.labels.size(), b.labels.data()));
  }
  EXPECT_EQ(a.seed_count, b.seed_count);
  EXPECT_EQ(a.region_count, b.region_count);
  EXPECT_EQ(a.region_sum, b.region_sum);
  EXPECT_EQ(a.region_mean, b.region_mean);
  EXPECT_EQ(a.region_stddev, b.region_stddev);
}

// Each candidate's search runs on a volume already changed by the searches before it, so a
// difference in marks or statistics at any step carries into all later ones and shows at once in
// expect_same.
TEST(VolumeSeedSearch, SearchesMatchTheRescanningLoop) {
  enum Kind { by_size, by_stats, homogeneous };
  for (Kind kind : {by_size, by_stats, homogeneous})
    for (unsigned field = 1; field <= 4; ++field) {
      SCOPED_TRACE(testing::Message() << "search " << kind << " field " << field);
      Volume_3D fast, slow;
      build_candidates(fast, field);
      build_candidates(slow, field);
      Seed_Search search, reference;
      // Every candidate in scan order starts a search, as the dark-region growths do.
      for (int x = 0; x < fast.width; ++x)
        for (int y = 0; y < fast.height; ++y) {
          if (fast.states(x, y, 0) != state_candidate) continue;
          // The fast search takes the position by reference and moves it to the seed it accepts;
          // on success that must equal the reference's last seed s.
          std::int16_t fx = static_cast<std::int16_t>(x), fy = static_cast<std::int16_t>(y), fz = 0;
          Volume_Position s{fx, fy, 0};
          int a = 0, b = 0;
          switch (kind) {
            case by_size:
              a = search.find_seed_by_size(fast, fast.width, fast.height, fx, fy, fz);
              b = rescanning_search(slow, slow.width, slow.height, s,
                                    [&](Volume_Position p) { return reference.mark_neighbours(slow, p, 5); });
              // The reference does by hand what find_seed_by_size does itself: the seed count is
              // cleared after every search, and a successful seed is marked accepted.
              slow.seed_count = 0;
              if (b == 0) slow.states(s.x, s.y, s.z) = state_accepted;
              break;
            case by_stats:
              a = search.find_seed_by_stats(fast, fast.width, fast.height, fx, fy, fz);
              b = rescanning_search(slow, slow.width, slow.height, s,
                                    [&](Volume_Position p) { return reference.grow_neighbours(slow, p, 5); });
              // A failed statistics search leaves no partial region statistics behind, so the
              // reference clears them the same way.
              if (b != 0) {
                slow.region_stddev = slow.region_sum_squares = slow.region_mean = 0.0;
                slow.seed_count = slow.region_sum = slow.first_count = slow.region_count = 0;
              }
              break;
            case homogeneous:
              a = search.find_seed_homogeneous(fast, fast.width, fast.height, fx, fy, fz);
              b = rescanning_search(slow, slow.width, slow.height, s,
                                    [&](Volume_Position p) { return reference.grow_homogeneous(slow, p, 5); });
              // The homogeneous search also keeps trial statistics, and those are cleared on
              // failure too.
              if (b != 0) {
                slow.region_stddev = slow.region_sum_squares = slow.region_mean = 0.0;
                slow.seed_count = slow.region_sum = slow.first_count = slow.region_count = 0;
                slow.trial_sum = 0;
                slow.trial_mean = slow.trial_sum_squares = 0.0;
              }
              break;
          }
          ASSERT_EQ(a, b) << x << "," << y;
          if (a == 0) {
            EXPECT_EQ(fx, s.x);
            EXPECT_EQ(fy, s.y);
          }
          expect_same(fast, slow);
        }
    }
}

TEST(VolumeSeedSearch, SizeSearchNeedsMoreThanFiftyCandidates) {
  struct Case {
    int radius_squared;
    int answer;
  };
  // A disc of radius squared 12 around (9, 9) holds 37 candidates and fails; one of radius squared
  // 30 holds 97 and succeeds.
  for (const Case& c : {Case{12, -1}, Case{30, 0}}) {  // 37 and 97 candidates
    SCOPED_TRACE(c.radius_squared);
    Volume_3D v;
    volume_phantoms::fill(v, 20, 20, 1, [](int, int, int) { return 5; });
    Byte_Volume& s = v.ensure_states();
    for (int x = 0; x < 20; ++x)
      for (int y = 0; y < 20; ++y) s(x, y, 0) = (x - 9) * (x - 9) + (y - 9) * (y - 9) <= c.radius_squared ? 5 : 0;
    std::int16_t x = 9, y = 9, z = 0;
    Seed_Search search;
    EXPECT_EQ(search.find_seed_by_size(v, 20, 20, x, y, z), c.answer);
    // The seed count is back to zero in both outcomes.
    EXPECT_EQ(v.seed_count, 0);
    if (c.answer == 0) {
      EXPECT_EQ(v.states(x, y, z), state_accepted);
    }
  }
}

TEST(VolumeSeedSearch, ProbeNeedsFiveReachableVoxels) {
  for (int free_voxels : {4, 10}) {
    SCOPED_TRACE(free_voxels);
    Volume_3D v;
    volume_phantoms::fill(v, 12, 3, 1, [](int, int, int) { return 0; });
    Byte_Volume& s = v.ensure_states();
    // A run of free voxels to the right of the start (0, 1); the rest of the 12 x 3 slice stays in
    // state 0.
    for (int x = 1; x <= free_voxels; ++x) s(x, 1, 0) = state_probe_free;
    std::int16_t x = 0, y = 1, z = 0;
    Front_Probe probe;
    const int answer = probe.probe(v, x, y, z);
    // Four free voxels are too few: the probe fails and leaves the start where it was. With ten,
    // the start moves to (5, 1), which is marked reached.
    if (free_voxels == 4) {
      EXPECT_EQ(answer, -1);
      EXPECT_EQ(x, 0);
    } else {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(x, 5);  // the voxel pushed into slot 5
      EXPECT_EQ(v.states(5, 1, 0), state_probe_reached);
    }
  }
}

// The front growths' common loop as written: rescan slice 0 after every expansion.
void rescanning_front(Volume_3D& v, const std::function<void(int, int)>& step) {
  // Each pass restarts at (0, 0) after one step, and the loop ends only when a whole pass finds no
  // front voxel, so it relies on each step taking its voxel out of the front state.
  for (bool again = true; again;) {
    again = false;
    for (int x = 0; x < v.width && !again; ++x)
      for (int y = 0; y < v.height && !again; ++y) {
        if (x == v.width - 1 && y == v.height - 1) break;
        if (v.states(x, y, 0) == state_front) {
          step(x, y);
          again = true;
        }
      }
  }
}

TEST(VolumeSeedSearch, FrontGrowthsMatchTheRescanningLoop) {
  for (bool adaptive : {false, true})
    for (unsigned field = 1; field <= 3; ++field) {
      SCOPED_TRACE(testing::Message() << (adaptive ? "adaptive " : "fixed ") << field);
      Volume_3D fast, slow;
      build_candidates(fast, field);
      build_candidates(slow, field);
      for (Volume_3D* v : {&fast, &slow}) {
        v->ensure_labels();
        // A blocked label at (20, 5) in both twins; the growth has to pass around it and leave it
        // as it was.
        v->labels(20, 5, 0) = label_blocked;
      }
      Region_Front front, reference;
      if (adaptive) {
        // Seed statistics from a search, as the adaptive growth continues them.
        Seed_Search search;
        std::int16_t x = 12, y = 10, z = 0;
        ASSERT_EQ(search.find_seed_by_stats(fast, fast.width, fast.height, x, y, z), 0);
        std::int16_t sx = 12, sy = 10, sz = 0;
        ASSERT_EQ(search.find_seed_by_stats(slow, slow.width, slow.height, sx, sy, sz), 0);
        // The seed's own step starts the front. grow_adaptive then expands it to the end, while
        // the reference rescans slice 0 after each step.
        front.grow_adaptive_step(label_front, fast, 1.5, 1.5, x, y, z);
        front.grow_adaptive(fast, fast.width, fast.height);
        reference.grow_adaptive_step(label_front, slow, 1.5, 1.5, sx, sy, sz);
        rescanning_front(slow, [&](int px, int py) { reference.grow_adaptive_step(label_front, slow, 1.5, 1.5, px, py, 0); });
      } else {
        // The fixed window 21 .. 26 is exclusive at both ends, as the check below shows.
        front.grow_fixed_step(label_front, fast, 21, 26, 12, 10, 0);
        front.grow_fixed(fast, fast.width, fast.height);
        reference.grow_fixed_step(label_front, slow, 21, 26, 12, 10, 0);
        rescanning_front(slow, [&](int px, int py) { reference.grow_fixed_step(label_front, slow, 21, 26, px, py, 0); });
      }
      expect_same(fast, slow);
      int grown = 0;
      // More than 20 labelled voxels shows that the growth went beyond its seed.
      for (std::size_t k = 0; k < fast.labels.size(); ++k) grown += fast.labels.data()[k] == label_front;
      EXPECT_GT(grown, 20);
      EXPECT_EQ(fast.labels(20, 5, 0), label_blocked);
      if (!adaptive) {
        for (int x = 0; x < fast.width; ++x)
          for (int y = 0; y < fast.height; ++y)
            if (fast.labels(x, y, 0) == label_front && !(x == 12 && y == 10)) {
              EXPECT_GT(fast.voxels(x, y, 0), 21);
              EXPECT_LT(fast.voxels(x, y, 0), 26);
            }
      }
    }
}

}  // namespace
