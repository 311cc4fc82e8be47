/*
 * Scratch-file plumbing for the MBWT codings: sizes taken with stat, whole-file writes that abort
 * on any failure, a reader that loads a file into memory and then hands out bytes or
 * most-significant-first bits through one checked cursor, and the two escape streams coded and
 * appended to a coded file.
 */
#include "experiments/mbwt_streams.h"

#include <sys/stat.h>

#include <cstdio>

#include "coding/bit_file.h"
#include "coding/context_coder.h"
#include "experiments/mbwt_quantisers.h"

long mbwt_file_size(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return -1;
  return static_cast<long>(info.st_size);
}

void mbwt_write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) coding_fatal_error("< MBWT > cannot create %s\n", path);
  // With an empty vector, fwrite is skipped and the write counts as done, so an empty file is a
  // valid result.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close is checked as well, because buffered bytes can still fail to reach the file when it
  // is closed.
  if (std::fclose(file) != 0 || !written) coding_fatal_error("< MBWT > cannot write %s\n", path);
}

Mbwt_Stream_Reader::Mbwt_Stream_Reader(const char* path) : path_(path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) coding_fatal_error("< MBWT > cannot open %s\n", path);
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes_.insert(bytes_.end(), buffer, buffer + n);
  std::fclose(file);
}

std::uint8_t Mbwt_Stream_Reader::next() {
  if (position_ >= bytes_.size()) coding_fatal_error("< MBWT > %s ends early\n", path_.c_str());
  return bytes_[position_++];
}

int Mbwt_Stream_Reader::next_bit() {
  // A mask of 0, as at the start, means the current byte is used up; the next byte is fetched
  // through next, so running off the end is fatal here too.
  if (mask_ == 0) {
    rack_ = next();
    mask_ = 0x80;
  }
  const int bit = (rack_ & mask_) ? 1 : 0;
  mask_ >>= 1;
  return bit;
}

void mbwt_append_escape_streams(const char* coded_path, std::uint8_t limit) {
  for (const char* name : {mbwt_flags_file, mbwt_words_file}) {
    // The coded file is reopened in append mode for each stream, so the flag stream always lands
    // before the word stream.
    std::FILE* out = std::fopen(coded_path, "ab");
    if (!out) coding_fatal_error("< MBWT > cannot open %s\n", coded_path);
    std::FILE* in = std::fopen(name, "rb");
    if (!in) coding_fatal_error("< MBWT > cannot open %s\n", name);
    hcc_encode_file(in, out, limit);
    std::fclose(in);
    if (std::fclose(out) != 0) coding_fatal_error("< MBWT > cannot write %s\n", coded_path);
  }
}
