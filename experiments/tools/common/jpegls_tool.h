// The JPEG-LS coder programs over CharLS: "jpegls" / "jpeglsd" and the pair
// "jpegls_s" / "jpeglsd_s", which code grey images alike. The encoder takes
//   [-r<reset>] [-e<near>] [-Ta<t1>] [-Tb<t2>] [-Tc<t3>] image.pgm|image.pgx -o<stream>
// and the decoder   stream output.pgm|output.pgx.
#pragma once

#include <string>
#include <vector>

struct Jpegls_Encode_Options {
  std::string input, output;
  int near_lossless = 0;
  int reset = 0;               // 0: the standard's default
  int t1 = 0, t2 = 0, t3 = 0;  // 0: the standard's defaults
};

bool parse_jpegls_encode(const std::vector<std::string>& args, Jpegls_Encode_Options& options, std::string& error);

// The programs: 0 on success, non-zero on any failure, with no output file left behind then.
// `program` names the program in messages.
int jpegls_encode_main(int argc, char** argv, const char* program);
int jpegls_decode_main(int argc, char** argv, const char* program);
