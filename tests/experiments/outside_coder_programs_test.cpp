// The outside coder programs called in-process: damaged streams and files end with
// a non-zero status and no output file, never a crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
  ASSERT_TRUE(write_run_file(name, bytes.data(), bytes.size()));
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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

// Start of image, a fill byte, a frame header of 16 bits and 30955 x 32751 samples, a
// scan header and the end of image: no coded data at all. The header alone once made the
// decoder reserve 2 GB of output before it found nothing to decode.
const std::vector<std::uint8_t> frame_without_data = {
    0xFF, 0xD8, 0xFF, 0xFF, 0xF7, 0x00, 0x0B, 0x10, 0x7F, 0xEF, 0x78, 0xEB, 0x01, 0x01,
    0x11, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9};

TEST_F(OutsideCoderPrograms, JpeglsFrameLargerThanItsScanIsRefused) {
  ASSERT_EQ(frame_without_data.size(), 28u);
  write("huge.jls", frame_without_data);
  std::vector<std::string> args = {"jpeglsd", "huge.jls", "out.pgx"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  testing::internal::CaptureStderr();
  const int status = jpegls_decode_main(3, argv.data(), "jpeglsd");
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "jpeglsd: huge.jls is corrupt: its coded data cannot hold a frame of 30955 x 32751 samples\n");
  EXPECT_FALSE(std::filesystem::exists("out.pgx"));
}

// Uniform images are coded in run mode, up to 2^15 samples a bit: a few hundred bytes may
// stand for millions of samples, and must still decode.
TEST_F(OutsideCoderPrograms, UniformImagesInTinyStreamsDecode) {
  struct Case {
    int width, height, depth;
    std::uint16_t value;
  };
  const Case cases[] = {{2048, 2048, 16, 1000}, {32767, 64, 16, 0}, {4096, 1024, 8, 255}, {1000, 1000, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Sample_Image image;
    image.width = c.width;
    image.height = c.height;
    image.depth = c.depth;
    image.samples.assign(std::size_t(c.width) * c.height, c.value);
    std::string error;
    const char* name = c.depth > 8 ? "flat.pgx" : "flat.pgm";
    ASSERT_TRUE(save_sample_image(name, image, error)) << error;
    ASSERT_EQ(call([](int argc, char** argv) { return jpegls_encode_main(argc, argv, "jpegls"); },
                   {"jpegls", name, "-oflat.jls"}),
              0);
    const std::size_t coded = std::filesystem::file_size("flat.jls");
    // Far more samples than coded bits: no looser floor than the run-mode one would pass.
    EXPECT_GT(image.samples.size(), coded * 8 * 64);
    const std::string out = c.depth > 8 ? "back.pgx" : "back.pgm";
    ASSERT_EQ(jpeglsd({"jpeglsd", "flat.jls", out}), 0);
    Sample_Image back;
    ASSERT_TRUE(load_sample_image(out, back, error)) << error;
    EXPECT_EQ(back.width, c.width);
    EXPECT_EQ(back.height, c.height);
    EXPECT_EQ(back.samples, image.samples);
  }
}

// The real program on the header-only stream: it ends with status 1 and its peak memory
// stays small (the kernel's count of the child's largest resident set).
TEST_F(OutsideCoderPrograms, JpeglsProgramRefusesTheHeaderOnlyStreamInLittleMemory) {
  write("huge.jls", frame_without_data);
  const std::string program = std::string(KESTROVA_TOOLS_DIR) + "/jpeglsd";
  std::string a0 = "jpeglsd", a1 = "huge.jls", a2 = "out.pgm";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int err = open("messages.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    execv(program.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream messages("messages.txt");
  const std::string message((std::istreambuf_iterator<char>(messages)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("cannot hold a frame of 30955 x 32751 samples"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists("out.pgm"));
  // The address sanitizer's own tables take room of their own.
  EXPECT_LT(usage.ru_maxrss, (address_sanitizer ? 512 : 64) * 1024L);
}

}  // namespace
