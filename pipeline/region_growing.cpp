/*
 * Segments a volume of 16-bit samples by region growing. Samples whose offset from the reference
 * lies in a window, given or taken from the histogram, are flooded slice by slice from grid seeds
 * and renumbered. Regions whose scaled contact counts with the largest region reach a limit are
 * then merged into it. Depending on the mode, the output is that region, the raw labels, or the
 * region with its holes filled and, in mode 5, its border and low-density areas marked. All flood
 * fills share one label array, so a voxel that is already labelled stops every later fill.
 */
#include "pipeline/region_growing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr int table_labels = 256;  // labels 1..255 take part in the merge

using Contact_Table = std::vector<std::uint32_t>;  // table_labels x table_labels

// visited is the merge set: every label reached from the largest region.
struct Merge_State {
  const Contact_Table& in_plane;
  const Contact_Table& between;
  int in_plane_limit, between_limit;
  std::array<bool, table_labels> visited{};
};

// Works depth-first from n. A label joins when its scaled contact count with n reaches either
// limit. Each call that goes on marks a new label, so nesting stays under 256 whatever depth is.
void merge_regions(Merge_State& m, int n, int depth) {
  if (n <= 0 || n >= table_labels || m.visited[n] || depth <= 0) return;
  m.visited[n] = true;
  for (int i = 1; i < table_labels; ++i) {
    if (i == n || m.visited[i]) continue;
    if (m.in_plane[n * table_labels + i] >= std::uint32_t(m.in_plane_limit) ||
        m.between[n * table_labels + i] >= std::uint32_t(m.between_limit))
      merge_regions(m, i, depth - 1);
  }
}

}  // namespace

bool in_grow_window(int x, int y, int z, const Region_Grow_Volume& v, int low, int high, std::size_t& index) {
  if (x < 0 || y < 0 || z < 0 || x >= v.width || y >= v.height || z >= v.slices) return false;
  index = std::size_t(x) + std::size_t(y) * v.width + std::size_t(z) * v.width * v.height;
  const int d = int(v.samples[index]) - v.reference;
  return d >= low && d <= high;
}

std::int64_t flood_fill_region(int x, int y, int z, std::uint16_t label, const Region_Grow_Volume& v, int low, int high,
                               std::uint16_t* labels) {
  std::size_t start;
  // A start that lies outside the window or is already labelled fills nothing, so a second seed in
  // the same region adds nothing.
  if (!in_grow_window(x, y, z, v, low, high, start) || labels[start] != 0) return 0;
  std::vector<std::pair<int, int>> front{{x, y}}, next;
  labels[start] = label;
  std::int64_t filled = 1;
  while (!front.empty()) {
    next.clear();
    for (auto [px, py] : front) {
      const int nx[4] = {px - 1, px + 1, px, px};
      const int ny[4] = {py, py, py - 1, py + 1};
      for (int k = 0; k < 4; ++k) {
        std::size_t i;
        if (!in_grow_window(nx[k], ny[k], z, v, low, high, i) || labels[i] != 0) continue;
        labels[i] = label;
        ++filled;
        next.emplace_back(nx[k], ny[k]);
      }
    }
    // front and next each hold one ring of the breadth-first fill.
    front.swap(next);
  }
  return filled;
}

void histogram_window(const Region_Grow_Volume& v, int window_width, int& low, int& high) {
  std::vector<std::uint32_t> histogram(65536, 0);
  const std::size_t n = std::size_t(v.width) * v.height * v.slices;
  for (std::size_t i = 0; i < n; ++i) ++histogram[v.samples[i]];
  // Ties keep the lowest bin, because only a strictly larger count replaces the peak.
  int first = 0;
  for (int b = 1; b < 65536; ++b)
    if (histogram[b] > histogram[first]) first = b;
  // A peak in the top bin leaves no bin above it, so the fixed window -5..50 is used.
  if (first == 65535) {
    low = -5, high = 50;
    return;
  }
  // The second peak is the fullest bin strictly above the first; if every bin above is empty, it
  // stays at first + 1. Example: width 66, second 1040 and reference 1024 give low = 1040 - 1024 -
  // 33 = -17 and high = 49.
  int second = first + 1;
  for (int b = first + 2; b < 65536; ++b)
    if (histogram[b] > histogram[second]) second = b;
  low = second - v.reference - window_width / 2;
  high = low + window_width;
}

