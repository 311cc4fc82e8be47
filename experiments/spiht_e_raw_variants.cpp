/*
 * Runs the SPIHT_E integer pyramid through a lossless coding without SPIHT and reports the result.
 * The run transforms the slice in an unpadded work image, then write_sign_magnitude splits the
 * coefficients into a sign file and magnitude bit planes and codes the signs with the shift-add
 * coder. The magnitudes go through the hashed-context coder into spiht_file_name. Decoding then
 * rebuilds the coefficients for the inverse transform and the error measurement.
 * sign_magnitude_top_mask is the only link between writer and reader, so each read needs its own
 * write first. The raw 16-bit functions are a separate file format over the same band walk.
 */
#include "experiments/spiht_e_raw_variants.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "coding/bit_context.h"
#include "coding/bit_file.h"
#include "coding/context_coder.h"
#include "coding/spiht_header.h"
#include "experiments/codec_run.h"
#include "experiments/codec_state.h"
#include "experiments/results_report.h"
#include "experiments/spiht_e_experiment.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/system.h"
#include "subband/fatal_error.h"
#include "subband/int_wavelet2d.h"

// read_sign_magnitude shifts this down to 0, so a second read without a new write restores no
// magnitude bits.
std::uint32_t sign_magnitude_top_mask = 0;

namespace {

constexpr char magnitude_file[] = "buf.raw";
constexpr char sign_file[] = "z.z";
constexpr char coded_sign_file[] = "z.c";

// Deleter for File, so an early return 0 still closes whichever file did open.
struct File_Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

struct Input_Bits_Closer {
  void operator()(Bit_File* f) const { bitfile_close_input(f); }
};
using Input_Bits = std::unique_ptr<Bit_File, Input_Bits_Closer>;

// The work image as unsigned 16-bit words: a magnitude of 32768 has no signed form.
std::uint16_t* words() { return reinterpret_cast<std::uint16_t*>(Codec_Buffers.work_image16); }

// Writer and reader walk with the current stride and level count, so these must not change between
// them or the bits land at other positions.
template <typename Visit>
void visit_work_image(std::uint16_t rows, int decomposition, Visit visit) {
  visit_band_order(Codec_Buffers.work_stride, rows, Processing_Options.levels, decomposition, visit);
}

// The sign-magnitude files follow decomposition 5's order for that layout and
// decomposition 0's for every other: both cover the whole image.
int sign_magnitude_order() { return Processing_Options.decomposition == 5 ? 5 : 0; }

// Decomposition 1 walks like 0, because visit_band_order treats only 5 differently.
bool raw_order_known(int decomposition) { return decomposition == 0 || decomposition == 1 || decomposition == 5; }

// A negative result is the end of the file; it goes to report_fatal rather than being taken as a
// bit.
int read_bit(Bit_File* file, const char* name) {
  const int bit = bitfile_get_bit(file);
  if (bit < 0) {
    char message[96];
    std::snprintf(message, sizeof message, "< SPIHT_E raw > %s ends before its bits", name);
    report_fatal(message);
  }
  return bit;
}

}  // namespace

