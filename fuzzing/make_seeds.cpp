// Writes the seed inputs of the coders' fuzz targets with our own encoders:
//   fuzz_make_seeds <corpus folder> <data folder>
// The source is a 128 x 136 crop of the first slice of the head CT study (its samples, and a
// byte plane of them); only the coded streams are written, never the study itself. The
// experiments' targets get the streams and scratch files of their encoders and programs,
// made from small corners of the crop.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coding/adaptive_arithmetic.h"
#include "coding/bit_context.h"
#include "coding/bit_file.h"
#include "coding/context_coder.h"
#include "coding/lzw.h"
#include "coding/ppm.h"
#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "experiments/codec_state.h"
#include "experiments/copez.h"
#include "experiments/map_scan.h"
#include "experiments/mbwt_quantisers.h"
#include "experiments/spiht_e_raw_variants.h"
#include "experiments/tools/common/jpeg2000_tool.h"
#include "experiments/tools/common/jpegls_tool.h"
#include "experiments/tools/common/sample_files.h"
#include "fuzzing/experiment_caller.h"
#include "fuzzing/spiht_caller.h"
#include "images/dicom/dicom_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "subband/int_wavelet2d.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const Bytes& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A seed: the parameter bytes the target reads first, then the coded file.
void write_seed(const fs::path& path, const Bytes& parameters, const std::string& coded) {
  Bytes seed = parameters;
  const Bytes stream = read_file(coded);
  seed.insert(seed.end(), stream.begin(), stream.end());
  write_file(path, seed);
  std::printf("%s: %zu bytes\n", path.c_str(), seed.size());
}

std::vector<std::uint16_t> ct_crop(const fs::path& data) {
  const std::string path = (data / "ct-head" / "01.dcm").string();
  Dicom_Image* images = nullptr;
  int count = 0;
  std::vector<std::uint16_t> crop;
  // An unreadable study yields an empty crop, which main reports before exiting with 1.
  if (dicom_read(path.c_str(), &images, &count, 0) != 0 || count < 1) return crop;
  const Dicom_Image& image = images[0];
  const auto* samples = static_cast<const std::uint16_t*>(image.data);
  // The crop is centred in the slice, and samples are read as 16-bit values.
  const int left = image.width / 2 - fuzz::spiht_width / 2, top = image.height / 2 - fuzz::spiht_height / 2;
  for (int y = 0; y < fuzz::spiht_height; ++y)
    for (int x = 0; x < fuzz::spiht_width; ++x)
      crop.push_back(samples[static_cast<std::size_t>(top + y) * image.width + left + x]);
  // Freed only after every sample has been copied into crop.
  dicom_free(images, count);
  return crop;
}

void spiht_seeds(const fs::path& corpus, const std::vector<std::uint16_t>& crop) {
  // Makes four seed sets per encoder: the target rate and 0.25, each with 8-bit and 16-bit output,
  // named for example full_8bit or low_16bit.
  for (float rate : {fuzz::spiht_rate, 0.25f})
    for (int eight_bit : {0, 1}) {
      const std::string suffix =
          std::string(rate == fuzz::spiht_rate ? "full" : "low") + (eight_bit ? "_8bit" : "_16bit");
      // Before each encoder the caller is set up anew, and the bit rate is set after that call.
      fuzz::spiht_caller(false, crop);
      Codec_Settings.bit_rate = rate;
      spiht_encode_raw(fuzz::spiht_height, eight_bit);
      write_seed(corpus / "spiht_raw" / suffix, {}, spiht_file_name);
      fuzz::spiht_caller(false, crop);
      Codec_Settings.bit_rate = rate;
      spiht_encode_ac(fuzz::spiht_height, eight_bit);
      write_seed(corpus / "spiht_ac" / suffix, {}, spiht_file_name);
      fuzz::spiht_caller(false, crop);
      Codec_Settings.bit_rate = rate;
      spiht_encode_int(fuzz::spiht_height, eight_bit);
      write_seed(corpus / "spiht_int" / suffix, {}, spiht_file_name);
      // The precomputed coder codes the caller's integer pyramid.
      fuzz::Spiht_Caller& caller = fuzz::spiht_caller(true, crop);
      Codec_Settings.bit_rate = rate;
      // Samples are shifted right by 4 (4095 becomes 255) into the caller's work buffer before the
      // forward transform runs.
      for (std::size_t i = 0; i < crop.size(); ++i) caller.work[i] = static_cast<std::int16_t>(crop[i] >> 4);
      // Filter type 4 and decomposition 0 apply to the forward transform only; the filter type
      // goes back to 1 before coding.
      Processing_Options.filter_type = 4;
      Processing_Options.decomposition = 0;
      // A failed transform is only printed, and the seed is still written.
      if (!int_wavelet2d_forward(fuzz::spiht_height, fuzz::spiht_width)) std::printf("pyramid failed\n");
      Processing_Options.filter_type = 1;
      spiht_encode_int_precomputed(fuzz::spiht_height, eight_bit);
      write_seed(corpus / "spiht_precomputed" / suffix, {}, spiht_file_name);
    }
}