void region_grow_core(const Region_Grow_Volume& v, const Region_Grow_Parameters& p, std::uint8_t* output) {
  const int w = v.width, h = v.height, slices = v.slices;
  const std::size_t plane = std::size_t(w) * h, n = plane * slices;
  // Output starts at 0, so each early return leaves an empty segmentation.
  std::fill(output, output + n, std::uint8_t(0));
  if (n == 0) return;
  int low = p.low, high = p.high;
  if (p.histogram_window >= 1) histogram_window(v, p.histogram_window, low, high);

  // Seeding on the grid.
  std::vector<std::uint16_t> labels(n, 0);
  int counter = 1;
  for (int z = 0; z < slices; z += p.grid_step_z)
    for (int y = 0; y < h; y += p.grid_step_xy)
      for (int x = 0; x < w; x += p.grid_step_xy) {
        flood_fill_region(x, y, z, std::uint16_t(counter), v, low, high, labels.data());
        // Each seed uses up a number whether it fills or not. After 65535 the counter wraps to 1,
        // so later seeds can reuse a label already held by an earlier region.
        counter = counter >= 65535 ? 1 : counter + 1;
      }

  // Relabel in order of first occurrence.
  {
    // Renumbering in raster order makes the labels 1, 2, ... by first voxel; only the first 255 of
    // them can take part in the merge.
    std::vector<std::uint16_t> renumber(65536, 0);
    int next = 1;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint16_t l = labels[i];
      if (l == 0) continue;
      if (renumber[l] == 0) renumber[l] = std::uint16_t(next++);
      labels[i] = renumber[l];
    }
  }

  // The largest region among labels 1..255; labels above take no part in the merge.
  std::array<std::uint64_t, table_labels> sizes{};
  for (std::size_t i = 0; i < n; ++i)
    if (labels[i] > 0 && labels[i] < table_labels) ++sizes[labels[i]];
  int largest = 0;
  for (int l = 1; l < table_labels; ++l)
    if (sizes[l] > (largest ? sizes[largest] : 0)) largest = l;
  if (largest == 0) return;  // no region at all: the output stays 0

  // Contacts between labels (in the plane and across slices), then scaled.
  Contact_Table in_plane(table_labels * table_labels, 0), between(table_labels * table_labels, 0);
  // Each contact is counted from both sides, so t[a][b] equals t[b][a]. Contacts with label 0 land
  // in column 0, which the merge never reads.
  for (int z = 0; z < slices; ++z)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(x) + std::size_t(y) * w + std::size_t(z) * plane;
        const int l = labels[i];
        if (l == 0 || l >= table_labels) continue;
        auto touch = [&](Contact_Table& t, std::size_t j) {
          if (labels[j] < table_labels) ++t[l * table_labels + labels[j]];
        };
        if (x > 0) touch(in_plane, i - 1);
        if (x < w - 1) touch(in_plane, i + 1);
        if (y > 0) touch(in_plane, i - w);
        if (y < h - 1) touch(in_plane, i + w);
        if (z > 0) touch(between, i - plane);
        if (z < slices - 1) touch(between, i + plane);
      }
  auto scale = [&](Contact_Table& t) {
    std::uint32_t top = 0;
    for (int a = 1; a < table_labels; ++a)
      for (int b = 1; b < table_labels; ++b) top = std::max(top, t[a * table_labels + b]);
    // Dividing by top / (slices * 255) + 1 keeps every count between labels 1..255 below slices *
    // 255. Example: one slice with top 1000 gives divisor 4, so a count of 20 becomes 5 and
    // reaches the default in-plane limit of 5. With one slice the between table stays zero.
    const std::uint32_t divisor = top / std::uint32_t(slices * 255) + 1;
    for (auto& e : t) e /= divisor;
  };
  scale(in_plane);
  scale(between);

  Merge_State merge{in_plane, between, p.in_plane_limit, p.between_slice_limit, {}};
  merge_regions(merge, largest, p.depth_limit);
  auto merged = [&](std::uint16_t l) { return l > 0 && l < table_labels && merge.visited[l]; };

  // Modes 0, 2, 4 and 5 fold the merged labels into the largest. Mode 1 outputs the largest region
  // unmerged, and any other mode except 4 and 5 writes the raw renumbered labels.
  const int mode = p.mode;
  if (mode == 0 || mode == 2 || mode == 4 || mode == 5)
    for (auto& l : labels)
      if (merged(l)) l = std::uint16_t(largest);
  if (mode == 0 || mode == 1) {
    for (std::size_t i = 0; i < n; ++i) output[i] = labels[i] == largest;
    return;
  }
  if (mode != 4 && mode != 5) {
    // Labels above 255 keep only their low byte.
    for (std::size_t i = 0; i < n; ++i) output[i] = std::uint8_t(labels[i]);
    return;
  }

  // Holes of the largest region: the outer background is what a fill from
  // (1, 1) over unlabelled voxels reaches.
  for (auto& l : labels)
    if (l != largest) l = 0;
  {
    // The label array serves as its own sample volume, with reference 0 and window 0..0, so the
    // fill passes only through unlabelled voxels.
    const Region_Grow_Volume label_volume{labels.data(), w, h, slices, 0};
    for (int z = 0; z < slices; ++z)
      flood_fill_region(1, 1, z, std::uint16_t(largest + 1), label_volume, 0, 0, labels.data());
  }
  // Afterwards labels hold 1 outside the region and 0 inside, so the mode 5 fills below can only
  // spread within the filled region.
  for (std::size_t i = 0; i < n; ++i) {
    if (labels[i] == largest + 1) {
      labels[i] = 1;
      output[i] = 0;
    } else {
      labels[i] = 0;
      output[i] = 1;
    }
  }
  if (mode == 4) return;

  // Mode 5: border voxels and low-density areas inside the region, slice by slice.
  const int low_density_high = int(std::trunc(p.low_density_factor * float(high)));
  std::vector<std::uint8_t> recorded(65536, 0);
  std::vector<std::uint16_t> recorded_list;
  for (int z = 0; z < slices; ++z) {
    std::uint8_t* out = output + std::size_t(z) * plane;
    std::uint16_t* lab = labels.data() + std::size_t(z) * plane;
    for (auto l : recorded_list) recorded[l] = 0;
    recorded_list.clear();
    // Label 2 (border fills) and labels 4 and up (interior fills) never clash with the 0 and 1
    // left by the hole fill.
    int next_label = 4;
    auto record = [&](int l) {
      if (!recorded[l]) {
        recorded[l] = 1;
        recorded_list.push_back(std::uint16_t(l));
      }
    };
    for (int y = 1; y <= h - 2; ++y)
      for (int x = 1; x <= w - 2; ++x) {
        const std::size_t i = std::size_t(y) * w + x;
        // Bit 0 still marks the region after the +2 on borders, so the 3 x 3 counts keep reading
        // the hole-filled region.
        if (!(out[i] & 1)) continue;
        int inside = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) inside += out[i + std::ptrdiff_t(dy) * w + dx] & 1;
        // A count of 1 to 8, centre included, marks a border voxel (value 3); all 9 marks an
        // interior voxel.
        if (inside >= 1 && inside <= 8) {
          out[i] += 2;
          if (flood_fill_region(x, y, z, 2, v, low, low_density_high, labels.data()) > 0) record(2);
        } else if (inside == 9) {
          const std::int64_t filled =
              flood_fill_region(x, y, z, std::uint16_t(next_label), v, low, low_density_high, labels.data());
          // Fills of low_density_size voxels or fewer keep their label but stay unmarked, and
          // later fills cannot take those voxels.
          if (filled > p.low_density_size) {
            record(next_label);
            ++next_label;
          } else if (filled > 0) {
            ++next_label;
          }
        }
        // Before the recorded labels or the fresh numbers can pass 65535, the slice's recorded
        // areas are relabelled 2 and numbering restarts at 4, so the marked areas stay marked.
        if (recorded_list.size() > 65535 || next_label > 65535) {
          for (std::size_t j = 0; j < plane; ++j)
            if (recorded[lab[j]]) lab[j] = 2;
          for (auto l : recorded_list) recorded[l] = 0;
          recorded_list.clear();
          record(2);
          next_label = 4;
        }
      }
    // Recorded low-density areas gain 4, giving 5 inside and 7 on the border.
    for (std::size_t j = 0; j < plane; ++j)
      if (recorded[lab[j]]) out[j] += 4;
  }
}

