// What the JPEG 2000 and JPEG-LS experiments share around their outside coder
// programs: finding and starting them, the real-number arguments, reading the
// decoder's reconstruction back and measuring it, and the run from the removal of
// stale scratch files to the "RESULTS" report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "experiments/results_report.h"
#include "platform/handles.h"

inline constexpr const char* outside_coded_file = "comp.qrn";

// A real-number argument: at most 7 significant digits in the general format, trailing
// zeros dropped, an integral value keeping its decimal point (2 is written "2.").
std::string real_argument(double value);

// The program's file: in the running program's own folder first, then in the absolute
// folders of the search path, never in the current folder. "" when not found.
std::string find_outside_program(const std::string& name);

// Starts the program found for `program` with the arguments (argument 0 is replaced by
// the program's path) and waits for it. True only when it ran and exited with 0.
bool run_outside_program(const std::string& program, const std::vector<std::string>& arguments);

// Reads the reconstruction file `name` (PGM or PGX, by its magic bytes) into buffer8
// (a PGM of at most 255) or buffer16, Pipeline_Buffers.width x rows samples. The file's
// size must match the image and hold every sample. 1 on success, 0 otherwise.
int read_reconstruction_file(const char* name, std::uint8_t* buffer8, std::uint16_t* buffer16, std::uint16_t rows);
// "rec.pgm" into buffer8, else "rec.pgx" into buffer16.
int read_reconstruction(std::uint8_t* buffer8, std::uint16_t* buffer16, std::uint16_t rows);

// Compares the read-back samples (read8 or read16, the source's depth) with the source,
// copies them into Pipeline_Buffers' result buffer of that depth and clears the other
// result pointer; the sum of squared errors and the largest error come back.
void reconstruction_error(const std::uint8_t* pixels8, const std::uint16_t* pixels16, const std::uint8_t* read8,
                          const std::uint16_t* read16, std::uint16_t rows, float* error_sum, std::uint16_t* max_error);

// One run of an outside encoder and decoder over the window's image file.
struct Outside_Run {
  std::string input;                      // the image file coded, never removed or written
  std::string encoder;                    // program file looked up
  std::vector<std::string> encoder_args;  // argument 0 included
  std::string decoder;
  std::vector<std::string> decoder_args;
  std::string reconstruction;  // the file the decoder writes
  Experiment_Kind kind = Experiment_Kind::jpeg2000;
  std::string head;  // the report's head lines
};

// Removes "comp.qrn" and the reconstruction, runs the encoder, takes the coded size,
// runs the decoder, reads and measures the reconstruction and shows the report.
// A program that is missing or fails shows "Problems with external coding program"
// (or "... decoding program"); that and an unreadable reconstruction return 0. An input
// that is one of the files the run removes and writes (by any path or link to it) is
// refused with a message before anything is touched.
int run_outside_coders(platform::Window owner, const Outside_Run& run, std::uint16_t rows, const std::uint8_t* pixels8,
                       const std::uint16_t* pixels16);
