// PGX (the JPEG 2000 test format) as every part of the program reads it: the image
// loader, the outside coder programs and the experiments reading their reconstructions.
// The routines live beside the loader in image_files.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct Pgx_Header {
  bool big_endian = true;  // "ML"; "LM" is least significant byte first
  bool is_signed = false;  // '-': two's complement samples
  int bits = 0;            // 1..32 as the header gives it
  int width = 0;
  int height = 0;
};

// The rest of the header line after the magic "PG": at most 254 characters ending with
// a line feed, holding the byte order "ML" or "LM", an optional sign, then bits (1..32),
// width and height (at least 1). False when a check fails.
bool read_pgx_header(std::FILE* file, Pgx_Header& header);

// The samples after the header line: width x height samples, a word each in the header's
// byte order, or one byte each for 8 bits or fewer when the data is exactly that long
// (other writers store them so). Lines beginning with '#' before them are skipped only
// when the file holds more than the samples; otherwise a first byte '#' is a sample. The
// words come back as stored. False for more than 16 bits, sides beyond image_side_limit, data of another
// length, or a file ending first; the size is checked before anything is allocated.
bool read_pgx_words(std::FILE* file, const Pgx_Header& header, std::vector<std::uint16_t>& words);

// The image's samples: signed ones as their values less the smallest, which `smallest`
// receives (0 for unsigned files); unsigned ones of 8 bits or fewer must fit a byte.
bool read_pgx_samples(std::FILE* file, const Pgx_Header& header, std::vector<std::uint16_t>& samples,
                      std::int32_t& smallest);
