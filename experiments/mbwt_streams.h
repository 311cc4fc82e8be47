// Scratch-file helpers shared by the MBWT codings: whole-file reads with a
// checked cursor, writes, sizes, and the escape streams appended to a coded file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Size in bytes as the file system reports it; -1 when the file is missing.
long mbwt_file_size(const char* path);

// Writes the bytes to a new file (created or truncated); a failure is a fatal coding error.
void mbwt_write_file(const char* path, const std::vector<std::uint8_t>& bytes);

// The bytes of a scratch file read front to back. Reading past the end is a
// fatal coding error naming the file (a stream shorter than its map).
class Mbwt_Stream_Reader final {
 public:
  explicit Mbwt_Stream_Reader(const char* path);
  std::uint8_t next();
  // Bits most significant first, as a Bit_File writes them.
  int next_bit();

 private:
  std::string path_;
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
  std::uint8_t mask_ = 0;
  std::uint8_t rack_ = 0;
};

// When a quantiser wrote escapes: codes "bi.out", then "bib.out", with the
// hashed-context coder at the limit, appended to `coded_path`.
void mbwt_append_escape_streams(const char* coded_path, std::uint8_t limit);
