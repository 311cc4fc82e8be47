#include "subband/image_bw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "subband/fatal_error.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

constexpr int spare = 4;  // floats before and after the line

std::vector<float> line_buffer(int length) {
  try {
    return std::vector<float>(static_cast<std::size_t>(length) + 2 * spare);
  } catch (const std::bad_alloc&) {
    require_memory(nullptr, "< Image_SP >");
  }
  return {};
}

void require_work_plane(int padded_width) {
  if (!Pipeline_Buffers.work_image || Pipeline_Buffers.width < padded_width)
    report_fatal("< Image_BW > has no precomputed coefficients");
}

Filter_Bank_Wavelet& wavelet() {
  if (!Codec_Buffers.wavelet) report_fatal("< Image_BW > has no wavelet filter bank");
  return *Codec_Buffers.wavelet;
}

}  // namespace

float Image_BW::mean_offset() const {
  return static_cast<float>(static_cast<double>(mean) * std::ldexp(1.0, 2 * mean_shift));
}

void Image_BW::transform(int new_smoothing) {
  if (levels != 0) report_fatal("cannot transform < Image_BW >");
  levels = level_count_rule();
  smoothing = new_smoothing;
  if (smoothing < 0 || smoothing > 7) report_fatal("invalid < Image_BW > smoothing factor");

  if (Codec_Buffers.precomputed) {
    require_work_plane(padded_width);
    for (int x = 0; x < padded_width; ++x)
      for (int y = 0; y < padded_height; ++y)
        at(x, y) = Pipeline_Buffers.work_image[x + static_cast<std::size_t>(y) * Pipeline_Buffers.width];
  } else {
    Filter_Bank_Wavelet& w = wavelet();
    std::vector<float> buffer = line_buffer(max_int(padded_width, padded_height));
    float* line = buffer.data() + spare;
    int cw = padded_width, ch = padded_height;
    for (int level = 0; level < levels; ++level) {
      for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) line[x] = at(x, y);
        w.forward_1d(line, line, cw, 1, -1);
        for (int x = 0; x < cw; ++x) at(x, y) = line[x];
      }
      for (int x = 0; x < cw; ++x) {
        std::copy(column(x), column(x) + ch, line);
        w.forward_1d(line, column(x), ch, 1, -1);
      }
      cw /= 2;
      ch /= 2;
    }
  }

  measure_mean();
  const float offset = mean_offset();
  const auto [cw, ch] = low_band_size();
  for (int x = 0; x < cw; ++x)
    for (int y = 0; y < ch; ++y) at(x, y) -= offset;
}

void Image_BW::recover() {
  if (levels < 1) report_fatal("cannot recover < Image_BW >");
  const float offset = mean_offset();
  {
    const auto [cw, ch] = low_band_size();
    for (int x = 0; x < cw; ++x)
      for (int y = 0; y < ch; ++y) at(x, y) += offset;
  }

  if (Codec_Buffers.precomputed) {
    require_work_plane(padded_width);
    for (int x = 0; x < padded_width; ++x)
      for (int y = 0; y < padded_height; ++y)
        Pipeline_Buffers.work_image[x + static_cast<std::size_t>(y) * Pipeline_Buffers.width] = at(x, y);
  } else {
    Filter_Bank_Wavelet& w = wavelet();
    std::vector<float> buffer = line_buffer(max_int(padded_width, padded_height));
    float* line = buffer.data() + spare;
    int cw = padded_width >> levels, ch = padded_height >> levels;
    for (int level = 0; level < levels; ++level) {
      cw *= 2;
      ch *= 2;
      for (int x = 0; x < cw; ++x) {
        std::copy(column(x), column(x) + ch, line);
        w.inverse_1d(line, column(x), ch, 1, -1);
      }
      for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) line[x] = at(x, y);
        w.inverse_1d(line, line, cw, 1, -1);
        for (int x = 0; x < cw; ++x) at(x, y) = line[x];
      }
    }
  }
  levels = 0;
}

float Image_BW::compare(const char*, std::uint16_t* max_error) {
  if (levels != 0) report_fatal("cannot compare < Image_BW >");
  require_source("< Image_BW > has no source pixels");
  double sum = 0.0;
  long long largest = 0;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      // Rounded; a value beyond the int range (a wild decode) is held at its end.
      const double r = std::floor(static_cast<double>(at(x, y)) + 0.499);
      long long v = r < 0 ? 0 : (r > 2147483647.0 ? 2147483647LL : static_cast<long long>(r));
      if (bytes == 1 && v > 255) v = 255;
      const std::size_t i = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * Pipeline_Buffers.width;
      if (bytes == 1) {
        if (Pipeline_Buffers.output_image) Pipeline_Buffers.output_image[i] = static_cast<std::uint8_t>(v);
      } else if (Pipeline_Buffers.output_image16) {
        Pipeline_Buffers.output_image16[i] = static_cast<std::uint16_t>(v & 0xFFFF);
      }
      const long long d = source_pixel(x, y) - v;
      sum += static_cast<double>(d) * static_cast<double>(d);
      largest = std::max(largest, d < 0 ? -d : d);
    }
  if (max_error) *max_error = static_cast<std::uint16_t>(std::min(largest, 65535LL));
  return static_cast<float>(sum);
}
