/*
 * Finds the midline of one slice. find_midline builds two working slices from the slice's labels
 * and voxels: a map of codes and a 0/1 edge map cleared near the outline. find_midline_ends picks
 * an upper and a lower end where edges gather next to outline points, and draw_line joins them.
 * The drawn points become one x per row, which refine_midline pulls towards the side with more
 * edges and smooths. The result goes back into the labels as label_midline.
 */
#include "volume/midline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "volume/volume_filters.h"

namespace {

// Codes of the working map: every positive label becomes map_taken first, so 1, 3 and 13 appear in
// the map only where this file writes them.
constexpr std::int8_t map_outline = 1;
constexpr std::int8_t map_line = 3;
constexpr std::int8_t map_final = 13;
constexpr std::int8_t map_taken = -2;  // 254

bool inside(int x, int y, int width, int height) { return x >= 0 && y >= 0 && x < width && y < height; }

// Probes outside the slice count as empty.
std::int32_t edge_at(const Int_Slice& e, int x, int y) { return inside(x, y, e.width(), e.height()) ? e(x, y) : 0; }
std::int8_t map_at(const Byte_Slice& m, int x, int y) { return inside(x, y, m.width(), m.height()) ? m(x, y) : 0; }

void put(Byte_Slice& map, int x, int y, std::int8_t value) {
  if (inside(x, y, map.width(), map.height())) map(x, y) = value;
}

}  // namespace

// Scans x over centre ± width / 7 (width 256: centre - 36 .. centre + 35) and every outline point
// in the two y bands, counting edge points in a three-column window 35 rows above (a) and below
// (b); the strict comparison keeps the first point met, lowest x then lowest y, on a tie.
Midline_Ends find_midline_ends(int width, int height, int centre, int min_y, int max_y, const Int_Slice& edges,
                               const Byte_Slice& map) {
  Midline_Ends ends;
  int best_a = 0, best_b = 0;
  for (int x = centre - width / 7; x < centre + width / 7; ++x) {
    for (int y = 0; y < height; ++y) {
      const bool front_band = y >= 35 && y < min_y + height / 8;
      const bool back_band = y >= max_y - height / 8 && y < height - 35;
      if (!(front_band || back_band) || map_at(map, x, y) != map_outline) continue;
      int count_a = 0, count_b = 0;
      for (int i = x - 1; i <= x + 1; ++i)
        for (int d = 0; d <= 34; ++d) {
          count_a += edge_at(edges, i, y - d) != 0;
          count_b += edge_at(edges, i, y + d) != 0;
        }
      if (count_a > best_a) {
        best_a = count_a;
        ends.a = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
      }
      if (count_b > best_b) {
        best_b = count_b;
        ends.b = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
      }
    }
  }
  ends.found = best_a > 0 && best_b > 0;
  return ends;
}

void draw_line(int x1, int y1, int x2, int y2, Byte_Slice& map, std::int8_t value) {
  if (x1 == x2 || y1 == y2) {
    // b or the inverse slope would be undefined: a straight run of points.
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
      for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) put(map, x, y, value);
    return;
  }
  // b is the intercept and c the slope of y = b + c x; from (0,0) to (4,2), b = 0 and c = 0.5, so
  // by x writes y = 0,1,1,2,2 (halves round up) and by y writes x = 0,2,4, keeping steep and
  // shallow lines gap-free.
  const float b = static_cast<float>(static_cast<double>(x1 * y2 - y1 * x2) / (x1 - x2));
  const float c = static_cast<float>(static_cast<double>(y2 - y1) / (x2 - x1));
  auto by_x = [&](int from, int to) {
    for (int x = from; x <= to; ++x) put(map, x, round_half_up(b + c * x), value);
  };
  auto by_y = [&](int from, int to) {
    for (int y = from; y <= to; ++y) put(map, round_half_up((y - b) / c), y, value);
  };
  // A lambda does nothing when from > to, so exactly one by_x and one by_y call draws, whatever
  // the order of the points.
  if (x1 <= x2) by_x(x1, x2);
  by_y(y1, y2);
  if (x2 <= x1) by_x(x2, x1);
  by_y(y2, y1);
}

// With 0/1 edges the shift is the count difference: three edges right and one left move x by 2;
// either side meeting an outline point stops both, so both sides keep the same reach.
int recentre_point(int x, int y, const Byte_Slice& map, const Int_Slice& edges, int half_width) {
  std::int64_t left = 0, right = 0;
  for (int i = 1; i <= half_width; ++i) {
    if (map_at(map, x - i, y) == map_outline || map_at(map, x + i, y) == map_outline) break;
    left += edge_at(edges, x - i, y);
    right += edge_at(edges, x + i, y);
  }
  return static_cast<int>(x + right - left);
}