void region_grow_segment(const std::uint16_t* samples, int width, int height, int slices, int reference,
                         int window_choice, int low, int high, std::uint8_t* output) {
  Region_Grow_Parameters p;
  // Window choice c gives width 6c + 60; for example, 1 gives 66. The other parameters keep their
  // defaults, including mode 5.
  p.histogram_window = window_choice != 0 ? 6 * window_choice + 60 : 0;
  p.low = low;
  p.high = high;
  region_grow_core(Region_Grow_Volume{samples, width, height, slices, reference}, p, output);
}

std::int64_t grow_from_neighbours(int x, int y, int z, std::uint16_t label, const Region_Grow_Volume& v, int low,
                                  int high, std::uint16_t* labels, int in_plane_only) {
  std::size_t seed;
  if (!in_grow_window(x, y, z, v, low, high, seed)) return 0;
  // The seed is labelled even if it already carries a label, and from then on it blocks the
  // neighbour fills from passing back through it.
  labels[seed] = label;
  std::int64_t filled = 1;
  const int dx[6] = {1, -1, 0, 0, 0, 0}, dy[6] = {0, 0, 1, -1, 0, 0}, dz[6] = {0, 0, 0, 0, 1, -1};
  const int neighbours = in_plane_only ? 4 : 6;
  // A neighbour outside the volume fills nothing.
  for (int k = 0; k < neighbours; ++k)
    filled += flood_fill_region(x + dx[k], y + dy[k], z + dz[k], label, v, low, high, labels);
  return filled;
}

void sort_bytes(std::uint8_t* bytes, int n) {
  if (n > 1) std::sort(bytes, bytes + n);
}

void median_filter_cross(std::uint8_t* volume, int width, int height, int slices) {
  if (width < 3 || height < 3) return;
  const std::size_t plane = std::size_t(width) * height;
  std::vector<std::uint8_t> before(plane);
  for (int z = 0; z < slices; ++z) {
    std::uint8_t* slice = volume + std::size_t(z) * plane;
    // Medians are read from this copy, so changed voxels never feed their neighbours' medians;
    // border rows and columns stay as they were.
    std::copy(slice, slice + plane, before.begin());
    for (int y = 1; y < height - 1; ++y)
      for (int x = 1; x < width - 1; ++x) {
        const std::size_t i = std::size_t(y) * width + x;
        std::uint8_t cross[5] = {before[i], before[i - 1], before[i + 1], before[i - width], before[i + width]};
        sort_bytes(cross, 5);
        // After sorting, the third of the five values is the median.
        slice[i] = cross[2];
      }
  }
}
