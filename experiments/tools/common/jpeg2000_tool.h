// The JPEG 2000 coder programs "vm8_compress" and "vm8_expand" over OpenJPEG. They
// take the verification model's option words that the JPEG 2000 experiment passes;
// what OpenJPEG cannot do is accepted and named once on the standard error stream.
#pragma once

#include <string>
#include <vector>

struct Vm8_Compress_Options {
  std::string input, output;
  int levels = 5;
  std::string decomposition = "mallat";
  std::string general_decomposition;  // "-Fgen_decomp"
  bool reversible = false;
  std::string quantisation = "explicit";  // "explicit", "implicit", "GSQ", "TCQ"
  double gsq_step = 0.0;
  std::string kernels_folder;
  int kernel = 0;  // 0: the transform's own (9/7 or 5/3)
  std::string order = "L";
  int layers = 1;
  double first_layer_rate = 0.0;            // 0: one layer at the target rate
  double rate = 0.0;                        // bits per pixel; 0: every pass kept
  int tile_height = 0, tile_width = 0;      // "-Ftiles h w"; 0: one tile
  int block_height = 64, block_width = 64;  // "-Cblk h w"
};

struct Vm8_Expand_Options {
  std::string input, output;
  double truncation_rate = 0.0;  // bits per pixel of the stream decoded; 0: all
};

// Parses the arguments after the program name; false with a reason.
bool parse_vm8_compress(const std::vector<std::string>& args, Vm8_Compress_Options& options, std::string& error);
bool parse_vm8_expand(const std::vector<std::string>& args, Vm8_Expand_Options& options, std::string& error);

// The programs: 0 on success, non-zero on any failure, with no output file left behind then.
int vm8_compress_main(int argc, char** argv);
int vm8_expand_main(int argc, char** argv);
