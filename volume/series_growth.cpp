/*
 * Turns a CT slice series, or one image, into a 0/1 mask by region growing. volume_region_grow
 * either takes a cached result or reads every series file into a Volume_3D with the offset
 * subtracted, reading the requested file last; a single image is instead offset and smoothed with
 * a 5 x 5 box filter. Up to three seeds from find_series_seed then feed grow_from_tissue_peak, and
 * the attempt labelling the most voxels is cached and cut out at the requested slice. The
 * dark_region variants build a one-slice volume, copy candidate states into it and grow a
 * Region_Front from each seed a Seed_Search accepts, writing 2 inside and 1 outside.
 */
#include "volume/series_growth.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "volume/region_grower.h"

namespace {

// Weighted sum of the kernel_width x kernel_height window of `buffer` centred on (j, i).
double window_sum(const std::vector<double>& buffer, int width, int j, int i, int kernel_width, int kernel_height,
                  const double* weights) {
  // The window spans rows -hh .. hh and columns -hw .. hw around the centre, e.g. -16 .. 16 for
  // 33. Callers keep the centre at least that far from every edge, so no index leaves the buffer.
  const int hw = kernel_width / 2, hh = kernel_height / 2;
  double sum = 0.0;
  for (int a = -hh; a <= hh; ++a)
    for (int b = -hw; b <= hw; ++b)
      sum += weights[(a + hh) * kernel_width + (b + hw)] * buffer[static_cast<std::size_t>(i + a) * width + (j + b)];
  return sum;
}

}  // namespace

void box_filter_2d(int width, int height, int* image, int kernel_width, int kernel_height, const double* weights) {
  const int hw = kernel_width / 2, hh = kernel_height / 2;
  std::vector<double> buffer(image, image + static_cast<std::size_t>(width) * height);
  auto at = [&](int j, int i) -> double& { return buffer[static_cast<std::size_t>(i) * width + j]; };
  // Only centres whose whole window fits are filtered: for width 100 and a 33-wide kernel, j runs
  // 16 .. 83.
  for (int i = hh; i <= height - hh - 1; ++i)
    for (int j = hw; j <= width - hw - 1; ++j)
      at(j, i) = window_sum(buffer, width, j, i, kernel_width, kernel_height, weights);  // later windows see it
  for (int i = 0; i < height; ++i)
    for (int j = 0; j < width; ++j) {
      // The border band, hw columns and hh rows wide, becomes 0, so a peak search over the result
      // sees no score there.
      const bool inner = i >= hh && i <= height - hh - 1 && j >= hw && j <= width - hw - 1;
      image[static_cast<std::size_t>(i) * width + j] = inner ? static_cast<int>(at(j, i)) : 0;
    }
}

void box_filter_2d_copy(int width, int height, int* image, int kernel_width, int kernel_height, const double* weights) {
  const int hw = kernel_width / 2, hh = kernel_height / 2;
  // The const copy means every window reads original values, unlike box_filter_2d, and border
  // pixels keep what they had.
  const std::vector<double> buffer(image, image + static_cast<std::size_t>(width) * height);
  for (int i = hh; i <= height - hh - 1; ++i)
    for (int j = hw; j <= width - hw - 1; ++j)
      image[static_cast<std::size_t>(i) * width + j] =
          static_cast<int>(window_sum(buffer, width, j, i, kernel_width, kernel_height, weights));
}

int find_peak_position(const int* image, int width, int height, int* x, int* y, int rank) {
  const std::size_t n = static_cast<std::size_t>(width) * height;
  if (n == 0) return 0;
  std::size_t best = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (image[k] >= image[best]) best = k;  // the last of the largest
  int value = image[best];
  std::size_t position = best;
  if (rank > 0) {
    // The set holds each value once, largest first, so index rank is the rank-th distinct value
    // below the maximum: values 5, 5, 3, 1 give 5, 3, 1 and rank 2 picks 1. When rank is not below
    // the distinct count, the largest value and its last position stay.
    std::set<int, std::greater<int>> distinct(image, image + n);
    if (static_cast<std::size_t>(rank) < distinct.size()) {
      value = *std::next(distinct.begin(), rank);
      // std::find gives the first raster position of that value, while rank 0 reports the last
      // position of the maximum.
      position = static_cast<std::size_t>(std::find(image, image + n, value) - image);
    }
  }
  *x = static_cast<int>(position % static_cast<std::size_t>(width));
  *y = static_cast<int>(position / static_cast<std::size_t>(width));
  return value;
}

