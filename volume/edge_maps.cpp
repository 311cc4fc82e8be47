// Edge pipelines of 5 x 5 kernel passes over a volume, and the tracing of the head's
// midline through the slices. Each pass filters the voxels in place and the voxels are
// then restored from the entry copy, so every pass starts from the entry values.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "volume/volume_3d.h"
#include "volume/volume_filters.h"

namespace {

// Runs one kernel over the volume and returns its response; the voxels come back as `entry`.
Int_Volume kernel_response(Volume_3D& v, const Int_Volume& entry, const Kernel_5x5& kernel) {
  Kernel_Filter_5x5 filter;
  filter.set_kernel(kernel);
  filter.apply_to_volume(v);
  Int_Volume response = entry;
  std::swap(response, v.voxels);
  return response;
}

template <typename F>
void for_each_voxel(Int_Volume& a, F f) {
  std::int32_t* p = a.data();
  for (std::size_t k = 0; k < a.size(); ++k) p[k] = f(p[k], k);
}

}  // namespace

void Volume_3D::edge_contours() {
  if (voxels.empty()) return;
  const Int_Volume entry = voxels;
  Int_Volume a = kernel_response(*this, entry, kernel_prewitt_x);
  for_each_voxel(a, [](std::int32_t r, std::size_t) { return std::max(0, r); });
  for (const Kernel_5x5* k : {&kernel_prewitt_x_neg, &kernel_prewitt_y, &kernel_prewitt_y_neg}) {
    const Int_Volume r = kernel_response(*this, entry, *k);
    for_each_voxel(a, [&r](std::int32_t sum, std::size_t n) { return sum + std::max(0, r.data()[n]); });
  }
  for_each_voxel(a, [](std::int32_t s, std::size_t) { return s >= 55 ? 1 : 0; });
  // The two-valued map takes the voxels' place for the Laplacian pass.
  std::swap(voxels, a);
  Kernel_Filter_5x5 laplacian;
  laplacian.set_kernel(kernel_laplacian_8);
  laplacian.apply_to_volume(*this);
  Byte_Volume& labels_out = ensure_edge_labels();
  for_each_voxel(voxels, [&labels_out](std::int32_t r, std::size_t n) {
    const std::int32_t magnitude = std::abs(r);
    labels_out.data()[n] = magnitude >= 1 ? 1 : 0;
    return magnitude;
  });
}

void Volume_3D::laplacian_bands() {
  if (voxels.empty()) return;
  const Int_Volume entry = voxels;
  Int_Volume a = kernel_response(*this, entry, kernel_log_16);
  Byte_Volume& labels_out = ensure_edge_labels();
  for_each_voxel(a, [&labels_out](std::int32_t r, std::size_t n) {
    const std::int32_t magnitude = std::abs(r);
    labels_out.data()[n] = static_cast<std::int8_t>(std::min(magnitude / 25, 6));
    return magnitude;
  });
  voxels = std::move(a);
}

namespace {

// Probes and marks of the tracing in one slice; outside the slice is empty.
struct Slice_View {
  Byte_Volume& e;
  const Int_Volume& a;
  int w, h, z;
  bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  int edge(int x, int y) const { return in(x, y) ? e(x, y, z) : 0; }
  bool ridge(int x, int y) const { return in(x, y) && a(x, y, z) != 0; }
  void mark(int x, int y, std::int8_t value) {
    if (in(x, y)) e(x, y, z) = value;
  }
};

// Start of a trace: scanning the column x0 from y0 by `step`, the last strong edge met
// before h / 5 positions pass without one. -1 when the column has none.
int find_start_row(const Slice_View& s, int x0, int y0, int step, bool strong_only) {
  int last = -1;
  for (int y = y0; y >= 0 && y < s.h; y += step) {
    const int e = s.edge(x0, y);
    if (strong_only ? e == 1 : e != 0) last = y;
    if (last >= 0 && std::abs(y - last) >= s.h / 5) break;
  }
  return last;
}

// Follows the strong edge from (x, y) towards larger x; returns the position whose
// ridge window (rows y .. y + 9, or y - 9 .. y for the back) held most ridge points.
bool trace_edge(const Slice_View& s, int x, int y, bool back, int& start_x, int& start_y) {
  int best = 0;
  auto any = [&s](int x1, int y_from, int y_to) {
    for (int y = y_from; y <= y_to; ++y)
      if (s.edge(x1, y)) return true;
    return false;
  };
  // Rules 7 and 8 can step back and forth without advancing: the walk is bounded.
  const int max_steps = 4 * (s.w + s.h);
  for (int steps = 0; steps < max_steps; ++steps) {
    int count = 0;
    for (int i = x - 1; i <= x + 1; ++i)
      for (int d = 0; d <= 9; ++d) count += s.ridge(i, back ? y - d : y + d);
    if (count > best) {
      best = count;
      start_x = x;
      start_y = y;
    }
    if (x > s.w / 2 + 30) break;
    int nx = x + 1, ny = y;
    auto e = [&s](int px, int py) { return s.edge(px, py) != 0; };
    if (e(x + 1, y) && any(x + 2, y - 1, y + 1)) {
      ny = y;
    } else if (e(x + 1, y + 1) && e(x + 1, y - 1) && (e(x + 2, y - 2) || e(x + 2, y + 2))) {
      ny = e(x + 2, y - 2) ? y - 1 : y + 1;
    } else if (e(x + 1, y + 1) && any(x + 2, y, y + 2)) {
      ny = y + 1;
    } else if (e(x + 1, y - 1) && any(x + 2, y - 2, y)) {
      ny = y - 1;
    } else if (e(x + 1, y + 1) && e(x + 1, y + 2)) {
      ny = y + 2;
    } else if (e(x + 1, y - 1) && e(x + 1, y - 2)) {
      ny = y - 2;
    } else if (e(x, y - 1)) {
      ny = y - 1;
      if (e(x, y - 2) || e(x + 1, y - 2)) nx = x;
    } else if (e(x, y + 1)) {
      ny = y + 1;
      if (e(x, y + 2) || e(x + 1, y + 2)) nx = x;
    } else {
      break;
    }
    x = nx;
    y = ny;
  }
  return best > 0;
}

int ray_offset(double r, double cosine) { return round_half_up(r * cosine); }

// Walks into the head along weak ridges, marking 2 at the ridge's balance point. Every
// step moves at least two rows (|sin| >= 0.64 at these angles), so the walk leaves the slice.
void walk(Slice_View& s, int x, int y, int first_angle, bool back) {
  constexpr double pi = 3.141592653589793;
  while (!back || y > 13) {
    int best_score = 0, best_angle = -1;
    for (int angle = first_angle; angle <= first_angle + 90; angle += 10) {
      const double rad = angle / 180.0 * pi;
      int score = 0;
      for (int r = 1; r <= 13; ++r) {
        const int dx = ray_offset(r, std::cos(rad)), dy = ray_offset(r, std::sin(rad));
        score += s.ridge(x + dx, y + dy);
        if (r >= 2 && r <= 5) score += s.ridge(x + dx + 1, y + dy) + s.ridge(x + dx - 1, y + dy);
      }
      if (score > best_score) {
        best_score = score;
        best_angle = angle;
      }
    }
    if (best_score == 0) return;
    const double rad = best_angle / 180.0 * pi;
    int dx = 0, dy = 0;
    for (int r = 1; r <= 3; ++r) {
      dx = ray_offset(r, std::cos(rad));
      dy = ray_offset(r, std::sin(rad));
      int balance = 0;
      for (int i = 1; i <= 3; ++i) balance += s.ridge(x + dx + i, y + dy) - s.ridge(x + dx - i, y + dy);
      s.mark(x + dx + balance, y + dy, 2);
    }
    x += dx;
    y += dy;
  }
}

}  // namespace

