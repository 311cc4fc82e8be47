/*
 * Builds the text of the RESULTS report from an experiment's kind and figures, and shows it in a
 * box. layout_of picks the few lines that differ by kind. results_report_text appends every line
 * through append, which formats printf-style onto the growing string. The *_report_head helpers
 * build the head lines that the figures carry in.
 */
#include "experiments/results_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "platform/message_box.h"

namespace {

void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats twice: the first vsnprintf only measures, so the second needs its own copy of the
// arguments, because a va_list is used up once read. The string grows by one for the terminator
// vsnprintf writes and is cut back afterwards. An empty or failed format appends nothing.
void append(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    const std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data() + old, static_cast<std::size_t>(n) + 1, format, again);
    out.resize(old + static_cast<std::size_t>(n));
  }
  va_end(again);
}

// The lines in which the experiments differ.
struct Layout {
  const char* output_line;
  const char* decompression_line;
  const char* bit_rate_line;      // null: no bit-rate line
  bool bit_rate_per_pixel_count;  // output size * 8 / pixel count instead of / (width * rows)
};

// jpeg2000, jpegls and any value outside the listed kinds take the layout after the switch. That
// layout has no blank line after Output, one blank line after the decompression time, and a bit
// rate over width x rows.
Layout layout_of(Experiment_Kind kind) {
  switch (kind) {
    case Experiment_Kind::spiht:
    case Experiment_Kind::mbwt:
      return {"\tOutput:\n\n\tCompression Time:   %lld ms\n", "\tDecompression Time: %lld ms\n\n",
              "\tBit rate:  %.3f\n\n", false};
    case Experiment_Kind::spiht_e:
    case Experiment_Kind::spiht_e_raw:
      return {"\tOutput:\n\tCompression Time:   %lld ms\n", "\tDecompression Time: %lld ms\n", "\tBit rate:  %.3f\n",
              true};
    case Experiment_Kind::mbwt_old:
      return {"\tOutput:\n\tCompression Time:   %lld ms\n", "\tDecompression Time: %lld ms\n", nullptr, false};
    case Experiment_Kind::jpeg2000:
    case Experiment_Kind::jpegls:
      break;
  }
  return {"\tOutput:\n\tCompression Time:   %lld ms\n", "\tDecompression Time: %lld ms\n\n", "\tBit rate:  %.3f\n\n",
          false};
}

}  // namespace

std::string spiht_report_head(const std::string& kernel_name, int levels) {
  std::string out;
  append(out, "\tSPIHT Compression is FINISHED !!!\n\tFilters: %s, Levels: %d\n\n", kernel_name.c_str(), levels);
  return out;
}

std::string spiht_e_report_head(const std::string& kernel_name, int levels) {
  std::string out;
  append(out, "\tOriginal SPIHT Compression FINISHED !!!\n\tFilters: %s, Levels: %d\n\n", kernel_name.c_str(), levels);
  return out;
}

std::string mbwt_report_head(const std::string& kernel_name, int levels, double quality) {
  std::string out;
  append(out, "\tMBWT Compression is FINISHED !!!\n\tFilters: %s, Levels: %d, Quality: %.2f\n\n", kernel_name.c_str(),
         levels, quality);
  return out;
}

std::string mbwt_old_report_head(const std::string& kernel_name, int levels) {
  std::string out;
  append(out, "\tMBWT Compression FINISHED !!!\n\tFilters: %s, Levels: %d\n\n", kernel_name.c_str(), levels);
  return out;
}

// Bytes of the raw input, two per sample for 16-bit images.
std::int64_t results_input_size(const Results_Figures& f) { return f.sixteen_bit ? 2 * f.pixel_count : f.pixel_count; }

// For 8 bits the peak is 255² = 65025. For 16 bits it is the top value of peak_bits bits, squared;
// peak_bits 12 gives 4095² = 16769025.
double results_peak(const Results_Figures& f) {
  if (!f.sixteen_bit) return 65025.0;
  const double top = std::ldexp(1.0, f.peak_bits) - 1.0;
  return top * top;
}

std::string results_report_text(Experiment_Kind kind, const Results_Figures& f) {
  const Layout layout = layout_of(kind);
  const std::int64_t input_size = results_input_size(f);
  std::string out = f.head;
  append(out, layout.output_line, static_cast<long long>(f.compression_ms));
  append(out, layout.decompression_line, static_cast<long long>(f.decompression_ms));
  append(out, "\tSize of Input File: %lld\n", static_cast<long long>(input_size));
  append(out, "\tSize of Output File: %lld\n", static_cast<long long>(f.output_size));
  if (kind == Experiment_Kind::mbwt)
    append(out, "\t\t(size of Basic File: %lld)\n", static_cast<long long>(f.basic_size));
  if (kind == Experiment_Kind::spiht_e_raw)
    append(out, "\t\tSize of Bit File: %lld\n", static_cast<long long>(f.bit_file_size));
  // A zero output size gives an infinite ratio in double arithmetic, which prints as inf.
  append(out, "\tCompression Ratio:  %.2f\n", static_cast<double>(input_size) / static_cast<double>(f.output_size));
  const double bits = static_cast<double>(f.output_size) * 8.0;
  // spiht_e and spiht_e_raw divide by pixel_count, the others by width x rows. Example: 32768
  // bytes over 512 x 512 pixels is 1.000 bit per pixel.
  const double pixels = layout.bit_rate_per_pixel_count ? static_cast<double>(f.pixel_count)
                                                        : static_cast<double>(f.width) * static_cast<double>(f.rows);
  if (layout.bit_rate_line) append(out, layout.bit_rate_line, bits / pixels);
  if (kind == Experiment_Kind::spiht_e_raw)
    append(out, "\t\tSign Bit rate:  %.3f\n", static_cast<double>(f.bit_file_size) * 8.0 / pixels);
  append(out, "\tMean Square Error:  %.3f\n", f.mse);
  append(out, "\tMaximum Error:  %lld\n", static_cast<long long>(f.max_error));
  // A clipped run must not read as a normal one.
  if (kind == Experiment_Kind::mbwt && f.clipped > 0)
    append(out, "\tCoefficients clipped to 65535:  %lld\n", static_cast<long long>(f.clipped));
  if (kind == Experiment_Kind::spiht_e || kind == Experiment_Kind::spiht_e_raw) {
    append(out, "\tParameter 0:  %.4f\n", f.parameter0);
    append(out, "\tParameter 1:  %.2f\n", f.parameter1);
  }
  // A zero error drops the line, because the ratio would be infinite. Example: an 8-bit MSE of 10
  // gives 10·log10(6502.5) ≈ 38.131.
  if (f.mse != 0.0) append(out, "\tPeak Signal to Noise Ratio: %.3f\n", 10.0 * std::log10(results_peak(f) / f.mse));
  return out;
}

void show_results_report(platform::Window owner, const std::string& text) {
  platform::message_box(owner, text, "RESULTS", platform::Box_Buttons::ok);
}
