// COPEZ and the map-scan codings: exact round trips of the byte plane and the
// stream files as they are written and cleaned.
#include <gtest/gtest.h>

#include "experiments/copez.h"
#include "experiments/map_scan.h"
#include "images/current_image.h"
#include "tests/coding/coding_samples.h"
#include "tests/experiments/mbwt_fixture.h"

namespace {

using mbwt_test::Bytes;
using mbwt_test::exists;
using mbwt_test::read_file;

class MbwtCodings : public mbwt_test::Fixture {
 protected:
  // The bit files as a quantiser run leaves them (no escapes).
  void empty_bit_files() {
    // Opening and closing at once leaves the bit files present with nothing written to them.
    mbwt_open_bit_files_for_output();
    mbwt_close_bit_files();
  }
  // Returns false as soon as the encoder refuses. When basic is given it receives the size the
  // encoder reports, which without escapes equals comp.qrn's size, as CopezRestoresEveryByte
  // checks.
  bool copez_round_trip(const Bytes& plane, int* basic = nullptr) {
    plane_ = plane;
    int size = -1;
    if (!copez_encode(1000, &size, static_cast<std::uint16_t>(height_))) return false;
    if (basic) *basic = size;
    // Every byte is overwritten with 0xEE, so a decoder that leaves any position unwritten shows
    // up as a mismatch.
    std::fill(plane_.begin(), plane_.end(), 0xEE);
    return copez_decode(0, nullptr, static_cast<std::uint16_t>(height_));
  }
  Bytes mapscan_round_trip(const Bytes& plane, int type) {
    plane_ = plane;
    int size = -1;
    EXPECT_TRUE(mapscan_encode(static_cast<std::uint16_t>(height_), &size, static_cast<std::uint8_t>(type)));
    // The size the encoder reports must be the whole of comp1.zzz.
    EXPECT_EQ(size, static_cast<int>(read_file("comp1.zzz").size()));
    std::fill(plane_.begin(), plane_.end(), 0xEE);
    EXPECT_TRUE(mapscan_decode(static_cast<std::uint16_t>(height_), static_cast<std::uint8_t>(type)));
    return plane_;
  }
};

// The vectors show the code as the factor times 10^e, rounded, with e the largest power up to 4
// that keeps the code within four digits. 5.0 gives 5000 at e 3, since e 4 would give 50000, and
// 12.345 gives 1235 at e 2. 0.00004 at e 4 rounds to 0, and 70000 exceeds the field even at e 0,
// so it is clamped to 65535.
TEST(CopezHeader, QualityCodes) {
  struct Case {
    float d;
    int q, e;
  };
  for (const Case& c : {Case{0.6f, 6000, 4}, Case{1234.56f, 1235, 0}, Case{5.0f, 5000, 3}, Case{12.345f, 1235, 2},
                        Case{999.94f, 9999, 1}, Case{0.00004f, 0, 4}, Case{70000.0f, 65535, 0}}) {
    // e starts at -1, so a call that never writes it fails the check.
    int e = -1;
    EXPECT_EQ(copez_quality_code(c.d, &e), c.q) << c.d;
    EXPECT_EQ(e, c.e) << c.d;
  }
}

TEST_F(MbwtCodings, CopezHeaderOfA512Image) {
  use_image(512, 512);
  Processing_Options.levels = 6;
  Codec_Settings.quality_factor = 0.6f;
  // With raw_16bit clear, the ninth byte, 0x08, is e 4 shifted left by one, as the next test lays
  // out.
  Current_Image.raw_16bit = 0;
  empty_bit_files();
  int basic = 0;
  ASSERT_TRUE(copez_encode(1000, &basic, 512));
  const Bytes ll = read_file("daneLL.dat");
  ASSERT_GE(ll.size(), 9u);
  EXPECT_EQ(Bytes(ll.begin(), ll.begin() + 9), (Bytes{0x02, 0x02, 0x03, 0x17, 0x00, 0x00, 0xE8, 0x70, 0x08}));
  // 0.6 codes as 6000 at e 4, and both encode and decode must leave the factor at exactly 0.6.
  EXPECT_FLOAT_EQ(Codec_Settings.quality_factor, 0.6f);
  ASSERT_TRUE(copez_decode(0, nullptr, 512));
  EXPECT_EQ(Pipeline_Buffers.width, 512);
  EXPECT_FLOAT_EQ(Codec_Settings.quality_factor, 0.6f);
}

TEST_F(MbwtCodings, CopezCarriesTheRawSampleWidthBit) {
  use_image(16, 16);
  Processing_Options.levels = 2;
  Codec_Settings.quality_factor = 25.0f;
  Current_Image.raw_16bit = 1;
  empty_bit_files();
  int basic = 0;
  ASSERT_TRUE(copez_encode(7, &basic, 16));
  // The ninth header byte holds the exponent above a low bit that carries raw_16bit.
  EXPECT_EQ(read_file("daneLL.dat")[8], (2 << 1) | 1);  // e = 2 for 25.00
  // Both values are spoiled before decoding, so restoring them from the header is visible.
  Current_Image.raw_16bit = 0;
  Codec_Settings.quality_factor = 99.0f;
  ASSERT_TRUE(copez_decode(0, nullptr, 16));
  EXPECT_EQ(Current_Image.raw_16bit, 1);
  EXPECT_FLOAT_EQ(Codec_Settings.quality_factor, 25.0f);
  // Current_Image is shared with later tests, so the flag is cleared again.
  Current_Image.raw_16bit = 0;
}

TEST_F(MbwtCodings, CopezRoundsTheQualityFactor) {
  use_image(16, 16);
  Processing_Options.levels = 2;
  Codec_Settings.quality_factor = 1234.56f;
  empty_bit_files();
  int basic = 0;
  ASSERT_TRUE(copez_encode(0, &basic, 16));
  // Encoding writes the coded factor back: 1234.56 codes as 1235 at e 0, so the setting becomes
  // 1235.
  EXPECT_FLOAT_EQ(Codec_Settings.quality_factor, 1235.0f);
}

TEST_F(MbwtCodings, CopezRestoresEveryByte) {
  struct Case {
    int width, height, levels;
    double density;
  };
  // The cases cover levels 1 to 6, non-square sides and densities from 0.05 to a full plane.
  for (const Case& c : {Case{32, 32, 1, 0.3}, Case{64, 32, 3, 0.2}, Case{48, 80, 4, 0.5}, Case{64, 64, 5, 0.05},
                        Case{128, 128, 6, 0.15}, Case{16, 16, 2, 1.0}}) {
    use_image(c.width, c.height);
    Processing_Options.levels = static_cast<std::uint8_t>(c.levels);
    empty_bit_files();
    const Bytes plane = sparse_plane(c.levels, 11u + c.levels, c.density);
    int basic = 0;
    ASSERT_TRUE(copez_round_trip(plane, &basic)) << c.width << "x" << c.height;
    EXPECT_EQ(plane_, plane) << c.width << "x" << c.height << " L" << c.levels;
    // No escapes: the coded file is the basic file.
    EXPECT_EQ(basic, static_cast<int>(read_file("comp.qrn").size()));
    // Encoding must leave none of the stream files behind, only comp.qrn and buf.dat.
    for (const char* name : copez_stream_files) EXPECT_FALSE(exists(name)) << name;
    EXPECT_TRUE(exists("comp.qrn"));
    EXPECT_TRUE(exists("buf.dat"));
  }
}

TEST_F(MbwtCodings, CopezStreamsOfAnImageWithoutDetails) {
  // Every LL coefficient non-zero, every detail zero: the coarsest level's roots only.
  use_image(32, 32);
  Processing_Options.levels = 3;
  // 32 >> 3 = 4, so the LL band is the 4 × 4 corner, each entry given a distinct value from 1 to
  // 16.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) plane_[at(x, y)] = static_cast<std::uint8_t>(1 + x + 4 * y);
  empty_bit_files();
  int basic = 0;
  ASSERT_TRUE(copez_encode(0, &basic, 32));
  // daneSR gets three zero bytes for each of the 16 roots, and context.dat as many bytes. The
  // detail streams stay empty, and daneLL holds the 9-byte header plus one byte per root.
  EXPECT_EQ(read_file("daneSR.dat"), Bytes(3 * 16, 0));
  EXPECT_EQ(read_file("context.dat").size(), 3u * 16u);
  EXPECT_TRUE(read_file("mapaZN.dat").empty());
  EXPECT_TRUE(read_file("znaki.dat").empty());
  EXPECT_TRUE(read_file("daneDO.dat").empty());
  EXPECT_EQ(read_file("daneLL.dat").size(), 9u + 16u);
}

TEST_F(MbwtCodings, CopezLoneFinestCoefficient) {
  // A lone -5 at the finest level: its ancestors become isolated zeros up to the
  // LL, it and its three zero siblings go to the finest stream.
  use_image(16, 16);
  Processing_Options.levels = 2;
  // 0x85 is -5 with its sign in the top bit. It sits at x 13, y 2, in the top-right quadrant of
  // the finest level (x 8 to 15, y 0 to 7).
  plane_[at(13, 2)] = 0x85;
  const Bytes plane = plane_;
  empty_bit_files();
  int basic = 0;
  ASSERT_TRUE(copez_encode(0, &basic, 16));
  const Bytes finest = read_file("daneDO.dat");
  EXPECT_EQ(finest, (Bytes{0, 0, 0x85, 0}));  // column 12 then column 13, rows 2 and 3
  // Level 1 codes only the children of the LL ancestor (2, 1): the parent (6, 1)
  // as an isolated zero, its cousins (2, 5) and (6, 5) as roots; the other LL
  // coefficients are roots whose trees hold everything else.
  EXPECT_EQ(read_file("daneSR.dat"), (Bytes{0x80, 0, 0}));
  // The fill is 0x11 rather than zero, so the zeros the decoder must write are checked too.
  std::fill(plane_.begin(), plane_.end(), 0x11);
  ASSERT_TRUE(copez_decode(0, nullptr, 16));
  EXPECT_EQ(plane_, plane);
}

TEST_F(MbwtCodings, CopezDecoderDeletesOnlyWhatItsEncoderWrote) {
  use_image(16, 16);
  Processing_Options.levels = 2;
  empty_bit_files();
  plane_[0] = 3;
  ASSERT_TRUE(copez_round_trip(plane_));
  // A second decode has no streams of its own: it reads and deletes nothing.
  mbwt_test::Bytes foreign = {1, 2, 3};
  { std::ofstream("daneLL.dat", std::ios::binary).write("\1\2\3", 3); }
  // The decode must fail on a daneLL.dat it did not write and leave that file byte for byte.
  EXPECT_FALSE(copez_decode(0, nullptr, 16));
  EXPECT_EQ(read_file("daneLL.dat"), foreign);
}

TEST_F(MbwtCodings, CodingsRefuseSidesTheTreesCannotSplit) {
  use_image(24, 16);
  Processing_Options.levels = 4;  // 24 is not a multiple of 16
  empty_bit_files();
  int basic = -1;
  EXPECT_FALSE(copez_encode(0, &basic, 16));
  EXPECT_FALSE(mapscan_encode(16, &basic, 0));
  // Neither encoder may leave an output or stream file behind after refusing.
  EXPECT_FALSE(exists("comp.qrn") || exists("comp1.zzz") || exists("daneLL.dat"));
}

TEST_F(MbwtCodings, CopezAppendsTheEscapeStreams) {
  use_image(32, 32);
  Processing_Options.levels = 3;
  Codec_Settings.quality_factor = 1.0f;
  // (i × 37) mod 400 − 200 spreads the coefficients over −200 to 199. At quality 1 the quantiser
  // writes exactly one escape, and the assertion pins this so the escape path stays exercised.
  for (std::size_t i = 0; i < work_.size(); ++i) work_[i] = static_cast<float>((i * 37) % 400) - 200.0f;
  mbwt_open_bit_files_for_output();
  quantise_utq(32);
  mbwt_close_bit_files();
  ASSERT_EQ(Mbwt_Quantiser_State.escapes_written, 1);
  const Bytes plane = plane_;
  int basic = 0;
  ASSERT_TRUE(copez_round_trip(plane, &basic));
  EXPECT_EQ(plane_, plane);
  // The appended escape streams make comp.qrn larger than the basic size the encoder reports.
  EXPECT_GT(static_cast<int>(read_file("comp.qrn").size()), basic);
}

TEST_F(MbwtCodings, MapScanOffsetForm) {
  // 4 x 2 with one level: low band (0,0) (1,0), HL (2,0) (3,0), LH column 0 then
  // column 1 of row 1, HH likewise.
  use_image(4, 2);
  Processing_Options.levels = 1;
  empty_bit_files();
  const Bytes plane = {0x81, 0x00, 0x01, 0x7F, 0xFF, 0x05, 0x00, 0x83};  // -1 0 1 127 / -127 5 0 -3
  plane_ = plane;
  int basic = 0;
  ASSERT_TRUE(mapscan_encode(2, &basic, 0));
  // Each signed value v is written as v + 128 in plane order: −1 becomes 0x7F, 127 becomes 0xFF
  // and −3 becomes 0x7D.
  EXPECT_EQ(read_file("buf.bbb"), (Bytes{0x7F, 0x80, 0x81, 0xFF, 0x01, 0x85, 0x80, 0x7D}));
  ASSERT_TRUE(mapscan_decode(2, 0));
  EXPECT_EQ(plane_, plane);
}

TEST_F(MbwtCodings, MapScanRoundTrips) {
  struct Case {
    int width, height, levels;
  };
  // Map-scan types 0, 1 and 2 are each checked on every size.
  for (int type = 0; type <= 2; ++type)
    for (const Case& c : {Case{32, 32, 1}, Case{64, 32, 3}, Case{32, 64, 4}, Case{128, 128, 6}}) {
      use_image(c.width, c.height);
      Processing_Options.levels = static_cast<std::uint8_t>(c.levels);
      empty_bit_files();
      const Bytes plane = sparse_plane(c.levels, 5u + type, 0.2);
      EXPECT_EQ(mapscan_round_trip(plane, type), plane) << "type " << type << " " << c.width << "x" << c.height;
    }
  // The map-scan files stay after decoding, and the classes of Mapscan_Map are empty once the
  // decodes end.
  EXPECT_TRUE(exists("buf.bbb") && exists("comp1.zzz"));
  EXPECT_TRUE(Mapscan_Map.classes.empty());
}

TEST_F(MbwtCodings, MapScanAppendsTheEscapeStreams) {
  use_image(32, 32);
  Processing_Options.levels = 2;
  Codec_Settings.quality_factor = 1.0f;
  // (i × 53) mod 600 − 300 gives −300 to 299, and again exactly one escape is required.
  for (std::size_t i = 0; i < work_.size(); ++i) work_[i] = static_cast<float>((i * 53) % 600) - 300.0f;
  mbwt_open_bit_files_for_output();
  quantise_utq(32);
  mbwt_close_bit_files();
  ASSERT_EQ(Mbwt_Quantiser_State.escapes_written, 1);
  const Bytes plane = plane_;
  for (int type = 0; type <= 2; ++type) {
    plane_ = plane;
    int basic = 0;
    ASSERT_TRUE(mapscan_encode(32, &basic, static_cast<std::uint8_t>(type)));
    EXPECT_GT(static_cast<int>(read_file("comp1.zzz").size()), basic) << type;
    ASSERT_TRUE(mapscan_decode(32, static_cast<std::uint8_t>(type)));
    EXPECT_EQ(plane_, plane) << type;
  }
  // pean.raw is left in the folder by the map-scan runs.
  EXPECT_TRUE(exists("pean.raw"));
}

TEST_F(MbwtCodings, ZerotreeOfAConstantLowBand) {
  use_image(32, 32);
  Processing_Options.levels = 3;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) plane_[at(x, y)] = 9;
  empty_bit_files();
  int basic = 0;
  ASSERT_TRUE(mapscan_encode(32, &basic, 2));
  // With every LL value 9, type 2 writes the 16 LL bytes unchanged and records 9 as the low band's
  // mode.
  EXPECT_EQ(read_file("buf.bbb"), Bytes(16, 9));
  EXPECT_EQ(Mapscan_Map.low_band_mode, 9);
}