void refine_midline(int start_y, std::vector<std::int16_t>& points, std::vector<std::int16_t>& work, int half_width,
                    const Int_Slice& edges, const Byte_Slice& map) {
  const int count = static_cast<int>(points.size());
  // work is sized before the early return, so an empty list leaves both vectors empty.
  work.assign(points.size(), 0);
  if (count == 0) return;
  for (int i = 0; i < count; ++i) {
    const int x = recentre_point(points[i], start_y + i, map, edges, half_width);
    points[i] = static_cast<std::int16_t>(std::clamp(x, 0, edges.width() - 1));
  }
  auto pass = [count](const std::vector<std::int16_t>& p, std::vector<std::int16_t>& q) {
    if (count == 1) {
      q[0] = p[0];
      return;
    }
    q[0] = static_cast<std::int16_t>((p[0] + p[1]) / 2);
    q[count - 1] = static_cast<std::int16_t>((p[count - 1] + p[count - 2]) / 2);
    for (int i = 1; i <= count - 2; ++i) q[i] = static_cast<std::int16_t>((p[i - 1] + p[i] + p[i + 1]) / 3);
  };
  // Seven alternating passes end with k = 6 writing work; means truncate, and the ends use
  // two-point means.
  for (int k = 0; k < 7; ++k) {
    if (k % 2 == 0)
      pass(points, work);
    else
      pass(work, points);
  }
}

void mark_cross(int x, int y, Byte_Slice& map) {
  put(map, x, y, 2);
  put(map, x - 1, y, 2);
  put(map, x + 1, y, 2);
  put(map, x, y - 1, 2);
  put(map, x, y + 1, 2);
}

void Volume_3D::find_midline(int z, int half_width, int repeats) {
  if (voxels.empty() || z < 0 || z >= slices) return;
  const int w = width, h = height;
  Byte_Volume& labels_of = ensure_labels();
  Byte_Slice m(w, h);
  Int_Slice e(w, h);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      std::int8_t label = labels_of(x, y, z);
      // Clearing the old midline in the labels themselves removes it even when no new one is
      // found.
      if (label == label_midline) label = labels_of(x, y, z) = map_taken;  // an earlier midline is replaced
      m(x, y) = label;
      e(x, y) = label == label_outside ? 0 : voxels(x, y, z);
      if (m(x, y) > 0) m(x, y) = map_taken;
    }
  // The 3 x 3 count includes the point; 5 to 8 marks the boundary of the outside region, while 9
  // (fully outside) does not.
  for (int x = 1; x + 1 < w; ++x)
    for (int y = 1; y + 1 < h; ++y) {
      int outside = 0;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) outside += labels_of(x + dx, y + dy, z) == label_outside;
      if (outside >= 5 && outside <= 8) m(x, y) = map_outline;
    }
  Kernel_Filter_5x5 filter;
  filter.set_kernel(kernel_line_x5);
  filter.apply_masked(w, h, e, m);
  filter.set_kernel(kernel_diff_x);
  filter.apply_masked(w, h, e, m);
  for (int x = 1; x + 1 < w; ++x)
    for (int y = 1; y + 1 < h; ++y) e(x, y) = std::abs(e(x, y)) >= 3 ? 1 : 0;
  // Clearing 20 columns either side of each outline point drops the outline's own edges; the
  // bounds keep i inside the slice.
  for (int x = 20; x <= w - 21; ++x)
    for (int y = 20; y <= h - 21; ++y)
      if (m(x, y) == map_outline)
        for (int i = x - 20; i <= x + 20; ++i) e(i, y) = 0;

  int min_y = 10000, max_y = 0;
  for (int x = 1; x + 1 < w; ++x)
    for (int y = 1; y + 1 < h; ++y)
      if (m(x, y) == map_outline) {
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
  if (max_y < min_y) return;  // no outline: no midline
  const int centre = (min_y + max_y) / 2;
  const Midline_Ends ends = find_midline_ends(w, h, centre, min_y, max_y, e, m);
  if (!ends.found) return;
  draw_line(ends.a.x, ends.a.y, ends.b.x, ends.b.y, m, map_line);

  // One point per row (the mean x of the row's line points), rows consecutive from the
  // first: the list never holds more entries than rows.
  std::vector<std::int16_t> points, work;
  int start_y = -1;
  for (int y = 1; y + 1 < h; ++y) {
    int sum = 0, n = 0;
    for (int x = 1; x + 1 < w; ++x)
      if (m(x, y) == map_line) {
        // Consuming the line points leaves only map_final to be copied back later.
        m(x, y) = map_taken;
        sum += x;
        ++n;
      }
    if (n == 0) {
      // A gap row between the ends repeats the previous x, so entry i stays at row start_y + i.
      if (start_y >= 0 && y <= std::max(ends.a.y, ends.b.y)) points.push_back(points.back());
      continue;
    }
    if (start_y < 0) start_y = y;
    points.push_back(static_cast<std::int16_t>(sum / n));
  }
  if (start_y < 0) return;
  // Each refine leaves its result in work and the swap brings it into points; with repeats 0 the
  // raw row means are drawn.
  for (int r = 0; r < repeats; ++r) {
    refine_midline(start_y, points, work, half_width, e, m);
    points.swap(work);
  }
  for (std::size_t i = 0; i < points.size(); ++i) put(m, points[i], start_y + static_cast<int>(i), map_final);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      if (m(x, y) == map_final) labels_of(x, y, z) = label_midline;
}
