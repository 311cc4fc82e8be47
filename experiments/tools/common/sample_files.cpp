/*
 * Reads and writes the grey sample files that the outside coder programs use. read_sample_header
 * recognises a file by its first two bytes and leaves the stream at the first sample, so samples
 * can only be read after it. load_sample_image checks the sides and the remaining file length
 * before it allocates, then raises the depth to the largest sample. save_sample_image picks PGX or
 * PGM by the name's extension and hands the whole byte buffer to write_run_file in one call.
 * read_whole_file reads any file in 64 KiB chunks.
 */
#include "experiments/tools/common/sample_files.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "images/current_image.h"

namespace {

// Deleter for File: it closes the stream on every return path, and unique_ptr never calls it for a
// null pointer.
struct Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, Closer>;

// False when no decimal number follows the skipped separators, for example at the end of the file.
bool read_pgm_number(std::FILE* file, int& value) {
  pnm_skip_space(file);
  return std::fscanf(file, "%d", &value) == 1;
}

// Whether the file holds `bytes` more from its position: a damaged header must not have
// the reader take memory for samples that are not there.
bool file_holds(std::FILE* file, std::uint64_t bytes) {
  // A negative result from bytes_left counts as too short, so the comparison with an unsigned
  // count never wraps.
  const std::int64_t left = bytes_left(file);
  return left >= 0 && std::uint64_t(left) >= bytes;
}

}  // namespace

// One byte for a maximum up to 255 and two above it: a maximum of 255 gives 1, and 256 gives 2.
int Sample_Header::bytes_per_sample() const { return max_value <= 255 ? 1 : 2; }

bool read_sample_header(std::FILE* file, Sample_Header& h) {
  h = Sample_Header{};
  // Both bytes are read even for a one-byte file; EOF matches neither magic, so such a file is
  // rejected.
  const int a = std::fgetc(file), b = std::fgetc(file);
  if (a == 'P' && b == '5') {
    if (!read_pgm_number(file, h.width) || h.width < 1) return false;
    if (!read_pgm_number(file, h.height) || h.height < 1) return false;
    if (!read_pgm_number(file, h.max_value) || h.max_value < 0 || h.max_value > 65535) return false;
    // Takes the single separator byte after the maximum, so the samples start exactly at the next
    // byte; false if the file ends there.
    if (std::fgetc(file) == EOF) return false;
    // Two-byte files get at least 9 bits, one-byte files at least 8: a maximum of 15 gives 8, 300
    // gives 9, and 1023 gives 10.
    h.depth = std::max(h.max_value <= 255 ? 8 : 9, static_cast<int>(std::bit_width(unsigned(h.max_value))));
    return true;
  }
  if (a == 'P' && b == 'G') {
    h.pgx = true;
    // The rest of the PGX header line is parsed by the image loader's routine, and its depth is
    // used as stored.
    if (!read_pgx_header(file, h.pgx_header)) return false;
    h.width = h.pgx_header.width;
    h.height = h.pgx_header.height;
    h.depth = h.pgx_header.bits;
    return true;
  }
  return false;
}

bool read_samples(std::FILE* file, const Sample_Header& h, std::uint16_t* out, std::size_t count) {
  if (h.pgx) {
    std::vector<std::uint16_t> words;
    // Extra words beyond count are ignored; fewer than count fail.
    if (!read_pgx_words(file, h.pgx_header, words) || words.size() < count) return false;
    std::copy_n(words.begin(), count, out);
    return true;
  }
  const int bytes = h.bytes_per_sample();
  // Checked before the raw buffer is allocated, and the product is taken in 64 bits so it cannot
  // wrap.
  if (!file_holds(file, std::uint64_t(count) * bytes)) return false;
  std::vector<std::uint8_t> raw(count * std::size_t(bytes));
  if (std::fread(raw.data(), 1, raw.size(), file) != raw.size()) return false;
  // PGM's two-byte samples are most significant byte first.
  for (std::size_t i = 0; i < count; ++i)
    out[i] = bytes == 1 ? raw[i] : static_cast<std::uint16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
  return true;
}

// Only these two exact spellings match: ".Pgx" names are written as PGM.
bool names_pgx(const std::string& path) {
  const std::size_t n = path.size();
  return n >= 4 && (path.compare(n - 4, 4, ".pgx") == 0 || path.compare(n - 4, 4, ".PGX") == 0);
}

bool load_sample_image(const std::string& path, Sample_Image& image, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  Sample_Header h;
  if (!read_sample_header(file.get(), h)) {
    error = path + " is not a PGM or PGX file";
    return false;
  }
  // The sides are bounded before n is formed, so the product fits; PGX depths above 16 cannot fit
  // the 16-bit samples.
  if (h.width > image_side_limit || h.height > image_side_limit || (h.pgx && h.depth > 16)) {
    error = path + ": image size or depth not supported";
    return false;
  }
  const std::size_t n = std::size_t(h.width) * std::size_t(h.height);
  image.width = h.width;
  image.height = h.height;
  if (h.pgx) {
    // Read as the image window reads it, so that the coded samples are those it shows.
    std::int32_t smallest = 0;
    // The smallest value that read_pgx_samples reports is not used here.
    if (!read_pgx_samples(file.get(), h.pgx_header, image.samples, smallest)) {
      error = path + " is truncated or holds samples its header does not describe";
      return false;
    }
  } else {
    // Checked before samples is resized, so a damaged header cannot make it allocate for samples
    // the file lacks.
    if (!file_holds(file.get(), std::uint64_t(n) * h.bytes_per_sample())) {
      error = path + " is truncated";
      return false;
    }
    image.samples.assign(n, 0);
    if (!read_samples(file.get(), h, image.samples.data(), n)) {
      error = path + " is truncated";
      return false;
    }
  }
  // Example: a header depth of 12 with a largest sample of 5000 gives bit_width 13, so the depth
  // becomes 13.
  const std::uint16_t top = n ? *std::max_element(image.samples.begin(), image.samples.end()) : 0;
  image.depth = std::max(h.depth, static_cast<int>(std::bit_width(top)));
  return true;
}

bool save_sample_image(const std::string& path, const Sample_Image& image, std::string& error) {
  // The clamp keeps the shift defined. depth 4 gives a maximum of 255 (the floor), and depth 10
  // gives 1023.
  const int depth = std::clamp(image.depth, 1, 16);
  const bool pgx = names_pgx(path);
  char header[96];
  const int max_value = std::max(255, (1 << depth) - 1);
  const int header_length =
      pgx ? std::snprintf(header, sizeof header, "PG ML + %d %d %d\n", depth, image.width, image.height)
          : std::snprintf(header, sizeof header, "P5\n%d %d\n%d\n", image.width, image.height, max_value);
  // Both branches select two bytes exactly when the depth is above 8; the high byte is written
  // first.
  const bool two_bytes = pgx ? depth > 8 : max_value > 255;
  std::vector<std::uint8_t> out(header, header + header_length);
  out.reserve(out.size() + image.samples.size() * (two_bytes ? 2 : 1));
  for (std::uint16_t v : image.samples) {
    if (two_bytes) out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  // The header and samples go out as one buffer through the platform writer's temporary file.
  if (!write_run_file(path, out.data(), out.size())) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// The loop stops at the first short read; ferror tells a read error from the end of the file. An
// empty file gives no bytes and true.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  bytes.clear();
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) return std::ferror(file.get()) == 0;
  }
}
