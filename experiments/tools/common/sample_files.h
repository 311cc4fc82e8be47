// Grey sample files as the outside coder programs read and write them, and as the
// experiments read their reconstructions back: "P5" PGM with one byte per sample
// up to a maximum of 255 and two big-endian bytes above, and PGX ("PG", byte order,
// optional sign, depth, width, height) read as the image loader reads it and written
// with one byte per sample up to 8 bits and two bytes up to 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "images/pgx_file.h"
#include "platform/system.h"

struct Sample_Header {
  bool pgx = false;
  int width = 0;
  int height = 0;
  int max_value = 0;      // PGM: the header's maximum
  int depth = 0;          // PGX: the header's depth; PGM: the bits of the maximum (at least 8 for one-byte files)
  Pgx_Header pgx_header;  // PGX: the header line as the image loader reads it
  int bytes_per_sample() const;  // PGM
};

// Reads the header from the file's start. PGM fields are separated as pnm_skip_space
// skips them and the one separator byte after the maximum is consumed; a PGX header is
// read by the image loader's own routine. False when a check fails: magic bytes, width
// or height below 1, a PGM maximum outside 0..65535, a PGX byte order other than "ML"
// or "LM" or a depth outside 1..32.
bool read_sample_header(std::FILE* file, Sample_Header& header);

// Reads count samples in the header's layout, PGX words as stored (whatever the sign),
// as read_pgx_words takes them; false when the file ends first.
bool read_samples(std::FILE* file, const Sample_Header& header, std::uint16_t* out, std::size_t count);

struct Sample_Image {
  int width = 0;
  int height = 0;
  int depth = 8;  // significant bits, 1..16
  std::vector<std::uint16_t> samples;
};

// Whether a name ends in ".pgx" or ".PGX" (the file kind goes by the extension).
bool names_pgx(const std::string& path);

// A whole PGM or PGX file (the kind by its magic bytes), PGX samples as the image
// window reads them (signed ones lowered by the smallest). The depth is raised to cover
// the largest sample actually present. False with a reason on failure.
bool load_sample_image(const std::string& path, Sample_Image& image, std::string& error);

// Writes PGX for a ".pgx" name, else PGM (maximum 2^depth - 1, at least 255).
// Through a temporary file renamed into place: a failure leaves an older file of that
// name as it was, and no file where there was none. A run's file: not waited onto the disk.
bool save_sample_image(const std::string& path, const Sample_Image& image, std::string& error);

// Whole files of bytes; the writer is the platform's, through a temporary file.
bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes);
using platform::write_run_file;
