// Throughput of the byte coders on English text and on a CT byte plane.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "coding/bit_context.h"
#include "coding/bit_file.h"
#include "coding/context_coder.h"
#include "coding/ppm.h"
#include "coding/shift_add_coder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes. A missing or unreadable file yields an empty vector, and each
// caller treats that as the cue to fall back to synthetic data.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// English text repeated up to `size` bytes (random words when no text is installed).
Bytes text_of_size(std::size_t size) {
  // An empty source means the text file is absent, so about 40000 bytes of random words are built
  // instead. Seeding with 1 gives the same word sequence on every run, which keeps the ratios
  // comparable from run to run.
  Bytes source = read_file("/usr/share/common-licenses/GPL-3");
  if (source.empty()) {
    std::mt19937 generator(1);
    const char* words[] = {"the ", "image ", "of ", "a ", "brain ", "slice ", "is ", "coded ", "\n"};
    while (source.size() < 40000) {
      // The modulus 9 covers all nine entries, the newline included.
      const char* w = words[generator() % 9];
      source.insert(source.end(), w, w + std::char_traits<char>::length(w));
    }
  }
  // Whole copies of the source are appended until the size is reached, and then resize trims the
  // last copy. For example, a 35000-byte source and a size of 262144 take 8 copies (280000 bytes),
  // cut back to 262144.
  Bytes text;
  while (text.size() < size) text.insert(text.end(), source.begin(), source.end());
  text.resize(size);
  return text;
}

// A 512 x 512 byte plane of a CT slice (bits 4..11), or a smooth synthetic one.
Bytes byte_plane() {
  // The pixels are taken to be the last 2 × 262144 bytes of the file, as little-endian 16-bit
  // samples. Bytes 0x34, 0x0A give 0x0A34 = 2612; shifting right by 4 gives 163, and the cast
  // keeps only bits 4..11.
  constexpr std::size_t pixels = 512 * 512;
  const Bytes file = read_file(std::filesystem::path(KESTROVA_DATA_DIR) / "ct-head" / "01.dcm");
  Bytes plane(pixels);
  if (file.size() >= 2 * pixels) {
    const std::uint8_t* data = file.data() + file.size() - 2 * pixels;
    for (std::size_t i = 0; i < pixels; ++i)
      plane[i] = static_cast<std::uint8_t>((data[2 * i] | (data[2 * i + 1] << 8)) >> 4);
  } else {
    // The fallback ramp rises by column / 4 plus row / 8. Index 1000 is column 488 of row 1,
    // giving 122, and the largest value is 127 + 63 = 190, so it fits a byte.
    for (std::size_t i = 0; i < pixels; ++i) plane[i] = static_cast<std::uint8_t>((i % 512) / 4 + (i / 512) / 8);
  }
  return plane;
}

// The bytes are left in an anonymous temporary file positioned at its end, so every run must
// rewind it before coding. The caller closes it.
std::FILE* file_with(const Bytes& bytes) {
  std::FILE* file = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  return file;
}

void run_ppm(benchmark::State& state, const Bytes& input) {
  std::FILE* in = file_with(input);
  const int order = static_cast<int>(state.range(0));
  // Each pass rewinds the input and opens a fresh output file, so ftell reports only this pass's
  // coded size.
  for (auto _ : state) {
    std::rewind(in);
    std::FILE* out_file = std::tmpfile();
    Bit_File* out = bitfile_wrap_stream(out_file);
    ppm_compress_file(in, out, order);
    bitfile_release_output(out);
    // The ratio is the input size over the output position taken after the bit file is released.
    // For example, 1 MiB coded into 262144 bytes gives 4.0.
    state.counters["ratio"] = static_cast<double>(input.size()) / std::ftell(out_file);
    std::fclose(out_file);
  }
  std::fclose(in);
  // Iterations × input size lets the report show bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void run_hcc(benchmark::State& state, const Bytes& input) {
  std::FILE* in = file_with(input);
  // The argument is narrowed to a byte: 6 for text and 10 for the byte plane.
  const auto limit = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    hcc_encode_file(in, out, limit);
    state.counters["ratio"] = static_cast<double>(input.size()) / std::ftell(out);
    std::fclose(out);
  }
  std::fclose(in);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// The shift-add coder under its "bits" method with 16 context bits.
void run_shift_add(benchmark::State& state, const Bytes& input) {
  std::FILE* in = file_with(input);
  // Sac_Settings is global, so these values stay set for any later benchmark in the process.
  Sac_Settings.context_bits = static_cast<int>(state.range(0));
  Sac_Settings.memory_limit_mb = 16;
  for (auto _ : state) {
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    // Restoring the in-use count after each pass makes every pass start from the same count
    // instead of adding onto the previous one.
    const auto memory_before = Sac_Memory.in_use;
    sac_set_streams(in, out);
    bits_model_encode();
    // The streams are cleared so the coder keeps no pointer to the output file closed below.
    sac_set_streams(nullptr, nullptr);
    Sac_Memory.in_use = memory_before;
    state.counters["ratio"] = static_cast<double>(input.size()) / std::ftell(out);
    std::fclose(out);
  }
  std::fclose(in);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_ShiftAddText256KB(benchmark::State& state) {
  // The static is built on the first call and reused by every later run of this benchmark.
  static const Bytes text = text_of_size(256 << 10);
  run_shift_add(state, text);
}
// Arg(16) reaches run_shift_add as state.range(0), the number of context bits.
BENCHMARK(BM_ShiftAddText256KB)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_ShiftAddBytePlane(benchmark::State& state) {
  static const Bytes plane = byte_plane();
  run_shift_add(state, plane);
}
BENCHMARK(BM_ShiftAddBytePlane)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_PpmText1MB(benchmark::State& state) {
  static const Bytes text = text_of_size(1 << 20);
  run_ppm(state, text);
}
BENCHMARK(BM_PpmText1MB)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_PpmText256KB(benchmark::State& state) {
  static const Bytes text = text_of_size(256 << 10);
  run_ppm(state, text);
}
BENCHMARK(BM_PpmText256KB)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_PpmBytePlane(benchmark::State& state) {
  static const Bytes plane = byte_plane();
  run_ppm(state, plane);
}
BENCHMARK(BM_PpmBytePlane)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_HashedContextText1MB(benchmark::State& state) {
  static const Bytes text = text_of_size(1 << 20);
  run_hcc(state, text);
}
BENCHMARK(BM_HashedContextText1MB)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_HashedContextBytePlane(benchmark::State& state) {
  static const Bytes plane = byte_plane();
  run_hcc(state, plane);
}
BENCHMARK(BM_HashedContextBytePlane)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
