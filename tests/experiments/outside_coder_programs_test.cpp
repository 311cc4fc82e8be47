// The outside coder programs called in-process: damaged streams and files end with
// a non-zero status and no output file, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "experiments/tools/common/jpeg2000_tool.h"
#include "experiments/tools/common/jpegls_tool.h"
#include "experiments/tools/common/sample_files.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/experiments/experiment_fixture.h"

namespace {

// Calls a program's main with the arguments, silencing its messages.
int call(int (*main_function)(int, char**), std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStderr();
  const int status = main_function(static_cast<int>(args.size()), argv.data());
  testing::internal::GetCapturedStderr();
  return status;
}
int vm8_expand(std::vector<std::string> args) { return call(vm8_expand_main, std::move(args)); }
int jpeglsd(std::vector<std::string> args) {
  return call([](int argc, char** argv) { return jpegls_decode_main(argc, argv, "jpeglsd"); }, std::move(args));
}

std::vector<std::uint8_t> bytes_of(const char* name) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(read_whole_file(name, bytes));
  return bytes;
}

void write(const char* name, const std::vector<std::uint8_t>& bytes) {
  ASSERT_TRUE(write_file_atomically(name, bytes.data(), bytes.size()));
}

class OutsideCoderPrograms : public experiment_test::Experiment_Test {
 protected:
  void SetUp() override {
    Experiment_Test::SetUp();
    Sample_Image image;
    image.width = 72;
    image.height = 56;
    image.depth = 12;
    image.samples = spiht_test::natural_image(72, 56, 4095);
    std::string error;
    ASSERT_TRUE(save_sample_image("in.pgx", image, error));
  }
};

TEST_F(OutsideCoderPrograms, DamagedStreamsFailCleanly) {
  struct Coder {
    const char* name;
    std::vector<std::string> encode;
    int (*decode)(std::vector<std::string>);
    std::vector<std::string> decode_args;
  };
  const Coder coders[] = {
      {"JPEG 2000",
       {"vm8_compress", "-i", "in.pgx", "-Frev", "Y", "-o", "s.bin", "-rate", "4"},
       vm8_expand,
       {"vm8_expand", "-i", "m.bin", "-o", "out.pgx"}},
      {"JPEG-LS", {"jpegls", "-e1", "in.pgx", "-os.bin"}, jpeglsd, {"jpeglsd", "m.bin", "out.pgx"}},
  };
  for (const Coder& c : coders) {
    SCOPED_TRACE(c.name);
    const int encoded =
        c.encode[0] == "vm8_compress"
            ? call(vm8_compress_main, c.encode)
            : call([](int argc, char** argv) { return jpegls_encode_main(argc, argv, "jpegls"); }, c.encode);
    ASSERT_EQ(encoded, 0);
    const std::vector<std::uint8_t> good = bytes_of("s.bin");
    std::vector<std::vector<std::uint8_t>> damaged;
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{10}, good.size() / 3})
      damaged.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    for (std::size_t at = 0; at < good.size(); at += good.size() / 13 + 1) {
      damaged.push_back(good);
      damaged.back()[at] ^= 0x5a;
    }
    for (std::size_t k = 0; k < damaged.size(); ++k) {
      SCOPED_TRACE(k);
      std::filesystem::remove("out.pgx");
      write("m.bin", damaged[k]);
      const int status = c.decode(c.decode_args);
      // A flipped byte may still decode; a failure leaves nothing behind.
      EXPECT_EQ(std::filesystem::exists("out.pgx"), status == 0);
    }
    write("m.bin", good);
    EXPECT_EQ(c.decode(c.decode_args), 0);
  }
  EXPECT_NE(vm8_expand({"vm8_expand", "-i", "none.bin", "-o", "out.pgx"}), 0);
  EXPECT_NE(vm8_expand({"vm8_expand", "-i", "s.bin", "-o", "no/such/folder/out.pgx"}), 0);
  EXPECT_NE(jpeglsd({"jpeglsd", "s.bin"}), 0);
}

TEST_F(OutsideCoderPrograms, TruncatedImageFilesAreRefused) {
  const std::vector<std::uint8_t> good = bytes_of("in.pgx");
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{12}, std::size_t{15}, good.size() - 1}) {
    SCOPED_TRACE(cut);
    write("cut.pgx", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    Sample_Image image;
    std::string error;
    EXPECT_FALSE(load_sample_image("cut.pgx", image, error));
    std::filesystem::remove("s.bin");
    EXPECT_NE(call(vm8_compress_main, {"vm8_compress", "-i", "cut.pgx", "-o", "s.bin"}), 0);
    EXPECT_FALSE(std::filesystem::exists("s.bin"));
  }
}

}  // namespace
