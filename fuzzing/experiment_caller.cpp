/*
 * Sets up the shared state that the experiment decoders expect from their caller. mbwt_layout maps
 * two parameter bytes to a layout, and the two byte functions give bytes that map back to a chosen
 * layout. mbwt_plane and spiht_e_work_image each refill one static buffer with zeros and point the
 * global buffers at it. Those pointers stay valid until the next call to the same function.
 * split_files and join_files pack several files into one input, each but the last behind a
 * big-endian two-byte length.
 */
#include "fuzzing/experiment_caller.h"

#include <algorithm>

#include "experiments/codec_state.h"
#include "experiments/mbwt_quantisers.h"
#include "fuzzing/fuzz_support.h"
#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"

namespace fuzz {

Mbwt_Layout mbwt_layout(std::uint8_t levels, std::uint8_t sides) {
  // Example: sides 0x06 gives width 16×3 = 48 and height 16×2 = 32, and levels byte 5 gives 2. The
  // higher bits of sides are ignored.
  return {16 * (1 + (sides & 3)), 16 * (1 + ((sides >> 2) & 3)), 1 + levels % 4};
}

// Example: 3 levels gives byte 2, and 1 + 2 % 4 gives back 3.
std::uint8_t mbwt_levels_byte(int levels) { return static_cast<std::uint8_t>(levels - 1); }

std::uint8_t mbwt_sides_byte(int width, int height) {
  // Example: 48×32 gives 2 | 1 << 2 = 6; this holds only for sides that are multiples of 16 from
  // 16 to 64.
  return static_cast<std::uint8_t>((width / 16 - 1) | (height / 16 - 1) << 2);
}

std::vector<std::uint8_t>& mbwt_plane(const Mbwt_Layout& layout) {
  static std::vector<std::uint8_t> plane;
  plane.assign(static_cast<std::size_t>(layout.width) * layout.height, 0);
  // assign may move the storage, so the pointer is set again on every call.
  Pipeline_Buffers.level_map = plane.data();
  Pipeline_Buffers.width = static_cast<std::uint16_t>(layout.width);
  Pipeline_Buffers.pixel_count = layout.width * layout.height;
  Processing_Options.levels = layout.levels;
  // These globals are set to the same fixed values each time, so each run starts from the same
  // settings.
  Current_Image.raw_16bit = 0;
  Codec_Settings.coder_order = 3;
  Codec_Settings.quality_factor = 1.0f;
  Mbwt_Quantiser_State.escapes_written = 0;
  return plane;
}

std::vector<std::int16_t>& spiht_e_work_image(int width, int height, int levels) {
  static std::vector<std::int16_t> work;
  work.assign(static_cast<std::size_t>(width) * height, 0);
  Codec_Buffers.work_image16 = work.data();
  Codec_Buffers.work_stride = width;
  Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
  Pipeline_Buffers.pixel_count = width * height;
  Processing_Options.levels = levels;
  return work;
}

std::vector<Bytes> split_files(const std::uint8_t* data, std::size_t size, std::size_t count) {
  std::vector<Bytes> files(count);
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = size - at;
    if (i + 1 < count) {
      // With fewer than two bytes left, the loop stops and the remaining files stay empty.
      if (size - at < 2) break;
      // Example: bytes 00 05 'a' 'b' 'c' with count 2 give a first length of min(5, 3) = 3, so the
      // first file is "abc" and the second is empty.
      length = std::min<std::size_t>(data[at] << 8 | data[at + 1], size - at - 2);
      at += 2;
    }
    files[i].assign(data + at, data + at + length);
    at += length;
  }
  return files;
}

Bytes join_files(const std::vector<Bytes>& files) {
  Bytes joined;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i + 1 < files.size()) {
      // Only the low 16 bits of each length are written; the last file gets no length, just as
      // split_files expects.
      joined.push_back(static_cast<std::uint8_t>(files[i].size() >> 8));
      joined.push_back(static_cast<std::uint8_t>(files[i].size()));
    }
    joined.insert(joined.end(), files[i].begin(), files[i].end());
  }
  return joined;
}

void write_file(const std::string& name, const Bytes& bytes) { write_file(name, bytes.data(), bytes.size()); }

}  // namespace fuzz
