/*
 * Defines the one shared buffer record and the slice cache's checked store and load. An entry
 * keeps its size with its pixels, and a load copies only into a request of that exact size.
 */
#include "pipeline/pipeline_buffers.h"

#include <algorithm>

Pipeline_Buffers_Record Pipeline_Buffers;

bool Slice_Cache::store(int slice_index, const float* image, int width, int height) {
  if (slice_index < 0 || slice_index >= capacity || !image || width <= 0 || height <= 0) return false;
  Entry& e = entries_[slice_index];
  const std::size_t count = std::size_t(width) * std::size_t(height);
  // assign replaces the previous pixels, so a slice stored again at another size takes the new
  // size.
  e.pixels.assign(image, image + count);
  e.width = width;
  e.height = height;
  return true;
}

bool Slice_Cache::has(int slice_index, int width, int height) const {
  if (slice_index < 0 || slice_index >= capacity) return false;
  const Entry& e = entries_[slice_index];
  return !e.pixels.empty() && e.width == width && e.height == height;
}

bool Slice_Cache::load(int slice_index, float* image, int width, int height) const {
  if (!image || !has(slice_index, width, height)) return false;
  const Entry& e = entries_[slice_index];
  std::copy(e.pixels.begin(), e.pixels.end(), image);
  return true;
}

void Slice_Cache::release_all() {
  // Each entry becomes empty with size 0, so has and load refuse it until it is stored again.
  for (Entry& e : entries_) e = Entry{};
}
