/*
 * Finds dark seeds in a slice and grows labelled regions from them. All steps share the states,
 * labels and running-statistics fields of Volume_3D. mark_dark_candidates marks pixels as state 5.
 * The three Seed_Search searches run through run_search: each step makes its voxel a seed (state
 * 11), turns candidate neighbours into state 4, and records them. Scan_Order then hands those
 * reached voxels back as the next seeds, until a step's count is met. Region_Front then spreads
 * label_front through state-2 voxels of slice 0 with a fixed or an adaptive window, and
 * Front_Probe is a separate breadth-first walk through state-99 voxels.
 */
#include "volume/seed_search.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

#include "pipeline/processing_options.h"

// The reference is the integer mean of the masked pixels minus offset and
// Processing_Options.stroke_flexible. A pixel becomes a candidate when (pixel - offset - shift) *
// 255 / reference truncates to a negative integer. Example: mean 500, offset 100 and
// stroke_flexible 50 give 350. Pixel 180 with shift 100 gives -20 * 255 / 350 ≈ -14.6, which
// truncates to -14, so the pixel is a candidate. Pixel 199 gives about -0.73, which truncates to
// 0, so it is not a candidate.
void mark_dark_candidates(int width, int height, const std::uint16_t* pixels, const std::uint8_t* mask,
                          std::int32_t* out, std::int32_t offset, std::int16_t shift) {
  const std::size_t n = static_cast<std::size_t>(width) * height;
  std::int64_t sum = 0, count = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (mask[k] == 1) {
      sum += pixels[k];
      ++count;
    }
  // With no masked pixel the mean is taken as 0.
  const std::int64_t mean = count > 0 ? sum / count : 0;
  const float denominator =
      static_cast<float>(mean - offset) - Processing_Options.stroke_flexible;
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = 0;
    if (mask[k] != 1 || denominator == 0.0f) continue;
    const auto cut = static_cast<std::int16_t>(pixels[k] - offset - shift);
    const float q = static_cast<float>(cut) * 255.0f / denominator;
    if (static_cast<std::int32_t>(q) < 0) out[k] = state_candidate;
  }
}

namespace {

bool in_slice(const Volume_3D& v, int x, int y) { return x >= 0 && y >= 0 && x < v.width && y < v.height; }

// Neighbour orders of the seed searches (A) and the front growth (B).
constexpr int order_a_dx[8] = {1, -1, 0, 0, -1, 1, -1, 1};
constexpr int order_a_dy[8] = {0, 0, 1, -1, -1, -1, 1, 1};
constexpr int order_b_dx[8] = {1, -1, 0, 0, -1, -1, 1, 1};
constexpr int order_b_dy[8] = {0, 0, 1, -1, -1, 1, -1, 1};

void update_stddev(Volume_3D& v, double count) {
  const double variance = v.region_sum_squares / count - v.region_mean * v.region_mean;
  v.region_stddev = std::sqrt(std::max(0.0, variance));  // rounding may dip below zero
}

// The voxels of slice 0 in a given state, in the order a scan of the slice meets them
// (x outermost, then y). A scan never examines the slice's last voxel, so it is never
// given out. Entries that left the state are dropped when met.
class Scan_Order final {
 public:
  // Keys are x * height_ + y in a min-heap, so the smallest key comes out first and x runs
  // outermost. The area is clipped to the volume, and with no states volume the heap stays empty.
  Scan_Order(Volume_3D& volume, int width, int height, std::int8_t state)
      : volume_(volume), width_(std::min<int>(width, volume.width)), height_(std::min<int>(height, volume.height)),
        state_(state) {
    if (volume.states.empty()) return;
    for (int x = 0; x < width_; ++x)
      for (int y = 0; y < height_; ++y)
        if (volume.states(x, y, 0) == state_) heap_.push(x * height_ + y);
  }
  // Duplicate keys can be pushed here. Once a step moves a voxel out of the state, its later
  // copies are dropped by next.
  void add(const std::vector<Volume_Position>& positions) {
    for (const Volume_Position& p : positions)
      if (p.z == 0 && p.x < width_ && p.y < height_) heap_.push(p.x * height_ + p.y);
  }
  bool next(Volume_Position& p) {
    const int last = width_ * height_ - 1;
    while (!heap_.empty()) {
      const int key = heap_.top();
      // The last key is left on the heap, so every later call also returns false.
      if (key == last) return false;  // the scan ends here
      heap_.pop();
      const int x = key / height_, y = key % height_;
      if (volume_.states(x, y, 0) != state_) continue;
      p = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0};
      return true;
    }
    return false;
  }

