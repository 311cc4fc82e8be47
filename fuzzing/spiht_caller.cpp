/*
 * Sets up, once per process, the image, the result buffers and the 9/7 filter bank that the SPIHT
 * decoders read through global records, and points those records at them on every call.
 * spiht_caller keeps its buffers in statics, so later fuzz inputs reuse them. decode_spiht_input
 * configures them for the chosen decoder, writes the input to the coders' file and runs that
 * decoder inside survives.
 */
#include "fuzzing/spiht_caller.h"

#include <memory>

#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "experiments/codec_state.h"
#include "fuzzing/fuzz_support.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace fuzz {

Spiht_Caller& spiht_caller(bool precomputed, const std::vector<std::uint16_t>& pixels) {
  static Spiht_Caller caller;
  static std::unique_ptr<Filter_Bank_Wavelet> wavelet;
  const std::size_t count = static_cast<std::size_t>(spiht_width) * spiht_height;
  if (caller.pixels16.empty()) {
    // Set before select_codec_filter_bank so that the bank is chosen under this type; below, on
    // every call, the type is replaced by 1 after the bank already exists.
    Processing_Options.filter_type = 12;  // the SPIHT experiment's "9/7 Transform"
    Filter_Bank_Wavelet* bank = nullptr;
    select_codec_filter_bank(&bank);
    wavelet.reset(bank);
    caller.pixels16.resize(count);
    // A 12-bit ramp by default: i = 111 gives 4107 % 4096 = 11.
    for (std::size_t i = 0; i < count; ++i) caller.pixels16[i] = static_cast<std::uint16_t>((i * 37) % 4096);
    caller.result16.assign(count, 0);
    caller.result8.assign(count, 0);
    caller.work.assign(count, 0);
  }
  // Input of any other size keeps the previous samples.
  if (pixels.size() == count) caller.pixels16 = pixels;
  // The 8-bit copy keeps each sample modulo 256, so 300 becomes 44.
  caller.pixels8.assign(caller.pixels16.begin(), caller.pixels16.end());
  Codec_Buffers.wavelet = wavelet.get();
  Codec_Buffers.original8 = caller.pixels8.data();
  Codec_Buffers.original16 = caller.pixels16.data();
  Codec_Buffers.compare_after_decoding = 1;
  Codec_Buffers.work_image16 = caller.work.data();
  Codec_Buffers.work_stride = spiht_width;
  Codec_Buffers.precomputed = precomputed ? 1 : 0;
  Codec_Settings.bit_rate = spiht_rate;
  Processing_Options.filter_type = 1;  // "S+P" for the integer coders
  Processing_Options.levels = spiht_precomputed_levels;
  Pipeline_Buffers.width = spiht_width;
  Pipeline_Buffers.pixel_count = spiht_width * spiht_height;
  Pipeline_Buffers.output_image = caller.result8.data();
  Pipeline_Buffers.output_image16 = caller.result16.data();
  return caller;
}

void decode_spiht_input(Spiht_Decoder decoder, const std::uint8_t* data, std::size_t size) {
  set_up();
  spiht_caller(decoder == Spiht_Decoder::precomputed);
  write_file(spiht_file_name, data, size);
  float error = 0;
  std::uint16_t max_error = 0;
  survives([&] {
    switch (decoder) {
      case Spiht_Decoder::raw:
        spiht_decode_raw(&error, &max_error);
        break;
      case Spiht_Decoder::arithmetic:
        spiht_decode_ac(&error, &max_error);
        break;
      case Spiht_Decoder::integer:
        spiht_decode_int(&error, &max_error);
        break;
      case Spiht_Decoder::precomputed:
        spiht_decode_int_precomputed();
        break;
    }
  });
}

}  // namespace fuzz