void write_sign_magnitude(std::uint16_t rows) {
  std::uint16_t* image = words();
  const std::size_t count = static_cast<std::size_t>(Codec_Buffers.work_stride) * rows;
  std::uint32_t all = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The OR of all magnitudes has the highest plane's bit set: magnitudes 5 and 12 give 0b1101,
    // so the top mask is 8 and four planes are written.
    const int v = static_cast<std::int16_t>(image[i]);
    all |= static_cast<std::uint32_t>(v < 0 ? -v : v);
  }
  // No set bit means no plane at all: the search for one stops at 0.
  sign_magnitude_top_mask = 0;
  // Starts above any 16-bit magnitude; with every coefficient 0 the loop ends leaving mask 0, and
  // no plane is written.
  for (std::uint32_t mask = 1u << 23; mask != 0; mask >>= 1)
    if (all & mask) {
      sign_magnitude_top_mask = mask;
      break;
    }

  Bit_File* magnitudes = bitfile_open_output(magnitude_file);
  Bit_File* signs = bitfile_open_output(sign_file);
  const int order = sign_magnitude_order();
  // The sign pass also replaces each coefficient with its magnitude in place, so the plane passes
  // below test magnitude bits; -32768 becomes the word 32768.
  visit_work_image(rows, order, [&](std::size_t i) {
    const int v = static_cast<std::int16_t>(image[i]);
    bitfile_put_bit(signs, v < 0 ? 1 : 0);
    image[i] = static_cast<std::uint16_t>(v < 0 ? -v : v);
  });
  // buf.raw holds one full band-order pass per plane, from the top mask down to bit 0.
  for (std::uint32_t mask = sign_magnitude_top_mask; mask != 0; mask >>= 1)
    visit_work_image(rows, order, [&](std::size_t i) { bitfile_put_bit(magnitudes, (image[i] & mask) ? 1 : 0); });
  bitfile_close_output(magnitudes);
  bitfile_close_output(signs);
  const char* const paths[2] = {sign_file, coded_sign_file};
  sac_main(0, paths);
}

void read_sign_magnitude(std::uint16_t rows) {
  std::uint16_t* image = words();
  // Closed on every way out: a fatal end that a caller's hook unwinds must not leak them.
  const Input_Bits magnitudes(bitfile_open_input(magnitude_file));
  const Input_Bits signs(bitfile_open_input(sign_file));
  const int order = sign_magnitude_order();
  // The caller must hand over a zeroed image, because each plane only ORs its set bits in.
  for (; sign_magnitude_top_mask != 0; sign_magnitude_top_mask >>= 1) {
    const std::uint32_t mask = sign_magnitude_top_mask;
    visit_work_image(rows, order, [&](std::size_t i) {
      if (read_bit(magnitudes.get(), magnitude_file)) image[i] = static_cast<std::uint16_t>(image[i] | mask);
    });
  }
  visit_work_image(rows, order, [&](std::size_t i) {
    // 0u - word is the two's complement negation, so a magnitude of 32768 comes back as the same
    // word, which is -32768 when read as int16.
    if (read_bit(signs.get(), sign_file)) image[i] = static_cast<std::uint16_t>(0u - image[i]);
  });
}

void expand_sign_file(std::uint16_t rows) {
  // The default member initialiser reads the old limit before the constructor body sets the new
  // one, and the destructor restores it on every exit.
  struct Limit_Kept final {
    explicit Limit_Kept(std::uint64_t bytes) { Sac_Settings.output_limit = bytes; }
    Limit_Kept(const Limit_Kept&) = delete;
    Limit_Kept& operator=(const Limit_Kept&) = delete;
    ~Limit_Kept() { Sac_Settings.output_limit = before; }
    std::uint64_t before = Sac_Settings.output_limit;
  };
  // One sign bit per coefficient, rounded up to whole bytes: 512 x 512 gives 262144 bits, a limit
  // of 32768 bytes.
  const std::uint64_t bits = std::uint64_t{Codec_Buffers.work_stride} * rows;
  const Limit_Kept limit((bits + 7) / 8);
  const char* const paths[2] = {coded_sign_file, sign_file};
  sac_main(1, paths);
}

int write_coefficients_raw(std::uint16_t rows) {
  std::FILE* file = std::fopen(magnitude_file, "w+b");
  if (!file) return -1;
  const int decomposition = Processing_Options.decomposition;
  if (raw_order_known(decomposition)) {
    const std::uint16_t* image = words();
    visit_work_image(rows, decomposition, [&](std::size_t i) {
      // Low byte first, then high byte.
      std::putc(image[i] & 0xFF, file);
      std::putc(image[i] >> 8, file);
    });
  }
  // Write errors are checked before fclose, which can fail on its own.
  const bool written = !std::ferror(file);
  return std::fclose(file) == 0 && written ? 0 : -1;
}