TEST_F(MbwtCodings, ZerotreeModeTakesTheLowestOnATie) {
  use_image(8, 8);
  Processing_Options.levels = 2;
  // 8 >> 2 = 2, so the LL band is 2 × 2. 5 and 3 each occur twice, and the mode must be the lower,
  // 3.
  const Bytes low = {5, 3, 3, 5};
  plane_[at(0, 0)] = low[0], plane_[at(1, 0)] = low[1], plane_[at(0, 1)] = low[2], plane_[at(1, 1)] = low[3];
  const Bytes plane = plane_;
  empty_bit_files();
  EXPECT_EQ(mapscan_round_trip(plane, 2), plane);
  EXPECT_EQ(Mapscan_Map.low_band_mode, 3);
}

using MbwtCodingsDeathTest = MbwtCodings;

// Streams shorter than their map, or a header naming another image, end the
// decoder with a clear message instead of a read past the data.
TEST_F(MbwtCodingsDeathTest, DamagedStreamsAreFatal) {
  use_image(32, 32);
  Processing_Options.levels = 3;
  empty_bit_files();
  const Bytes plane = sparse_plane(3, 4, 0.4);
  // Keeps the first size bytes of a file, or all of it when shorter, and rewrites it in place.
  auto truncate = [](const char* name, std::size_t size) {
    Bytes bytes = read_file(name);
    bytes.resize(std::min(bytes.size(), size));
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  plane_ = plane;
  int basic = 0;
  ASSERT_TRUE(copez_encode(0, &basic, 32));
  // Two bytes of daneSR.dat must stop the decoder with exit code 255 and the message naming the
  // file.
  truncate("daneSR.dat", 2);
  KESTROVA_EXPECT_CODING_FATAL(copez_decode(0, nullptr, 32), 255, "daneSR.dat ends early");

  // A fresh encode gives intact streams; only the width byte of daneLL.dat is then changed, so the
  // header no longer matches the 32 × 32 image.
  ASSERT_TRUE(copez_encode(0, &basic, 32));
  {
    Bytes ll = read_file("daneLL.dat");
    ll[4] = 64;  // width 64
    std::ofstream("daneLL.dat", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(ll.data()), static_cast<std::streamsize>(ll.size()));
  }
  KESTROVA_EXPECT_CODING_FATAL(copez_decode(0, nullptr, 32), 255, "describes a 64 x 32 image");

  plane_ = plane;
  ASSERT_TRUE(mapscan_encode(32, &basic, 2));
  // Ten bytes of buf.bbb are too few for type 2 on this plane.
  truncate("buf.bbb", 10);
  KESTROVA_EXPECT_CODING_FATAL(mapscan_decode(32, 2), 255, "buf.bbb ends early");

  // An empty bi.out makes dequantisation itself fatal once it reads the bit files.
  truncate("bi.out", 0);
  KESTROVA_EXPECT_CODING_FATAL(
      {
        mbwt_open_bit_files_for_input();
        dequantise_utq(32);
      },
      255, "bi.out ends before the byte plane");
}

}  // namespace