 private:
  Volume_3D& volume_;
  int width_, height_;
  std::int8_t state_;
  std::priority_queue<int, std::vector<int>, std::greater<int>> heap_;
};

void reset_statistics(Volume_3D& v) {
  v.region_stddev = 0.0;
  v.region_sum_squares = 0.0;
  v.seed_count = 0;
  v.region_sum = 0;
  v.region_mean = 0.0;
  v.first_count = 0;
  v.region_count = 0;
}

}  // namespace

// The ring is rebuilt to one slice for each call, and the seed is marked 101 in slot 0. queue_tail
// is the slot of the voxel entered last, and with no wrap, a tail of 5 means six voxels have
// entered. Example: the seed's step fills slots 1 to 4, the next step fills slot 5, and that voxel
// is returned.
int Front_Probe::probe(Volume_3D& volume, std::int16_t& x, std::int16_t& y, std::int16_t& z) {
  if (volume.states.empty() || !in_slice(volume, x, y) || z < 0 || z >= volume.slices) return -1;
  capacity = static_cast<std::uint32_t>(volume.width) * volume.height;
  queue.assign(capacity, Queue_Entry{});
  volume.states(x, y, z) = state_probe_reached;
  queue[0] = {x, y, z};
  queue_count = 1;
  queue_head = 0;
  queue_tail = 0;
  while (queue_count > 0) {
    probe_step(volume);
    if (queue_tail >= 5) {
      const Queue_Entry e = queue[queue_tail];
      x = e.x;
      y = e.y;
      z = e.z;
      return 0;
    }
  }
  return -1;
}

void Front_Probe::probe_step(Volume_3D& volume) {
  if (queue_count == 0) return;
  const Queue_Entry e = queue[queue_head];
  queue_head = queue_head + 1 == capacity ? 0 : queue_head + 1;
  --queue_count;
  // The probe moves only through the first four offsets of order A, the axis neighbours.
  for (int k = 0; k < 4; ++k) {
    const int nx = e.x + order_a_dx[k], ny = e.y + order_a_dy[k];
    if (!in_slice(volume, nx, ny) || volume.states(nx, ny, e.z) != state_probe_free) continue;
    volume.states(nx, ny, e.z) = state_probe_reached;
    // Each voxel of the slice enters once, so the ring of one slice never overflows.
    queue_tail = (queue_head + static_cast<std::uint32_t>(queue_count)) % capacity;
    queue[queue_tail] = {static_cast<std::int16_t>(nx), static_cast<std::int16_t>(ny), e.z};
    ++queue_count;
  }
}

// Only the first seed initialises the sums, with a count of 1. Later seeds return the current mean
// unchanged. Any other voxel is added and divided by seed_count, which the caller has already
// incremented for it.
double Seed_Search::add_to_statistics(Volume_3D& v, int x, int y, int z) {
  const std::int32_t value = v.voxels(x, y, z);
  const std::int8_t state = v.states(x, y, z);
  if (state == state_seed) {
    if (v.seed_count == 0) {
      v.region_sum = value;
      v.region_mean = 0.0;
      v.first_count = 0;
      v.seed_count = v.first_count = 1;
      v.region_sum_squares += static_cast<double>(value) * value;
      v.region_mean = v.region_sum / v.seed_count;
      update_stddev(v, v.seed_count);
    }
    return v.region_mean;
  }
  v.region_sum += value;
  v.region_sum_squares += static_cast<double>(value) * value;
  v.region_mean = static_cast<double>(v.region_sum) / v.seed_count;
  update_stddev(v, v.seed_count);
  return v.region_mean;
}