void centre_seed(const Volume_3D& volume, int* x, int* y, int* z) {
  *x = volume.width / 2;
  *y = volume.height / 2;
  *z = volume.slices / 2;
}

void find_series_seed(Volume_3D& volume, int low, int high, int* x, int* y, int* z, int attempt) {
  // The seed is sought only in the middle slice, slices / 2, e.g. slice 2 of 5.
  const int w = volume.width, h = volume.height, middle = volume.slices / 2;
  std::vector<int> map(static_cast<std::size_t>(w) * h, 0);
  bool any = false;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const int v = volume.voxels(j, i, middle);
      if (low <= v && v <= high) {
        // 1024 rather than 1 because the filter truncates its sums to int, so a map of ones would
        // mostly average down to 0.
        map[static_cast<std::size_t>(i) * w + j] = 1024;
        any = true;
      }
    }
  if (!any) {
    // No voxel of the middle slice lies in low .. high, so the volume centre becomes the seed.
    centre_seed(volume, x, y, z);
    return;
  }
  // A uniform 33 x 33 average (1089 = 33 * 33) turns the map into a local density of in-window
  // voxels; attempt 0 takes the densest point, later attempts the attempt-th distinct lower score,
  // giving other seeds.
  const std::vector<double> weights(33 * 33, 1.0 / 1089.0);
  box_filter_2d(w, h, map.data(), 33, 33, weights.data());
  find_peak_position(map.data(), w, h, x, y, attempt);
  *z = middle;
}

int count_labelled_voxels(const Volume_3D& volume) {
  int n = 0;
  // Counts every voxel whose label is not label_outside, whatever label the growth gave it.
  for (std::size_t k = 0; k < volume.labels.size(); ++k) n += volume.labels.data()[k] != label_outside;
  return n;
}

namespace {

// Marks voxels reached by the 3D growth until each is grown again within its slice; distinct from
// label_front and label_blocked.
constexpr std::int8_t label_grown_3d = -3;

}  // namespace

void grow_from_tissue_peak(Volume_3D& volume, int low, int high, int x, int y, int z) {
  Byte_Volume& labels = volume.ensure_labels();
  // Clears every label except blocked voxels, so each call starts from an empty region.
  for (std::size_t k = 0; k < labels.size(); ++k)
    if (labels.data()[k] != label_blocked) labels.data()[k] = label_outside;
  volume.compute_histogram();
  int peak = -1, peak_count = -1;
  // Scans only the values 0 .. 99 that the volume spans; the bin of a value is value - min_value,
  // e.g. min -1000 puts 40 in bin 1040. Strict > keeps the lowest value among equal counts.
  for (int value = std::max(0, volume.min_value); value <= std::min(99, volume.max_value); ++value) {
    const int count = volume.histogram[static_cast<std::size_t>(value - volume.min_value)];
    if (count > peak_count) {
      peak_count = count;
      peak = value;
    }
  }
  if (peak < 0) return;  // no tissue value in 0 .. 99

  Region_Grower grower;
  const int w = volume.width;
  // Up to ten tries, each window one lower: for peak 40, t = 0 grows 36 .. 50 and t = 9 grows 27
  // .. 41. The sixth argument is 1 only for volumes of five or more slices.
  for (int t = 0; t <= 9; ++t) {
    grower.grow_3d(volume, x, y, z, peak - t - 4, peak - t + 10, 0, volume.slices >= 5 ? 1 : 0, 0);
    // Labels from earlier tries stay; each try only adds the voxels it visited.
    for (std::size_t k = 0; k < labels.size(); ++k)
      if (grower.visited.data()[k] == 1) labels.data()[k] = label_grown_3d;
    int reached = 0;
    // Stops once the growth reaches any column of the central band on the seed's row and slice,
    // w/2 - w/5 .. w/2 + w/5 - 1, which is 154 .. 357 for w 512.
    for (int column = w / 2 - w / 5; column <= w / 2 + w / 5 - 1; ++column)
      if (column >= 0 && column < w) reached += grower.visited(column, y, z) == 1;
    if (reached > 0) break;
  }
  // Each voxel of the 3D result seeds a growth in its own slice through the caller's window low ..
  // high, labelled label_front.
  for (int s = 0; s < volume.slices; ++s)
    for (int i = 0; i < volume.width; ++i)
      for (int j = 0; j < volume.height; ++j)
        if (labels(i, j, s) == label_grown_3d) grower.grow_slice(volume, i, j, s, low, high, label_front);
  grower.release();
}