void Volume_3D::trace_midline() {
  if (voxels.empty()) return;
  const int w = width, h = height, s_count = slices;
  Int_Volume o = voxels;
  const Int_Volume entry = voxels;
  Int_Volume a = kernel_response(*this, entry, kernel_diff_x);
  for_each_voxel(a, [](std::int32_t r, std::size_t) { return std::abs(r); });
  {
    const Int_Volume r = kernel_response(*this, entry, kernel_diff_y);
    for_each_voxel(a, [&r](std::int32_t sum, std::size_t n) { return sum + std::abs(r.data()[n]); });
  }
  Byte_Volume& e = ensure_edge_labels();
  for (std::size_t n = 0; n < a.size(); ++n) e.data()[n] = a.data()[n] >= 600 ? 1 : 0;
  a = kernel_response(*this, entry, kernel_diff_x);
  for_each_voxel(a, [](std::int32_t r, std::size_t) { return std::abs(r); });

  for (int z = 0; z < s_count; ++z)
    for (int y = 3; y < h - 3; ++y)
      for (int x = 3; x < w - 30; ++x) {
        a(x, y, z) = a(x, y, z) >= 6 ? 1 : 0;
        if (e(x, y, z) == 1)
          for (int i = std::max(0, x - 3); i <= std::min(w - 1, x + 3); ++i) a(i, y, z) = 0;
      }
  for (int x = 2; x <= w - 3; ++x)
    for (int y = 4; y <= h - 5; ++y)
      for (int z = 0; z < s_count; ++z) {
        int n = 0;
        for (int d = -3; d <= 3; ++d) n += a(x, y + d, z) != 0;
        o(x, y, z) = n >= 4 ? 1 : 0;
      }
  // The ridge map; rows 2, 3, h - 4 and h - 3, which the vote above does not reach, hold no ridge.
  for (int x = 2; x <= w - 3; ++x)
    for (int y = 2; y <= h - 3; ++y)
      for (int z = 0; z < s_count; ++z) a(x, y, z) = (y >= 4 && y <= h - 5 && o(x, y, z) == 1) ? 1 : 0;
  o.fill(0);

  for (int z = s_count - 2; z >= 8; --z) {
    Slice_View view{e, a, w, h, z};
    const int front_x = w / 2 - 14;
    const int front_y = find_start_row(view, front_x, 17, 1, false);
    int sx = 0, sy = 0;
    if (front_y >= 0 && trace_edge(view, front_x, front_y, false, sx, sy)) walk(view, sx, sy, 40, false);
    const int back_x = w / 2 - 30;
    const int back_y = find_start_row(view, back_x, h - 18, -1, true);
    if (back_y >= 0 && trace_edge(view, back_x, back_y, true, sx, sy)) walk(view, sx, sy, 220, true);
  }

  for (int z = s_count - 2; z >= 8; --z)
    for (int y = 30; y < h - 30; ++y) {
      int marks = 0, sum = 0;
      for (int x = 30; x < w - 30; ++x)
        if (e(x, y, z) == 2) {
          ++marks;
          sum += x;
        }
      if (marks > 0) {
        e(sum / marks, y, z) = label_midline;
      } else if (z < s_count - 2) {
        for (int x = w - 31; x >= 30; --x)
          if (e(x, y, z + 1) == label_midline) {
            e(x, y, z) = label_midline;
            break;
          }
      }
      for (int x = 30; x < w - 30; ++x)
        if (e(x, y, z) == 2) e(x, y, z) = 0;
    }
}