// Computes the mean the region would have with this voxel, in the trial fields only; the committed
// sums are left unchanged. Example: sum 300 over 3 voxels with value 102 gives 402 / 4 = 100.5.
double Seed_Search::trial_mean(Volume_3D& v, int x, int y, int z) {
  const std::int32_t value = v.voxels(x, y, z);
  v.trial_sum = v.region_sum + value;
  v.trial_sum_squares = v.region_sum_squares + static_cast<double>(value) * value;
  v.trial_mean = static_cast<double>(v.trial_sum) / (v.seed_count + 1);
  return v.trial_mean;
}

namespace {

// Visits the in-plane neighbours of a seed in order A.
template <typename F>
void for_neighbours_a(const Volume_3D& v, Volume_Position s, F f) {
  for (int k = 0; k < 8; ++k) {
    const int nx = s.x + order_a_dx[k], ny = s.y + order_a_dy[k];
    if (in_slice(v, nx, ny)) f(nx, ny);
  }
}

}  // namespace

// seed_count keeps rising across every step of one search. Once it passes 50 the step succeeds and
// the count restarts at 0.
int Seed_Search::mark_neighbours(Volume_3D& v, Volume_Position s, std::int8_t code) {
  v.ensure_states()(s.x, s.y, s.z) = state_seed;
  for_neighbours_a(v, s, [&](int nx, int ny) {
    if (v.states(nx, ny, s.z) != code) return;
    v.states(nx, ny, s.z) = state_reached;
    ++v.seed_count;
    if (reached_) reached_->push_back({static_cast<std::int16_t>(nx), static_cast<std::int16_t>(ny), s.z});
  });
  if (v.seed_count > 50) {
    v.seed_count = 0;
    return 0;
  }
  return -1;
}

int Seed_Search::grow_neighbours(Volume_3D& v, Volume_Position s, std::int8_t code) {
  v.ensure_states()(s.x, s.y, s.z) = state_seed;
  // Adding the first seed sets seed_count to 1, so the threshold of 16 counts that seed too.
  add_to_statistics(v, s.x, s.y, s.z);
  for_neighbours_a(v, s, [&](int nx, int ny) {
    if (v.states(nx, ny, s.z) != code) return;
    v.states(nx, ny, s.z) = state_reached;
    ++v.seed_count;
    add_to_statistics(v, nx, ny, s.z);
    if (reached_) reached_->push_back({static_cast<std::int16_t>(nx), static_cast<std::int16_t>(ny), s.z});
  });
  return v.seed_count >= 16 ? 0 : -1;
}

int Seed_Search::grow_homogeneous(Volume_3D& v, Volume_Position s, std::int8_t code) {
  v.ensure_states()(s.x, s.y, s.z) = state_seed;
  add_to_statistics(v, s.x, s.y, s.z);
  for_neighbours_a(v, s, [&](int nx, int ny) {
    if (v.states(nx, ny, s.z) != code) return;
    const double trial = trial_mean(v, nx, ny, s.z);
    // The window is asymmetric: the trial mean must lie within (mean - 0.8, mean + 0.4). Example:
    // with mean 100 over 3 voxels, value 102 gives a trial mean of 100.5 and is rejected, while
    // value 101 gives 100.25 and is accepted.
    if (!(v.region_mean - 0.8 < trial && trial < v.region_mean + 0.4)) return;
    v.states(nx, ny, s.z) = state_reached;
    ++v.seed_count;
    add_to_statistics(v, nx, ny, s.z);
    if (reached_) reached_->push_back({static_cast<std::int16_t>(nx), static_cast<std::int16_t>(ny), s.z});
  });
  return v.seed_count > 20 ? 0 : -1;
}

