/*
 * Prepares the process for fuzz targets and gives them small shared helpers. set_up does its work
 * once per process: it moves into a fresh temporary folder that an exit handler later deletes,
 * makes fatal ends throw Fatal_End, and sends the standard output and the DICOM log to /dev/null.
 * The file and stream helpers abort when a file cannot be opened or written, so such a failure
 * shows as a crash rather than as a skipped input. Quiet_Stderr swaps the stdio stderr pointer for
 * one shared /dev/null stream until it is destroyed, and release_current_image frees the buffers a
 * load left in Current_Image.
 */
#include "fuzzing/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "images/current_image.h"
#include "images/dicom/dicom_log.h"
#include "platform/headless.h"
#include "subband/fatal_error.h"

namespace fuzz {

namespace {

void remove_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  // The current folder is the one being removed, so the process first leaves it; errors are
  // ignored because this runs at exit.
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  std::filesystem::remove_all(folder, ignored);
}

std::filesystem::path& work_folder() {
  static std::filesystem::path folder;
  return folder;
}

}  // namespace

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrova_fuzz_XXXXXX").string();
  // mkdtemp overwrites the XXXXXX in place, so afterwards pattern holds the name of the folder it
  // created.
  if (!mkdtemp(pattern.data())) std::abort();
  work_folder() = pattern;
  std::filesystem::current_path(work_folder());
  std::atexit([] { remove_folder(work_folder()); });

  set_fatal_hook([](const char*) { throw Fatal_End{}; });
  // Bad input may bring up a box or a dialog that no script answers: it is dismissed.
  platform::headless::set_failure_handler([](const std::string&) {});
  // The coders report on the standard output; the fuzzer's own report is on stderr.
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    // Output still buffered for descriptor 1 is flushed before that descriptor is redirected.
    std::fflush(stdout);
    dup2(null_fd, 1);
    close(null_fd);
  }
  log_open_file("/dev/null");
}

void write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

std::FILE* input_stream(const std::uint8_t* data, std::size_t size) {
  std::FILE* stream = size > 0 ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
  if (!stream) std::abort();
  return stream;
}

std::FILE* output_sink() {
  std::FILE* stream = std::fopen("/dev/null", "wb");
  if (!stream) std::abort();
  return stream;
}

Quiet_Stderr::Quiet_Stderr() : saved_(stderr) {
  static std::FILE* const sink = output_sink();
  stderr = sink;
}

Quiet_Stderr::~Quiet_Stderr() { stderr = saved_; }

void release_current_image() {
  // pixels8 may point at the DIB's own bits, which dib.reset releases, so it is freed only when it
  // is a separate block.
  if (Current_Image.pixels8 != Current_Image.dib_bits) std::free(Current_Image.pixels8);
  std::free(Current_Image.pixels16);
  Current_Image.pixels8 = nullptr;
  Current_Image.pixels16 = nullptr;
  Current_Image.dib_bits = nullptr;
  Current_Image.dib.reset();
}

}  // namespace fuzz