void coder_seeds(const fs::path& corpus, const Bytes& plain) {
  // Each coder below reads the scratch file plain and writes packed, which write_seed then puts
  // behind the target's parameter bytes.
  write_file("plain", plain);
  for (int order : {0, 3}) {
    std::FILE* in = std::fopen("plain", "rb");
    Bit_File* out = bitfile_open_output("packed");
    ppm_compress_file(in, out, order);
    bitfile_close_output(out);
    std::fclose(in);
    // The parameter byte is the order itself; the ppm target takes its first byte modulo
    // ppm_highest_order + 1.
    write_seed(corpus / "ppm" / ("order" + std::to_string(order)), {static_cast<std::uint8_t>(order)}, "packed");
  }
  for (int n : {8, 4}) {
    Bit_File* in = bitfile_open_input("plain");
    Bit_File* out = bitfile_open_output("packed");
    lzw_compress(in, out, n);
    bitfile_close_output(out);
    bitfile_close_input(in);
    // The lzw target uses 1 + byte % 8, so storing n - 1 gives n back: 8 is stored as 7, and 4 as
    // 3.
    write_seed(corpus / "lzw" / ("bits" + std::to_string(n)), {static_cast<std::uint8_t>(n - 1)}, "packed");
  }
  for (int limit : {6, 24}) {
    std::FILE* in = std::fopen("plain", "rb");
    std::FILE* out = std::fopen("packed", "wb");
    hcc_encode_file(in, out, static_cast<std::uint8_t>(limit));
    std::fclose(out);
    std::fclose(in);
    // The parameter byte holds limit - 1, which is 5 and then 23.
    write_seed(corpus / "context_coder" / ("limit" + std::to_string(limit)), {static_cast<std::uint8_t>(limit - 1)},
               "packed");
  }
  // Shift-add seeds carry no parameter bytes, because that target takes its whole input as the
  // packed file; here sac_main is called with 0 to compress plain into packed, while the target
  // calls it with 1.
  for (int bits : {12, 0}) {
    Codec_Settings.coder_order = bits;
    const char* paths[2] = {"plain", "packed"};
    sac_main(0, paths);
    write_seed(corpus / "shift_add" / ("bits" + std::to_string(bits)), {}, "packed");
  }
  // The arithmetic decoder's target decodes symbols, uniform values and bits in the order
  // its two parameter bytes give: the same order is coded here.
  for (const auto& [high, low] : {std::pair<int, int>{0, 254}, std::pair<int, int>{3, 0x1B}}) {
    // The target derives the alphabet the same way: high 0 and low 254 give 2 + 254 = 256 symbols,
    // and high 3 with low 0x1B give 2 + 795 = 797.
    const int symbols = 2 + ((high << 8 | low) % 1023);
    Adaptive_Model model;
    model.set_alphabet(symbols);
    Encoder encoder;
    encoder.open("packed");
    // Stops after 600 codings or at the end of plain; main passes 2048 bytes, so the bound of 600
    // is the one that applies.
    for (int i = 0; i < static_cast<int>(plain.size()) && i < 600; ++i) {
      // As i runs through 0 to 3, successive two-bit fields of low pick the call: 0 or 1 a model
      // symbol, 2 a run of 1 to 14 raw bits, 3 a single bit. For low 254 the fields are 2, 3, 3,
      // 3.
      switch ((low >> (i % 4 * 2)) & 3) {
        case 0:
        case 1:
          encoder.code_symbol(plain[static_cast<std::size_t>(i)] % symbols, model);
          break;
        case 2:
          encoder.code_bits(1 + i % 14, plain[static_cast<std::size_t>(i)]);
          break;
        default:
          encoder.code_bit(plain[static_cast<std::size_t>(i)] & 1);
      }
    }
    encoder.close();
    // high and low are stored unchanged, so the target rebuilds the same alphabet and the same
    // order of calls.
    write_seed(corpus / "arithmetic" / ("symbols" + std::to_string(symbols)),
               {static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(low)}, "packed");
  }
}

