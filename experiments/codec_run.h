// What the codec runs share around their coders: the run's wavelet object, the
// coded file's size, and the figures of the "RESULTS" report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "experiments/results_report.h"

// The coded file's size from the file system; -1 when it cannot be opened for reading.
long long coded_file_size(const char* name);

// The size of "comp.qrn" after encoding, also kept in Codec_Buffers.output_byte_limit;
// -1 (the limit unchanged) when the file cannot be opened.
long long take_spiht_file_size();

// The float wavelet object of Processing_Options.filter_type in Codec_Buffers.wavelet
// for the length of a run: deleted and the field cleared on every way out.
class Codec_Wavelet_Lease final {
 public:
  Codec_Wavelet_Lease();
  ~Codec_Wavelet_Lease();
  Codec_Wavelet_Lease(const Codec_Wavelet_Lease&) = delete;
  Codec_Wavelet_Lease& operator=(const Codec_Wavelet_Lease&) = delete;
};

// The figures every run reports, from its tick counts (start, end of encoding, end
// of decoding), the image's depth and rows, Pipeline_Buffers and Codec_Buffers.peak_bits.
Results_Figures run_figures(std::string head, std::uint32_t t0, std::uint32_t t1, std::uint32_t t2, bool sixteen_bit,
                            int rows, long long output_size, double mse, int max_error);

// The clamp of a 16-bit reconstruction: the coded image's own top, 2^Codec_Buffers.peak_bits - 1
// (set from that image before each run), and never below its largest sample.
int coded_image_top(const std::uint16_t* pixels16, std::size_t count);