namespace {

// `subtract` is removed before filtering, and the in-place 5 x 5 filter zeroes a two-pixel border.
std::vector<std::int32_t> smoothed_5x5(int width, int height, const std::uint16_t* pixels, int subtract) {
  std::vector<std::int32_t> image(static_cast<std::size_t>(width) * height);
  for (std::size_t k = 0; k < image.size(); ++k) image[k] = pixels[k] - subtract;
  const std::vector<double> weights(25, 1.0 / 25.0);
  box_filter_2d(width, height, image.data(), 5, 5, weights.data());
  return image;
}

// A volume of width x height x slices; false when an extent is outside the volumes' range.
bool make_volume(Volume_3D& v, int width, int height, int slices) {
  if (!v.allocate(width, height, slices)) return false;
  v.scale_x = v.scale_y = v.scale_z = 1.0f;
  return true;
}

void store_slice(Volume_3D& v, int z, const std::int32_t* image) {
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) v.voxels(x, y, z) = image[static_cast<std::size_t>(y) * v.width + x];
}

// Without a report callback the message goes to standard error.
void report(const Series_Access& access, const std::string& message) {
  if (access.report)
    access.report(message);
  else
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

bool volume_region_grow(int width, int height, const std::uint16_t* pixels, std::uint8_t* mask, int offset, int low,
                        int high, const char* file_name, const Series_Access& access) {
  Volume_3D volume;
  int slice = 0;
  Rgv_Request request;
  if (file_name) {
    // Up to 150 files; the requested file's index in number order is its slice, its z in the
    // volume and its mask index in the cache.
    series_file_list(file_name, request.names, 150);
    const auto found = std::find(request.names.begin(), request.names.end(), std::string(file_name));
    if (found == request.names.end()) {
      report(access, std::string("Not a file of its series: ") + file_name);
      return false;
    }
    slice = static_cast<int>(found - request.names.begin());
    request.folder = access.cache_folder;
    request.width = width;
    request.height = height;
    request.offset = offset;
    request.low = low;
    request.high = high;
    // A slot with the same size, window, offset and file list fills the mask and skips reading and
    // growth.
    if (rgv_cache_lookup(mask, slice, request)) return true;
    const int count = static_cast<int>(request.names.size());
    // False without a report when the extents are out of range or no reader is set.
    if (!make_volume(volume, width, height, count) || !access.read_slice) return false;
    // The requested file is read last, so that it ends as the current image.
    std::vector<int> order;
    for (int z = 0; z < count; ++z)
      if (z != slice) order.push_back(z);
    order.push_back(slice);
    std::vector<std::uint16_t> samples;
    std::vector<std::int32_t> image(static_cast<std::size_t>(width) * height);
    for (int z : order) {
      const std::string& name = request.names[static_cast<std::size_t>(z)];
      if (z != slice) std::printf("%s\n", name.c_str());
      samples.clear();
      // A failed read or a sample count other than width x height refuses the whole series and
      // reports the file name.
      if (!access.read_slice(name, width, height, samples) ||
          samples.size() != static_cast<std::size_t>(width) * height) {
        report(access, name);
        return false;
      }
      // Voxels hold samples minus offset, e.g. 1040 with offset 1000 becomes 40, inside the 0 ..
      // 99 range that grow_from_tissue_peak scans for its peak.
      for (std::size_t k = 0; k < image.size(); ++k) image[k] = samples[k] - offset;
      store_slice(volume, z, image.data());
    }
  } else {
    if (!make_volume(volume, width, height, 1)) return false;
    // A single image is smoothed, unlike series slices, and its mask comes from slice 0.
    const std::vector<std::int32_t> image = smoothed_5x5(width, height, pixels, offset);
    store_slice(volume, 0, image.data());
  }

  // Up to three seeds while the region stays below a tenth of the volume; the largest
  // region found is kept.
  const double total = static_cast<double>(volume.width) * volume.height * volume.slices;
  double best_fraction = 0.0;
  Byte_Volume kept(volume.width, volume.height, volume.slices, label_outside);
  // Stops after three attempts or once a region covers a tenth of the voxels; 5 slices of 512 x
  // 512 need 131072 labelled voxels.
  for (int attempt = 0; attempt < 3 && best_fraction < 0.1; ++attempt) {
    int x = 0, y = 0, z = 0;
    find_series_seed(volume, low, high, &x, &y, &z, attempt);
    grow_from_tissue_peak(volume, low, high, x, y, z);
    const double fraction = count_labelled_voxels(volume) / total;
    // Strict > keeps the earliest of equal attempts, and an attempt labelling nothing is never
    // copied, leaving kept all label_outside.
    if (fraction > best_fraction) {
      best_fraction = fraction;
      std::copy(volume.labels.data(), volume.labels.data() + volume.labels.size(), kept.data());
    }
  }
  // The best attempt's labels replace those of the last attempt before caching and masking.
  volume.labels = std::move(kept);
  // Only series results go to the cache, into one of 5 slots.
  if (file_name) rgv_cache_store(volume, request, 5);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      mask[static_cast<std::size_t>(y) * width + x] = volume.labels(x, y, slice) != label_outside ? 1 : 0;
  return true;
}

void grow_fixed_front(Volume_3D& volume, double a, double b, int x, int y, int z, int width, int height) {
  volume.ensure_labels();
  Region_Front front;
  front.grow_fixed_step(label_front, volume, a, b, x, y, z);
  front.grow_fixed(volume, width, height);
  volume.seed_count = 0;
}

void grow_adaptive_front(Volume_3D& volume, double a, double b, int x, int y, int z, int width, int height) {
  volume.ensure_labels();
  Region_Front front;
  front.grow_adaptive_step(label_front, volume, a, b, x, y, z);
  front.grow_adaptive(volume, width, height);
  // Every region statistic is zeroed after the growth, so the next call starts from zero counts
  // and sums.
  volume.region_count = volume.seed_count = volume.region_sum = volume.first_count = 0;
  volume.region_mean = volume.region_stddev = volume.region_sum_squares = 0.0;
}

void region_grow_slice(int width, int height, const std::uint16_t* pixels, std::uint8_t* mask, int offset, int low,
                       int high) {
  Volume_3D v;
  if (!make_volume(v, width, height, 1)) return;
  // Smoothed without subtracting the offset; instead the window moves to offset + low .. offset +
  // high, grown from the image centre.
  const std::vector<std::int32_t> image = smoothed_5x5(width, height, pixels, 0);
  store_slice(v, 0, image.data());
  int x, y, z;
  centre_seed(v, &x, &y, &z);
  grow_from_tissue_peak(v, offset + low, offset + high, x, y, z);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) mask[static_cast<std::size_t>(j) * width + i] = v.labels(i, j, 0) != label_outside;
}