// A coefficient byte plane (sign bit and magnitude) of a crop corner: the low band holds
// scaled samples, every other band small differences, most of them zero.
void fill_plane(std::vector<std::uint8_t>& plane, const fuzz::Mbwt_Layout& g, const std::vector<std::uint16_t>& crop) {
  // The low band's sides are the sides shifted by levels, so 64 x 48 at 3 levels gives 8 x 6.
  const int low_w = g.width >> g.levels, low_h = g.height >> g.levels;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const auto at = [&](int cx, int cy) { return int(crop[std::size_t(cy) * fuzz::spiht_width + cx]); };
      std::uint8_t& b = plane[std::size_t(y) * g.width + x];
      if (x < low_w && y < low_h) {
        // A low-band byte keeps 7 bits of the sample divided by 32.
        b = static_cast<std::uint8_t>((at(x, y) >> 5) & 0x7F);
        continue;
      }
      // Any other position takes the difference to its right-hand neighbour, divided by 24.
      const int d = (at(x + 1, y) - at(x, y)) / 24;
      const int m = std::min(d < 0 ? -d : d, 127);
      // The byte is a sign bit 0x80 over a magnitude clamped to 127, and zero stays 0 with no
      // sign; d = -50 gives 0x80 | 50.
      b = static_cast<std::uint8_t>(m == 0 ? 0 : (d < 0 ? 0x80 : 0) | m);
    }
}

void mbwt_seeds(const fs::path& corpus, const std::vector<std::uint16_t>& crop) {
  // Two layouts are used: 64 x 48 at 3 levels and 32 x 16 at 4, with suffixes such as 64x48.
  for (const fuzz::Mbwt_Layout g : {fuzz::Mbwt_Layout{64, 48, 3}, fuzz::Mbwt_Layout{32, 16, 4}}) {
    const std::string suffix = std::to_string(g.width) + "x" + std::to_string(g.height);
    const Bytes layout = {fuzz::mbwt_levels_byte(g.levels), fuzz::mbwt_sides_byte(g.width, g.height)};
    // The plane is filled through the reference that mbwt_plane returns, before the encoder is
    // called.
    std::vector<std::uint8_t>& plane = fuzz::mbwt_plane(g);
    fill_plane(plane, g, crop);
    int basic_size = 0;
    if (!copez_encode(0, &basic_size, static_cast<std::uint16_t>(g.height))) std::printf("COPEZ failed\n");
    std::vector<Bytes> streams;
    // The copez seed joins streams 0, 1, 3, 4 and 5 of copez_stream_files; index 2 is left out.
    for (int i : {0, 1, 3, 4, 5}) streams.push_back(read_file(copez_stream_files[i]));
    write_file("seed", fuzz::join_files(streams));
    write_seed(corpus / "copez" / suffix, layout, "seed");
    for (int type = 0; type < 3; ++type) {
      // The plane is refilled before every type, so that all three start from the same plane.
      fill_plane(fuzz::mbwt_plane(g), g, crop);
      if (!mapscan_encode(static_cast<std::uint16_t>(g.height), &basic_size, static_cast<std::uint8_t>(type)))
        std::printf("map scan failed\n");
      // The first byte, type + 3 × levels byte, matches the target's data[0] % 3 and data[0] / 3.
      // The third byte is the low band mode the encoder left in Mapscan_Map.
      write_seed(corpus / "map_scan" / (suffix + "_type" + std::to_string(type)),
                 {static_cast<std::uint8_t>(type + 3 * layout[0]), layout[1],
                  static_cast<std::uint8_t>(Mapscan_Map.low_band_mode)},
                 "buf.bbb");
    }
  }
}