int read_coefficients_raw(std::uint16_t rows) {
  std::FILE* file = std::fopen(magnitude_file, "rb");
  if (!file) return -1;
  const int decomposition = Processing_Options.decomposition;
  if (raw_order_known(decomposition)) {
    std::uint16_t* image = words();
    bool short_file = false;
    visit_work_image(rows, decomposition, [&](std::size_t i) {
      const int low = std::getc(file);
      const int high = std::getc(file);
      if (low == EOF || high == EOF) short_file = true;
      // Both bytes are read before the test; a short file still finishes the walk and is then
      // fatal.
      image[i] = static_cast<std::uint16_t>((low & 0xFF) | (high & 0xFF) << 8);
    });
    if (short_file) {
      // Closed first, because report_fatal may leave this function without returning here.
      std::fclose(file);
      report_fatal("< SPIHT_E raw > buf.raw ends before the coefficients");
    }
  }
  return std::fclose(file) == 0 ? 0 : -1;
}

int run_spiht_experimental_raw(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                               const std::uint16_t* pixels16, std::uint16_t) {
  const std::uint16_t width = Pipeline_Buffers.width;
  // An empty image gives no run and no report.
  if (width == 0 || rows == 0 || Pipeline_Buffers.pixel_count <= 0) return 0;
  if (!spiht_e_samples_fit(owner, pixels16, static_cast<std::size_t>(width) * rows)) return 0;
  Codec_Buffers.original8 = pixels8;
  Codec_Buffers.original16 = pixels16;
  // t0 to t1 covers the transform and both encodings; t1 to t2 covers decoding and reconstruction.
  const std::uint32_t t0 = platform::tick_count_ms();
  // Row stride equals the width: no padding, unlike the SPIHT path.
  Codec_Buffers.work_stride = width;
  const auto line_length = static_cast<std::uint16_t>(std::max(rows, width));
  // work_image16 points at this copy of the slice until the function returns, on every path.
  Spiht_E_Work_Image work(static_cast<std::size_t>(width) * rows, rows, pixels8, pixels16);

  int_wavelet2d_forward(rows, line_length);
  write_sign_magnitude(rows);
  {
    File in(std::fopen(magnitude_file, "rb"));
    File out(std::fopen(spiht_file_name, "w+b"));
    if (!in || !out) return 0;
    hcc_encode_file(in.get(), out.get(), Codec_Settings.coder_order);
  }
  const std::uint32_t t1 = platform::tick_count_ms();
  // A negative size is clamped to 0 so that a missing file does not lower the sum.
  const long long coded_size = coded_file_size(spiht_file_name);
  const long long bit_file_size = std::max(0LL, coded_file_size(coded_sign_file));
  const long long output_size = std::max(0LL, coded_size) + bit_file_size;
  Codec_Buffers.output_byte_limit = static_cast<std::int32_t>(output_size);

  // read_sign_magnitude ORs bits into the image, so the transform's leftovers must be cleared.
  std::fill_n(Codec_Buffers.work_image16, static_cast<std::size_t>(width) * rows, std::int16_t{0});
  {
    File in(std::fopen(spiht_file_name, "rb"));
    File out(std::fopen(magnitude_file, "w+b"));
    if (!in || !out) return 0;
    // Overwrites the writer's buf.raw, so the reconstruction really comes from the coded file.
    hcc_decode_file(in.get(), out.get(), Codec_Settings.coder_order);
  }
  // The signs come back from the coded file the report counts, not from the writer's.
  expand_sign_file(rows);
  read_sign_magnitude(rows);
  int_wavelet2d_inverse(rows, line_length);
  // The reconstruction goes into the result buffer of the image's depth here.
  float squared_error_sum = 0.0f;
  std::uint16_t max_error = 0;
  int_reconstruct(pixels8, pixels16, rows, &squared_error_sum, &max_error);
  const std::uint32_t t2 = platform::tick_count_ms();

  Results_Figures figures =
      spiht_e_figures(t0, t1, t2, pixels16 != nullptr, rows, output_size, squared_error_sum, max_error);
  // Set after spiht_e_figures so that the report shows the coded sign file's size separately.
  figures.bit_file_size = bit_file_size;
  show_results_report(owner, results_report_text(Experiment_Kind::spiht_e_raw, figures));
  return 1;
}