namespace {

enum class Dark_Growth { fixed, stats, homogeneous, seeds_only };

void dark_region(Dark_Growth kind, int width, int height, const std::uint16_t* pixels, const std::uint8_t* region_mask,
                 int offset, double below, double above, std::uint8_t* result, std::int16_t shift) {
  Volume_3D v;
  if (!make_volume(v, width, height, 1)) return;
  const std::vector<std::int32_t> image = smoothed_5x5(width, height, pixels, 0);
  store_slice(v, 0, image.data());
  std::vector<std::int32_t> candidates(static_cast<std::size_t>(width) * height);
  // mark_dark_candidates writes one state per pixel; copied into the volume's states, they are
  // what each Seed_Search reads and updates.
  mark_dark_candidates(width, height, pixels, region_mask, candidates.data(), offset, shift);
  Byte_Volume& states = v.ensure_states();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      states(x, y, 0) = static_cast<std::int8_t>(candidates[static_cast<std::size_t>(y) * width + x]);
  // Only the stats search gets a marks volume.
  if (kind == Dark_Growth::stats) v.ensure_marks();

  Seed_Search search;
  // The scan runs column by column, x outer and y inner.
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      if (kind == Dark_Growth::seeds_only && x == width - 1 && y == height - 1) break;
      if (states(x, y, 0) != state_candidate) continue;
      // Pixels already in a grown front are skipped, so a dark region is not grown again from its
      // own pixels.
      if (!v.labels.empty() && v.labels(x, y, 0) == label_front) continue;
      std::int16_t sx = static_cast<std::int16_t>(x), sy = static_cast<std::int16_t>(y), sz = 0;
      switch (kind) {
        case Dark_Growth::fixed:
          // A search result of 0 grows from the seed it found, which may differ from (x, y). Fixed
          // growth takes the absolute window offset - below .. offset + above; the adaptive ones
          // pass below and above unchanged.
          if (search.find_seed_by_size(v, width, height, sx, sy, sz) == 0)
            grow_fixed_front(v, offset - below, offset + above, sx, sy, sz, width, height);
          break;
        case Dark_Growth::stats:
          if (search.find_seed_by_stats(v, width, height, sx, sy, sz) == 0)
            grow_adaptive_front(v, below, above, sx, sy, sz, width, height);
          break;
        case Dark_Growth::homogeneous:
          if (search.find_seed_homogeneous(v, width, height, sx, sy, sz) == 0)
            grow_adaptive_front(v, below, above, sx, sy, sz, width, height);
          break;
        case Dark_Growth::seeds_only:
          // Searches only lower states, so the scan goes on where it was instead of
          // restarting at (0, 0): every earlier pixel is still no candidate. A search
          // from the last column ends the scan.
          search.find_seed_by_size(v, width, height, sx, sy, sz);
          // Setting y and x past their ends leaves the inner loop and fails the outer loop's test,
          // ending the scan.
          if (x == width - 1) y = height, x = width;
          break;
      }
    }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // seeds_only reports pixels in state_accepted, the others pixels labelled label_front.
      const bool in = kind == Dark_Growth::seeds_only ? states(x, y, 0) == state_accepted
                                                      : (!v.labels.empty() && v.labels(x, y, 0) == label_front);
      result[static_cast<std::size_t>(y) * width + x] = in ? 2 : 1;
    }
}

}  // namespace

