// The "RESULTS" report that every compression experiment ends with: one layout,
// a few lines that differ by experiment. The text is a pure function of the
// experiment's kind and figures, so it can be checked without a window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/handles.h"

enum class Experiment_Kind {
  spiht,        // SPIHT with the raw-bit, arithmetic or integer coder
  spiht_e,      // SPIHT_E, reversible or float path
  spiht_e_raw,  // SPIHT_E pyramid with sign and magnitude files instead of SPIHT
  jpeg2000,     // outside JPEG 2000 coder
  jpegls,       // outside JPEG-LS coders
  mbwt,         // MBWT quantisers and codings
  mbwt_old,     // the older MBWT driver: no bit-rate line
};

struct Results_Figures {
  // The experiment's head lines, already formatted (see the *_report_head helpers;
  // the outside coders build their own).
  std::string head;
  std::int64_t compression_ms = 0;
  std::int64_t decompression_ms = 0;
  bool sixteen_bit = false;      // input size twice the pixel count, peak from peak_bits
  int peak_bits = 8;             // significant bits of a 16-bit image
  std::int64_t pixel_count = 0;  // Pipeline_Buffers.pixel_count
  std::int64_t width = 0;        // Pipeline_Buffers.width
  std::int64_t rows = 0;
  std::int64_t output_size = 0;  // bytes of the coded file(s)
  double mse = 0.0;              // mean squared error; 0 drops the PSNR line
  std::int64_t max_error = 0;
  std::int64_t basic_size = 0;     // mbwt: the coded stream without its escape streams
  std::int64_t clipped = 0;        // mbwt: indices clipped to the byte plane's 16 magnitude bits
  std::int64_t bit_file_size = 0;  // spiht_e_raw: the sign bit file
  double parameter0 = 0.0;         // spiht_e, spiht_e_raw: first test factor
  double parameter1 = 0.0;         // spiht_e, spiht_e_raw: second test factor
};

// Heads of the experiments that name their filters and levels.
std::string spiht_report_head(const std::string& kernel_name, int levels);
std::string spiht_e_report_head(const std::string& kernel_name, int levels);  // also spiht_e_raw
std::string mbwt_report_head(const std::string& kernel_name, int levels, double quality);
std::string mbwt_old_report_head(const std::string& kernel_name, int levels);

// Input size in bytes of the raw samples and the PSNR peak the report uses.
std::int64_t results_input_size(const Results_Figures& figures);
double results_peak(const Results_Figures& figures);

std::string results_report_text(Experiment_Kind kind, const Results_Figures& figures);

// Shows the text in a box captioned "RESULTS" with one OK button, owned by the
// window; returns when the user closes it.
void show_results_report(platform::Window owner, const std::string& text);