// The quantisers' byte plane and escape files of a coefficient image made from the crop
// (large values: some take escape words).
void mbwt_dequantise_seeds(const fs::path& corpus, const std::vector<std::uint16_t>& crop) {
  // A single 32 x 16 layout at 2 levels is used for methods 0, 1 and 3.
  const fuzz::Mbwt_Layout g{32, 16, 2};
  for (int method : {0, 1, 3}) {
    std::vector<std::uint8_t>& plane = fuzz::mbwt_plane(g);
    std::vector<float> coefficients(plane.size());
    // Coefficients are horizontal differences of the crop, scaled by 40 in the top-left 8 x 4
    // block so that some of them need escape words.
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x)
        coefficients[std::size_t(y) * g.width + x] = (float(crop[std::size_t(y) * fuzz::spiht_width + x + 1]) -
                                                      float(crop[std::size_t(y) * fuzz::spiht_width + x])) *
                                                     (x < 8 && y < 4 ? 40.0f : 1.0f);
    // work_image points into the local vector, so it is set back to nullptr at the end of each
    // pass, before the vector goes away.
    Pipeline_Buffers.work_image = coefficients.data();
    Codec_Settings.quality_factor = 0.5f;
    mbwt_open_bit_files_for_output();
    mbwt_quantise(method, static_cast<std::uint16_t>(g.height));
    mbwt_close_bit_files();
    // The files are joined in the order the dequantise target splits them: plane, flags file, then
    // words file.
    write_file("seed", fuzz::join_files({plane, read_file(mbwt_flags_file), read_file(mbwt_words_file)}));
    // The first byte, method + 5 × levels byte, matches the target's data[0] % 5 and data[0] / 5.
    write_seed(corpus / "mbwt_dequantise" / ("method" + std::to_string(method)),
               {static_cast<std::uint8_t>(method + 5 * fuzz::mbwt_levels_byte(g.levels)),
                fuzz::mbwt_sides_byte(g.width, g.height)},
               "seed");
    Pipeline_Buffers.work_image = nullptr;
  }
}

void spiht_e_raw_seeds(const fs::path& corpus, const std::vector<std::uint16_t>& crop) {
  // The image is a 24 x 20 corner at 2 levels.
  const int width = 24, height = 20, levels = 2;
  const auto fill = [&] {
    std::vector<std::int16_t>& work = fuzz::spiht_e_work_image(width, height, levels);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        work[std::size_t(y) * width + x] = static_cast<std::int16_t>(
            int(crop[std::size_t(y) * fuzz::spiht_width + x + 1]) - int(crop[std::size_t(y) * fuzz::spiht_width + x]));
  };
  const auto parameters = [&](int reader, int decomposition_index, int plane) {
    // The first byte holds the reader in bit 0 (bit 3 is added below) and the decomposition index
    // shifted left by 1, followed by 23, 19, 1 and the plane.
    return Bytes{static_cast<std::uint8_t>(reader | decomposition_index << 1), width - 1, height - 1, levels - 1,
                 static_cast<std::uint8_t>(plane)};
  };
  // Decomposition 0 is sent as index 0, and decomposition 5 as index 2.
  for (const auto& [decomposition, index] : {std::pair<int, int>{0, 0}, std::pair<int, int>{5, 2}}) {
    Processing_Options.decomposition = decomposition;
    fill();
    write_sign_magnitude(height);
    int plane = 0;
    while (plane < 24 && (sign_magnitude_top_mask >> plane) != 0) ++plane;
    // buf.raw is followed by z.z, the files written by write_sign_magnitude.
    write_file("seed", fuzz::join_files({read_file("buf.raw"), read_file("z.z")}));
    write_seed(corpus / "spiht_e_raw" / ("sign_magnitude" + std::to_string(decomposition)), parameters(1, index, plane),
               "seed");
    // The same with the signs as the shift-add coder packed them (reader bit 3).
    write_file("seed", fuzz::join_files({read_file("buf.raw"), read_file("z.c")}));
    write_seed(corpus / "spiht_e_raw" / ("coded_signs" + std::to_string(decomposition)),
               parameters(1 | 8, index, plane), "seed");
    // The work image is refilled before the raw writer, whose seed uses reader 0 and plane 0.
    fill();
    write_coefficients_raw(height);
    write_seed(corpus / "spiht_e_raw" / ("raw" + std::to_string(decomposition)), parameters(0, index, 0), "buf.raw");
  }
}

// Runs one of the outside coder programs in process.
int run_program(int (*main)(int, char**), std::vector<std::string> arguments) {
  // The pointers point into arguments, which is taken by value so its strings can be passed as
  // mutable char* and outlive the call.
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  return main(static_cast<int>(argv.size()), argv.data());
}

// Adapts jpegls_encode_main, which takes a program name as its third argument, to the plain main
// signature run_program takes.
int jpegls_encode(int argc, char** argv) { return jpegls_encode_main(argc, argv, "jpegls"); }