// The four entry points differ only in the Dark_Growth kind passed to dark_region.
void region_grow_dark_fixed(int width, int height, const std::uint16_t* pixels, const std::uint8_t* region_mask,
                            int offset, double below, double above, std::uint8_t* result, std::int16_t shift) {
  dark_region(Dark_Growth::fixed, width, height, pixels, region_mask, offset, below, above, result, shift);
}

void region_grow_dark_stats(int width, int height, const std::uint16_t* pixels, const std::uint8_t* region_mask,
                            int offset, double below, double above, std::uint8_t* result, std::int16_t shift) {
  dark_region(Dark_Growth::stats, width, height, pixels, region_mask, offset, below, above, result, shift);
}

void region_grow_dark_homogeneous(int width, int height, const std::uint16_t* pixels, const std::uint8_t* region_mask,
                                  int offset, double below, double above, std::uint8_t* result, std::int16_t shift) {
  dark_region(Dark_Growth::homogeneous, width, height, pixels, region_mask, offset, below, above, result, shift);
}

void find_dark_seed(int width, int height, const std::uint16_t* pixels, const std::uint8_t* region_mask, int offset,
                    double below, double above, std::uint8_t* result, std::int16_t shift) {
  dark_region(Dark_Growth::seeds_only, width, height, pixels, region_mask, offset, below, above, result, shift);
}
