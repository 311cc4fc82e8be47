/*
 * Runs an outside encoder and decoder, looked up in the program folder and then in the absolute
 * PATH entries, and measures the result against the source image. The order matters: first make
 * sure the input is not one of the output files, then remove stale outputs, encode, check the
 * coded size, decode, read the reconstruction back at the image's size, and finally compute the
 * squared and largest errors. The reconstruction is also copied into the output buffer of the same
 * depth, and a results report closes the run.
 */
#include "experiments/outside_coders.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "experiments/codec_run.h"
#include "experiments/tools/common/sample_files.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/message_box.h"
#include "platform/system.h"

namespace {

// Tests execute permission for the current user via access(2).
bool executable_file(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

void problem_box(platform::Window owner, const char* text) {
  platform::message_box(owner, text, "Error", platform::Box_Buttons::ok, platform::Box_Icon::error);
}

// Whether both paths reach one existing file, links followed.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  // The error_code overload does not throw; a path that does not exist gives false.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string real_argument(double value) {
  char text[64];
  // %#.7g always keeps the decimal point, and the trailing zeros are then cut: 0.5 becomes "0.5",
  // 2 becomes "2." and 1e-10 becomes "1.e-10".
  std::snprintf(text, sizeof text, "%#.7g", value);
  std::string out = text;
  // Trailing zeros of the digits go, the point stays.
  const std::size_t exponent = out.find_first_of("eE");
  std::string digits = out.substr(0, exponent);
  const std::string tail = exponent == std::string::npos ? "" : out.substr(exponent);
  if (digits.find('.') != std::string::npos) digits.erase(digits.find_last_not_of('0') + 1);
  return digits + tail;
}

std::string find_outside_program(const std::string& name) {
  // Only bare program names are searched for; a name that contains a slash finds nothing.
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const std::string own = platform::program_folder();
  if (!own.empty() && executable_file(own + name)) return own + name;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t start = 0;
  // Using <= also visits the empty entry after a trailing colon; each round moves start one
  // position past the colon just found.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    // Empty and relative entries would name the current folder: skipped.
    if (!folder.empty() && folder[0] == '/') {
      const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
      if (executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

bool run_outside_program(const std::string& program, const std::vector<std::string>& arguments) {
  const std::string file = find_outside_program(program);
  if (file.empty()) return false;
  std::vector<std::string> argv = arguments;
  // An empty argument list gets one slot, and argv[0] always becomes the resolved path; the run
  // counts as successful only with exit status 0.
  if (argv.empty()) argv.emplace_back();
  argv[0] = file;
  return platform::run_program(argv) == 0;
}

int read_reconstruction_file(const char* name, std::uint8_t* buffer8, std::uint16_t* buffer16, std::uint16_t rows) {
  if (!buffer8 && !buffer16) return 0;
  std::unique_ptr<std::FILE, Closer> file(std::fopen(name, "rb"));
  if (!file) return 0;
  Sample_Header header;
  if (!read_sample_header(file.get(), header)) return 0;
  // An 8-bit buffer cannot take a PGX file or one whose maximum value is above 255.
  if (buffer8 && (header.pgx || header.max_value > 255)) return 0;
  // A reconstruction of another size is not this image's.
  if (header.width != Pipeline_Buffers.width || header.height != rows) return 0;
  const std::size_t n = std::size_t(Pipeline_Buffers.width) * rows;
  // 16-bit samples are read through read_samples, while 8-bit samples are read raw as exactly n
  // bytes.
  if (buffer16) return read_samples(file.get(), header, buffer16, n) ? 1 : 0;
  return std::fread(buffer8, 1, n, file.get()) == n ? 1 : 0;
}

int read_reconstruction(std::uint8_t* buffer8, std::uint16_t* buffer16, std::uint16_t rows) {
  return read_reconstruction_file(buffer8 ? "rec.pgm" : "rec.pgx", buffer8, buffer16, rows);
}

void reconstruction_error(const std::uint8_t* pixels8, const std::uint16_t* pixels16, const std::uint8_t* read8,
                          const std::uint16_t* read16, std::uint16_t rows, float* error_sum, std::uint16_t* max_error) {
  const std::size_t width = Pipeline_Buffers.width;
  double sum = 0.0;
  int largest = 0;
  // The loops go column by column but index row-major, which leaves the sums and the maximum
  // unchanged.
  for (std::size_t x = 0; x < width; ++x)
    for (std::size_t y = 0; y < rows; ++y) {
      const std::size_t i = y * width + x;
      const int v = pixels16 ? read16[i] : read8[i];
      const int source = pixels16 ? pixels16[i] : pixels8[i];
      // Absolute difference taken in int: v = 10 against a source of 250 gives 240.
      const int e = v > source ? v - source : source - v;
      sum += double(e) * double(e);
      if (e > largest) largest = e;
      if (pixels16 && Pipeline_Buffers.output_image16)
        Pipeline_Buffers.output_image16[i] = static_cast<std::uint16_t>(v);
      if (!pixels16 && Pipeline_Buffers.output_image) Pipeline_Buffers.output_image[i] = static_cast<std::uint8_t>(v);
    }
  // After the loop, the output pointer of the depth that was not used is set to null.
  if (pixels16)
    Pipeline_Buffers.output_image = nullptr;
  else
    Pipeline_Buffers.output_image16 = nullptr;
  *error_sum = static_cast<float>(sum);
  *max_error = static_cast<std::uint16_t>(largest);
}

int run_outside_coders(platform::Window owner, const Outside_Run& run, std::uint16_t rows, const std::uint8_t* pixels8,
                       const std::uint16_t* pixels16) {
  if (!pixels8 && !pixels16) return 0;
  // The run removes and writes these files: never when one of them is the image itself.
  for (const std::string& output : {std::string(outside_coded_file), run.reconstruction})
    if (same_file(run.input, output)) {
      const std::string text = "The image file is the coding programs' output file " + output +
                               ": save the image under another name to code it.";
      problem_box(owner, text.c_str());
      return 0;
    }
  // Stale files of an earlier run are never measured as this run's.
  std::remove(outside_coded_file);
  std::remove(run.reconstruction.c_str());
  const std::uint32_t t0 = platform::tick_count_ms();
  if (!run_outside_program(run.encoder, run.encoder_args)) {
    std::remove(outside_coded_file);
    problem_box(owner, "Problems with external coding program");
    return 0;
  }
  const std::uint32_t t1 = platform::tick_count_ms();
  const long long output_size = coded_file_size(outside_coded_file);
  // A missing or empty coded file counts as a failed encoder run.
  if (output_size <= 0) {
    problem_box(owner, "Problems with external coding program");
    return 0;
  }
  // Removed again right before decoding, so any reconstruction found afterwards can only come from
  // this decoder.
  std::remove(run.reconstruction.c_str());
  if (!run_outside_program(run.decoder, run.decoder_args)) {
    std::remove(run.reconstruction.c_str());
    problem_box(owner, "Problems with external decoding program");
    return 0;
  }
  const std::uint32_t t2 = platform::tick_count_ms();

  const std::size_t n = std::size_t(Pipeline_Buffers.width) * rows;
  // Only the buffer of the image's depth is allocated; the empty one is passed on but never read.
  std::vector<std::uint8_t> read8(pixels16 ? 0 : n);
  std::vector<std::uint16_t> read16(pixels16 ? n : 0);
  if (!read_reconstruction_file(run.reconstruction.c_str(), pixels16 ? nullptr : read8.data(),
                                pixels16 ? read16.data() : nullptr, rows))
    return 0;
  float error_sum = 0.0f;
  std::uint16_t max_error = 0;
  reconstruction_error(pixels8, pixels16, read8.data(), read16.data(), rows, &error_sum, &max_error);
  const float mse = error_sum / static_cast<float>(Pipeline_Buffers.pixel_count);
  const Results_Figures figures =
      run_figures(run.head, t0, t1, t2, pixels16 != nullptr, rows, output_size, mse, max_error);
  show_results_report(owner, results_report_text(run.kind, figures));
  return 1;
}
