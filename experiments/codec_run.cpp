/*
 * Gathers what a codec run needs around its coders from the shared records: the coded file's size,
 * which also becomes the output byte limit; a wavelet object tied to one scope; the report's
 * figures; and the clamp of a 16-bit reconstruction. None of these keep state of their own.
 */
#include "experiments/codec_run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "coding/spiht_header.h"
#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

long long coded_file_size(const char* name) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // The file is opened first, so a file that cannot be read gives -1 even where file_size would
  // succeed.
  std::unique_ptr<std::FILE, Closer> file(std::fopen(name, "rb"));
  if (!file) return -1;
  std::error_code error;
  const auto size = std::filesystem::file_size(name, error);
  return error ? -1 : static_cast<long long>(size);
}

long long take_spiht_file_size() {
  const long long size = coded_file_size(spiht_file_name);
  if (size >= 0) Codec_Buffers.output_byte_limit = static_cast<std::int32_t>(size);
  return size;
}

Codec_Wavelet_Lease::Codec_Wavelet_Lease() { select_codec_filter_bank(&Codec_Buffers.wavelet); }

Codec_Wavelet_Lease::~Codec_Wavelet_Lease() {
  delete Codec_Buffers.wavelet;
  Codec_Buffers.wavelet = nullptr;
}

Results_Figures run_figures(std::string head, std::uint32_t t0, std::uint32_t t1, std::uint32_t t2, bool sixteen_bit,
                            int rows, long long output_size, double mse, int max_error) {
  Results_Figures f;
  f.head = std::move(head);
  // The differences are unsigned, so a tick counter that wrapped still gives the elapsed time:
  // 0xFFFFFFF0 to 0x10 is 32.
  f.compression_ms = static_cast<std::int64_t>(t1 - t0);
  f.decompression_ms = static_cast<std::int64_t>(t2 - t1);
  f.sixteen_bit = sixteen_bit;
  f.peak_bits = Codec_Buffers.peak_bits;
  f.pixel_count = Pipeline_Buffers.pixel_count;
  f.width = Pipeline_Buffers.width;
  f.rows = rows;
  f.output_size = output_size;
  f.mse = mse;
  f.max_error = max_error;
  return f;
}

int coded_image_top(const std::uint16_t* pixels16, std::size_t count) {
  // A peak_bits outside 1 to 16 gives a top of 0, which leaves only the largest sample.
  int top = Codec_Buffers.peak_bits >= 1 && Codec_Buffers.peak_bits <= 16 ? (1 << Codec_Buffers.peak_bits) - 1 : 0;
  if (pixels16 && count > 0) top = std::max<int>(top, *std::max_element(pixels16, pixels16 + count));
  return top;
}
