// What every fuzz target shares: a private working folder (the coders read and write
// fixed file names in the current folder), fatal ends that unwind back to the target
// instead of ending the process, and quiet output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// Thrown by the fatal hook: report_fatal, require_memory, coding_fatal_error and the
// shift-add coder's failures all come back to the target as this.
struct Fatal_End {};

// Once per process (each target calls it first, every input): a fresh temporary folder as
// the current folder, the fatal hook, a headless front end whose boxes and dialogs nobody
// answers, the standard output and the DICOM log sent to /dev/null.
void set_up();

// Runs the code under test; a fatal end is an accepted outcome for bad input.
template <class Run>
bool survives(Run run) {
  try {
    run();
    return true;
  } catch (const Fatal_End&) {
    return false;
  }
}

void write_file(const std::string& name, const std::uint8_t* data, std::size_t size);

// The bytes as a stream to read (none: an empty stream), and a stream that swallows output.
std::FILE* input_stream(const std::uint8_t* data, std::size_t size);
std::FILE* output_sink();

// The streams of a byte coder's target: the input after its first byte (the coder's
// parameter), and the output sink; closed when the target returns.
struct Coder_Streams final {
  Coder_Streams(const std::uint8_t* data, std::size_t size)
      : in(input_stream(data + 1, size - 1)), out(output_sink()) {}
  ~Coder_Streams() {
    std::fclose(in);
    std::fclose(out);
  }
  Coder_Streams(const Coder_Streams&) = delete;
  Coder_Streams& operator=(const Coder_Streams&) = delete;
  std::FILE* in;
  std::FILE* out;
};

// While alive, what the code under test prints on the standard error stream through
// stdio goes nowhere (the outside coder programs name every refusal there); the
// sanitizers' and the fuzzer's reports still reach file descriptor 2.
class Quiet_Stderr final {
 public:
  Quiet_Stderr();
  ~Quiet_Stderr();
  Quiet_Stderr(const Quiet_Stderr&) = delete;
  Quiet_Stderr& operator=(const Quiet_Stderr&) = delete;

 private:
  std::FILE* saved_;
};

// Frees what a successful load handed over through Current_Image.
void release_current_image();

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