namespace {

// The common loop of the searches: the step on the given seed, then on the reached
// voxels in scan order until a step answers 0 or none is left.
template <typename Step>
int run_search(Volume_3D& v, int width, int height, std::int16_t& x, std::int16_t& y, std::int16_t& z,
               std::vector<Volume_Position>*& reached_slot, Step step) {
  // reached_slot points at the local vector only while the search runs, so each step can record
  // the voxels it reached. It is set back to null before the function returns. A seed outside the
  // volume, or an empty volume, answers -1 with the position unchanged.
  if (v.voxels.empty() || !in_slice(v, x, y) || z < 0 || z >= v.slices) return -1;
  v.ensure_states();
  std::vector<Volume_Position> reached;
  reached_slot = &reached;
  Scan_Order pending(v, width, height, state_reached);
  Volume_Position seed{x, y, z};
  int answer = step(seed);
  // Voxels reached by a failed step become later seeds through pending. The search ends when a
  // step answers 0 or no state-4 voxel is left before the scan's last voxel.
  while (answer == -1) {
    pending.add(reached);
    reached.clear();
    if (!pending.next(seed)) break;
    answer = step(seed);
  }
  reached_slot = nullptr;
  if (answer == 0) {
    x = seed.x;
    y = seed.y;
    z = seed.z;
  }
  return answer;
}

}  // namespace

int Seed_Search::find_seed_by_size(Volume_3D& v, int width, int height, std::int16_t& x, std::int16_t& y,
                                   std::int16_t& z) {
  const int answer = run_search(v, width, height, x, y, z, reached_,
                                [&](Volume_Position s) { return mark_neighbours(v, s, state_candidate); });
  // The count is cleared whatever the answer, and the accepted seed is marked 16.
  v.seed_count = 0;
  if (answer == 0) v.states(x, y, z) = state_accepted;
  return answer;
}

int Seed_Search::find_seed_by_stats(Volume_3D& v, int width, int height, std::int16_t& x, std::int16_t& y,
                                    std::int16_t& z) {
  const int answer = run_search(v, width, height, x, y, z, reached_,
                                [&](Volume_Position s) { return grow_neighbours(v, s, state_candidate); });
  // On success the sums stay in the volume, where Region_Front::add_to_statistics continues from
  // them.
  if (answer != 0) reset_statistics(v);
  return answer;
}

int Seed_Search::find_seed_homogeneous(Volume_3D& v, int width, int height, std::int16_t& x, std::int16_t& y,
                                       std::int16_t& z) {
  const int answer = run_search(v, width, height, x, y, z, reached_,
                                [&](Volume_Position s) { return grow_homogeneous(v, s, state_candidate); });
  if (answer != 0) {
    reset_statistics(v);
    v.trial_sum = 0;
    v.trial_mean = 0.0;
    v.trial_sum_squares = 0.0;
  }
  return answer;
}

// The first done voxel seen while region_count is 0 opens the region with seed_count + 1 voxels. A
// seed seen first only takes over seed_count. Voxels in states 1, 11 or 4 are not added again; the
// rest are added, divided by a region_count the caller has already increased.
void Region_Front::add_to_statistics(Volume_3D& v, int x, int y, int z) {
  const std::int32_t value = v.voxels(x, y, z);
  const std::int8_t state = v.states(x, y, z);
  if (state == state_front_done && v.region_count == 0) {
    v.region_count = v.first_count = v.seed_count + 1;
    v.region_sum += value;
    v.region_sum_squares += static_cast<double>(value) * value;
    v.region_mean = v.region_sum / v.region_count;
    update_stddev(v, v.region_count);
    return;
  }
  if (state == state_seed && v.region_count == 0) v.region_count = v.seed_count;
  if (state == state_front_done || state == state_seed || state == state_reached) return;
  v.region_sum += value;
  v.region_sum_squares += static_cast<double>(value) * value;
  v.region_mean = static_cast<double>(v.region_sum) / v.region_count;
  update_stddev(v, v.region_count);
}