void sample_file_seeds(const fs::path& corpus, const std::vector<std::uint16_t>& crop) {
  // Corners of 16 x 12 samples: 8-bit and 16-bit PGM, 12-bit PGX.
  const int width = 16, height = 12;
  Sample_Image image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.samples.push_back(crop[std::size_t(y) * fuzz::spiht_width + x]);
  // 15 and 11 give back 16 and 12 through the sample_files target's 1 + byte % 64.
  const Bytes sides = {width - 1, height - 1};
  std::string error;
  for (const auto& [name, depth] : {std::pair<std::string, int>{"image8.pgm", 8},
                                    {"image16.pgm", 16},
                                    std::pair<std::string, int>{"image12.pgx", 12}}) {
    Sample_Image copy = image;
    copy.depth = depth;
    // Only the 8-bit copy is shifted right by 4; the 16-bit and 12-bit copies keep the samples
    // unchanged.
    for (std::uint16_t& s : copy.samples) s = static_cast<std::uint16_t>(depth == 8 ? s >> 4 : s);
    if (!save_sample_image(name, copy, error)) std::printf("%s\n", error.c_str());
    const bool pgx = names_pgx(name);
    // Loaded as a file of its kind, and as a reconstruction of the caller's image.
    write_seed(corpus / "sample_files" / name, {static_cast<std::uint8_t>(pgx ? 1 : 0), 0, 0}, name);
    // Reconstruction seeds are made for depths 8 and 12 only: reader 2 reads an 8-bit rec.pgm and
    // reader 3 a 16-bit rec.pgx.
    if (depth != 16) {
      Bytes parameters = {static_cast<std::uint8_t>(pgx ? 3 : 2)};
      parameters.insert(parameters.end(), sides.begin(), sides.end());
      write_seed(corpus / "sample_files" / ("rec_" + name), parameters, name);
    }
    // The outside coder programs run only on the 8-bit PGM and the 12-bit PGX.
    if (depth == 16) continue;
    // base is the name without its extension, for example image8.
    const std::string base = name.substr(0, name.find('.'));
    if (run_program(vm8_compress_main, {"vm8_compress", "-i", name, "-o", "stream.j2k", "-Flev", "2", "-rate", "2"}))
      std::printf("vm8_compress failed\n");
    write_seed(corpus / "vm8_expand" / base, {static_cast<std::uint8_t>(pgx ? 1 : 0)}, "stream.j2k");
    write_seed(corpus / "vm8_expand" / (base + "_truncated"), {static_cast<std::uint8_t>(8 << 1)}, "stream.j2k");
    // -ostream.jls is a single argument, with the output name joined to its option.
    if (run_program(jpegls_encode, {"jpegls", "-e2", name, "-ostream.jls"})) std::printf("jpegls failed\n");
    write_seed(corpus / "jpegls_decode" / base, {static_cast<std::uint8_t>(pgx ? 1 : 0)}, "stream.jls");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, and an unreadable study with 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder> <data folder>\n");
    return 2;
  }
  // The corpus path is made absolute before the current folder changes, so seed paths still
  // resolve from the scratch folder.
  const fs::path corpus = fs::absolute(argv[1]);
  const std::vector<std::uint16_t> crop = ct_crop(argv[2]);
  if (crop.empty()) {
    std::fprintf(stderr, "cannot read the CT study in %s\n", argv[2]);
    return 1;
  }
  // Every intermediate file is written under a fixed name in this scratch folder, which is removed
  // at the end.
  const fs::path scratch = fs::temp_directory_path() / "kestrova_fuzz_seeds";
  fs::create_directories(scratch);
  fs::current_path(scratch);
  spiht_seeds(corpus, crop);
  Bytes plain;
  // plain holds the crop samples shifted right by 4, then cut or padded with zeros to 2048 bytes.
  for (std::uint16_t sample : crop) plain.push_back(static_cast<std::uint8_t>(sample >> 4));
  plain.resize(2048);
  coder_seeds(corpus, plain);
  mbwt_seeds(corpus, crop);
  mbwt_dequantise_seeds(corpus, crop);
  spiht_e_raw_seeds(corpus, crop);
  sample_file_seeds(corpus, crop);
  // The process leaves scratch before deleting it.
  fs::current_path(corpus);
  fs::remove_all(scratch);
  return 0;
}
