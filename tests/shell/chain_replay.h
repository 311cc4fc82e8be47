// The processing chain on one slice of the open study, set up as Start Detection sets it
// but outside the shell: the result a monitor of that run shows. Tests and benchmarks
// compare the shell's runs with it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "shell/shell_state.h"

namespace chain_replay {

// `mask` is the slice's cached mask in and out (allocated by the chain; delete[] it).
inline std::vector<std::uint8_t> run_slice(const Slice_View& slice, std::uint8_t*& mask, int index) {
  const int w = std::abs(slice.width), h = std::abs(slice.height);
  const std::size_t n = std::size_t(w) * std::size_t(h);
  std::vector<float> work(slice.pixels16, slice.pixels16 + n);
  std::vector<std::uint8_t> out(n, 0);
  auto& b = Pipeline_Buffers;
  b.work_image = work.data();
  b.output_image = out.data();
  b.width = std::uint16_t(w);
  b.pixel_count = std::int32_t(n);
  b.source_bits = slice.high_bit;
  b.reference_level = slice.pixel_offset;
  b.roi_mask = mask;
  b.slice_index = index;
  process_image({}, std::uint16_t(h), slice.pixels8, slice.pixels16, 0, 1);
  mask = b.roi_mask;
  b.roi_mask = nullptr;
  b.work_image = nullptr;
  b.output_image = nullptr;
  return out;
}

}  // namespace chain_replay