// The centre keeps state 16 when it is the accepted seed; otherwise it becomes done. Neighbours
// strictly inside (a, b), and not already this label or blocked, get the label and state 2. They
// are recorded so that run_front expands them.
void Region_Front::grow_fixed_step(std::int8_t label, Volume_3D& v, double a, double b, int x, int y, int z) {
  bound_a = a;
  bound_b = b;
  Byte_Volume& states = v.ensure_states();
  Byte_Volume& labels = v.ensure_labels();
  if (states(x, y, z) != state_accepted) states(x, y, z) = state_front_done;
  labels(x, y, z) = label;
  for (int k = 0; k < 8; ++k) {
    const int nx = x + order_b_dx[k], ny = y + order_b_dy[k];
    if (!in_slice(v, nx, ny)) continue;
    std::int8_t& l = labels(nx, ny, z);
    const double value = v.voxels(nx, ny, z);
    if (l == label || l == label_blocked || !(a < value && value < b)) continue;
    l = label;
    states(nx, ny, z) = state_front;
    if (fronted_) fronted_->push_back({static_cast<std::int16_t>(nx), static_cast<std::int16_t>(ny), static_cast<std::int16_t>(z)});
  }
}

void Region_Front::grow_adaptive_step(std::int8_t label, Volume_3D& v, double a, double b, int x, int y, int z) {
  bound_a = a;
  bound_b = b;
  Byte_Volume& states = v.ensure_states();
  Byte_Volume& labels = v.ensure_labels();
  // sd is read before this step's additions, while region_mean is re-read for each neighbour as it
  // changes. Example: mean 100, sd 5, a = 2 and b = 1 give the window (90, 105).
  const double sd = v.region_stddev;
  labels(x, y, z) = label;
  if (states(x, y, z) != state_seed) states(x, y, z) = state_front_done;
  add_to_statistics(v, x, y, z);
  for (int k = 0; k < 8; ++k) {
    const int nx = x + order_b_dx[k], ny = y + order_b_dy[k];
    if (!in_slice(v, nx, ny)) continue;
    std::int8_t& l = labels(nx, ny, z);
    const double value = v.voxels(nx, ny, z);
    if (l == label || l == label_blocked) continue;
    if (!(v.region_mean - a * sd < value && value < v.region_mean + b * sd)) continue;
    l = label;
    // A seed neighbour was already counted, so it only becomes a front voxel.
    if (states(nx, ny, z) == state_seed) {
      states(nx, ny, z) = state_front;
    } else {
      ++v.region_count;
      states(nx, ny, z) = state_front;
      add_to_statistics(v, nx, ny, z);
    }
    if (fronted_) fronted_->push_back({static_cast<std::int16_t>(nx), static_cast<std::int16_t>(ny), static_cast<std::int16_t>(z)});
  }
}

namespace {

// The common loop of the front growths: every state-2 voxel of slice 0 in scan order.
template <typename Step>
void run_front(Volume_3D& v, int width, int height, std::vector<Volume_Position>*& fronted_slot, Step step) {
  // The scan repeats until no state-2 voxel of slice 0 remains before the last voxel. Voxels that
  // receive state 2 during a step are added to the queue with their keys, and smaller keys are
  // taken first.
  if (v.voxels.empty()) return;
  v.ensure_states();
  std::vector<Volume_Position> fronted;
  fronted_slot = &fronted;
  Scan_Order pending(v, width, height, state_front);
  Volume_Position p;
  while (pending.next(p)) {
    step(p);
    pending.add(fronted);
    fronted.clear();
  }
  fronted_slot = nullptr;
}

}  // namespace

void Region_Front::grow_fixed(Volume_3D& v, int width, int height) {
  // The steps use the stored bound_a and bound_b, so these must be set before growing.
  run_front(v, width, height, fronted_,
            [&](Volume_Position p) { grow_fixed_step(label_front, v, bound_a, bound_b, p.x, p.y, p.z); });
}

void Region_Front::grow_adaptive(Volume_3D& v, int width, int height) {
  run_front(v, width, height, fronted_,
            [&](Volume_Position p) { grow_adaptive_step(label_front, v, bound_a, bound_b, p.x, p.y, p.z); });
}
