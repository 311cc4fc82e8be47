/*
 * Tests the streaming DICOM reader and its helpers: opening and guessing the syntax, walking
 * elements, loading, skipping, seeking, choosing a transfer syntax, decoding RLE segments, reading
 * bits and opening gzip input. Each test builds a file with Dicom_Builder in a temporary folder
 * and reads it through functions that share the global Dicom_Reader_State. A read always runs
 * dicom_open, then dicom_element and a load or skip for each element, then dicom_close. Syntax and
 * position checks are made while the file is still open.
 */
#include "images/dicom/dicom_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "images/dicom/dicom_image.h"
#include "tests/images/dicom_builder.h"
#include "tests/support/test_support.h"

namespace {

// One walked element, copied out of the reader's Dicom_Element so the sequence can be checked
// after the stream is closed; depth is the sequence nesting level, 0 at the top.
struct Element_Seen {
  std::uint16_t group, element;
  std::uint32_t vr, length;
  std::uint8_t depth;
};

// Walks every element of a file, loading each value, as the image layer does.
std::vector<Element_Seen> walk(const std::string& path) {
  std::vector<Element_Seen> seen;
  // An open failure yields an empty list, which the size assertions then report.
  if (dicom_open(path.c_str()) != 0) return seen;
  while (Dicom_Element* e = dicom_element()) {
    seen.push_back({e->group, e->element, e->vr, e->length, e->depth});
    // A negative load result ends the walk early; the elements seen so far are still returned.
    if (dicom_load(vr_code('U', 'N')) < 0) break;
  }
  // Reached after a break as well, so the shared stream is always closed before the next test
  // opens one.
  dicom_close();
  return seen;
}

TEST(DicomStream, MetaGroupExplicitThenImplicitDataSet) {
  test_support::Temp_Dir dir;
  Dicom_Builder b;
  b.preamble().meta("1.2.840.10008.1.2");
  b.iel(0x0008, 0x0020, Dicom_Builder::text("20200131"));
  b.iel(0x0010, 0x0010, Dicom_Builder::text("Doe^John"));
  b.save(dir.file("a.dcm"));
  auto seen = walk(dir.file("a.dcm"));
  // Two meta elements come first (the second is the transfer syntax UID), then the two data-set
  // elements.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1].vr, vr_code('U', 'I'));  // meta: explicit
  EXPECT_EQ(seen[2].group, 0x0008);
  EXPECT_EQ(seen[2].length, 8u);  // data set: implicit, 4-byte length
  // After the walk the reader holds the data set's syntax, not the explicit syntax of the meta
  // group.
  EXPECT_EQ(Dicom_Reader_State.syntax, syntax_little | syntax_implicit);
}

TEST(DicomStream, GuessesTheSyntaxOfFilesWithoutPreamble) {
  test_support::Temp_Dir dir;
  Dicom_Builder explicit_le;
  // Without a preamble the reader guesses from the first bytes; padding to 132 keeps the file long
  // enough to open.
  explicit_le.el(0x0008, 0x0005, "CS", Dicom_Builder::text("ISO_IR 100")).pad_to_132();
  explicit_le.save(dir.file("e.dcm"));
  Dicom_Builder implicit_le;
  implicit_le.iel(0x0008, 0x0005, Dicom_Builder::text("ISO_IR 100")).pad_to_132(false);
  implicit_le.save(dir.file("i.dcm"));
  // Byte 4 is the first VR letter in the explicit file but the low byte of the 4-byte length 10 in
  // the implicit one; that difference is what the guess rests on.
  ASSERT_EQ(explicit_le.bytes[4], 'C');
  ASSERT_EQ(implicit_le.bytes[4], 0x0A);
  ASSERT_EQ(dicom_open(dir.file("e.dcm").c_str()), 0);
  // 9 is also what the transfer-syntax table expects for explicit little endian, and 5 for
  // implicit little endian.
  EXPECT_EQ(Dicom_Reader_State.syntax, 9);
  dicom_close();
  ASSERT_EQ(dicom_open(dir.file("i.dcm").c_str()), 0);
  EXPECT_EQ(Dicom_Reader_State.syntax, 5);
  dicom_close();
}

TEST(DicomStream, OpenFailures) {
  test_support::Temp_Dir dir;
  Dicom_Builder shorty;
  shorty.el(0x0008, 0x0005, "CS", Dicom_Builder::text("X"));
  shorty.save(dir.file("short.dcm"));
  testing::internal::CaptureStderr();
  // Each failure has its own code: -1 for no name, -4 for a file that cannot be opened, -5 for one
  // that ends too soon; each prints one error line.
  EXPECT_EQ(dicom_open(nullptr), -1);
  EXPECT_EQ(dicom_open(dir.file("missing.dcm").c_str()), -4);
  EXPECT_EQ(dicom_open(dir.file("short.dcm").c_str()), -5);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(log, "error: No file given"), 1);
  EXPECT_EQ(count_lines(log, "error: Unable to open file"), 1);
  EXPECT_EQ(count_lines(log, "error: Unexpected end of file"), 1);
}

TEST(DicomStream, TransferSyntaxTable) {
  struct Case {
    const char* uid;
    int syntax, data_set, pixel_data, compression;
    const char* warning;
  } cases[] = {
      {"1.2.840.10008.1.2", 5, 5, 5, 0, nullptr},
      {"1.2.840.10008.1.2.1", 9, 9, 9, 0, nullptr},
      {"1.2.840.10008.1.2.2", 10, 10, 10, 0, nullptr},
      {"1.2.840.113619.5.2", 5, 5, 6, 0, nullptr},
      {"1.2.840.10008.1.2.4.50", 9, 9, 9, 0x40, nullptr},
      {"1.2.840.10008.1.2.4.64", 9, 9, 9, 0x40, nullptr},
      {"1.2.840.10008.1.2.4.57", 9, 9, 9, 0x20, nullptr},
      {"1.2.840.10008.1.2.4.70", 9, 9, 9, 0x20, nullptr},
      {"1.2.840.10008.1.2.4.90", 9, 9, 9, 0x10, nullptr},
      {"1.2.840.10008.1.2.5", 9, 9, 9, 0x80, nullptr},
      {"1.2.840.10008.1.2.7", 9, 9, 9, 0, "Unknown transfer syntax"},
      {"1.3.6.1.4.1.5962.300.1", 9, 9, 9, 0, "Transfer syntax is not DICOM"},
  };
  for (const Case& c : cases) {
    // Every case starts from the same state, so a value left by the previous UID cannot make a
    // case pass.
    Dicom_Reader_State.syntax = Dicom_Reader_State.data_set_syntax = Dicom_Reader_State.pixel_data_syntax = 9;
    Dicom_Reader_State.compression = 0;
    Dicom_Reader_State.transfer_syntax = c.uid;
    Dicom_Reader_State.has_transfer_syntax = true;
    testing::internal::CaptureStderr();
    dicom_transfer();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Dicom_Reader_State.syntax, c.syntax) << c.uid;
    EXPECT_EQ(Dicom_Reader_State.data_set_syntax, c.data_set) << c.uid;
    EXPECT_EQ(Dicom_Reader_State.pixel_data_syntax, c.pixel_data) << c.uid;
    EXPECT_EQ(Dicom_Reader_State.compression, c.compression) << c.uid;
    // When no warning is expected, no line containing "warning" may appear at all.
    EXPECT_EQ(count_lines(log, c.warning ? c.warning : "warning"), c.warning ? 1 : 0) << c.uid << log;
  }
  // With no transfer syntax recorded, dicom_transfer reports that instead of reading the UID.
  Dicom_Reader_State.has_transfer_syntax = false;
  testing::internal::CaptureStderr();
  dicom_transfer();
  EXPECT_EQ(count_lines(testing::internal::GetCapturedStderr(), "No transfer syntax found"), 1);
}

TEST(DicomStream, NaughtyLengthOddLengthAndPhilipsItem) {
  test_support::Temp_Dir dir;
  Dicom_Builder b;
  b.preamble().meta("1.2.840.10008.1.2.1");
  // Length 13 stands for 10; the value that follows has 10 bytes.
  b.el(0x0008, 0x0060, "CS", {'C', 'T', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 13);
  // An undefined-length sequence holding an undefined-length item; both are closed by the explicit
  // end markers below.
  b.el(0x0008, 0x1140, "SQ", {}, 0xFFFFFFFF);
  b.item(0xFFFFFFFF);
  b.u16(0xFFFE).u16(0x0000).u32(0).u32(0xDEADBEEF);  // premature item: skipped with 4 bytes
  b.el(0x0008, 0x1150, "UI", Dicom_Builder::text("1.2", '\0'));
  b.item_end().sequence_end();
  b.el(0x0010, 0x0020, "LO", {'A', 'B', 'C'});  // odd length
  b.save(dir.file("a.dcm"));
  testing::internal::CaptureStderr();
  auto seen = walk(dir.file("a.dcm"));
  std::string log = testing::internal::GetCapturedStderr();
  // The walk has ten elements: two meta, the corrected CS, the sequence, the item, the premature
  // item, the UI inside it, the item end, the sequence end and the odd-length LO.
  EXPECT_EQ(count_lines(log, "warning: Fix naughty GE tag length"), 1);
  EXPECT_EQ(count_lines(log, "warning: Skip PHILIPS premature item bug"), 1);
  EXPECT_EQ(count_lines(log, "warning: Tag with uneven length"), 1);
  ASSERT_EQ(seen.size(), 10u) << log;
  // The length 13 in the file is reported as the corrected 10.
  EXPECT_EQ(seen[2].length, 10u);
  EXPECT_EQ(seen[5].group, 0xFFFE);
  EXPECT_EQ(seen[5].element, 0x0000);
  EXPECT_EQ(seen[6].element, 0x1150);
  // The element after the skipped premature item still belongs to the open item.
  EXPECT_EQ(seen[6].depth, 1);
  EXPECT_EQ(seen[9].group, 0x0010);
  // After both end markers the LO is back at depth 0.
  EXPECT_EQ(seen[9].depth, 0);
}

TEST(DicomStream, DeepSequencesStopAtDepth255) {
  test_support::Temp_Dir dir;
  Dicom_Builder b;
  b.preamble().meta("1.2.840.10008.1.2.1");
  // 256 nested sequence-and-item pairs, one level more than the depth counter holds.
  for (int i = 0; i < 256; ++i) b.el(0x0008, 0x1140, "SQ", {}, 0xFFFFFFFF).item(0xFFFFFFFF);
  b.el(0x0008, 0x1150, "UI", Dicom_Builder::text("1.2", '\0'));
  b.save(dir.file("deep.dcm"));
  testing::internal::CaptureStderr();
  auto seen = walk(dir.file("deep.dcm"));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(log, "Deep sequence hierarchy"), 1);
  ASSERT_FALSE(seen.empty());
  // Nesting stops growing at 255, with a single warning instead of one per extra level.
  EXPECT_EQ(seen.back().depth, 255);
}

TEST(DicomStream, DefinedLengthSequencesCloseThemselves) {
  test_support::Temp_Dir dir;
  Dicom_Builder b;
  b.preamble().meta("1.2.840.10008.1.2.1");
  Dicom_Builder inner;
  inner.el(0x0008, 0x1150, "UI", Dicom_Builder::text("1.2", '\0'));  // 12 bytes
  // The sequence length 20 is the 8-byte item header (tag and length) plus the 12-byte item; the
  // item length 12 is the UI element (4 tag, 2 VR, 2 length, 4 value).
  b.el(0x0008, 0x1140, "SQ", {}, 8 + 12).item(12).raw(inner.bytes);
  b.el(0x0010, 0x0020, "LO", Dicom_Builder::text("ID"));
  b.save(dir.file("seq.dcm"));
  testing::internal::CaptureStderr();
  auto seen = walk(dir.file("seq.dcm"));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("warning"), std::string::npos) << log;
  // No end markers are in the file and none are reported: meta 2, sequence, item, UI at depth 1,
  // LO at depth 0.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[4].depth, 1);
  EXPECT_EQ(seen[5].depth, 0);
}

// A raw load keeps the value's bytes as stored (backslashes and the padding blank) but
// swapped into host order; seeking back to the value lets the split load read it again.
TEST(DicomStream, RawLoadSeekAndTell) {
  // With no file open, seeking and telling both fail with -1.
  EXPECT_EQ(seek_stream(0, SEEK_SET), -1);
  EXPECT_EQ(tell_stream(), -1);
  test_support::Temp_Dir dir;
  Dicom_Builder b;
  b.big_endian = true;
  b.el(0x0008, 0x0060, "CS", Dicom_Builder::text("CT\\MR"));
  b.el(0x0028, 0x0010, "US", b.us({0x0102, 0x0304}));
  b.pad_to_132();
  b.save(dir.file("big.dcm"));
  ASSERT_EQ(dicom_open(dir.file("big.dcm").c_str()), 0);
  ASSERT_EQ(Dicom_Reader_State.syntax, syntax_big | syntax_explicit);

  Dicom_Element* e = dicom_element();
  ASSERT_NE(e, nullptr);
  const std::int64_t value_start = tell_stream();
  // The value starts after the tag (4 bytes), VR (2) and 2-byte length of the explicit header.
  EXPECT_EQ(value_start, 8);
  ASSERT_EQ(load_value_raw(vr_code('U', 'N')), 0);
  // The 5-byte text was stored with a blank to make its length even, 6.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->value.data()), e->length), "CT\\MR ");
  EXPECT_TRUE(e->texts.empty());
  EXPECT_EQ(tell_stream(), value_start + 6);

  ASSERT_EQ(seek_stream(value_start, SEEK_SET), 0);
  ASSERT_EQ(dicom_load(vr_code('U', 'N')), 0);
  EXPECT_EQ(e->vm, 2u);
  EXPECT_STREQ(e->text(0), "CT");
  EXPECT_STREQ(e->text(1), "MR");

  // The US element starts at 14 (8 + 6), so its value runs from 22 to 26.
  e = dicom_element();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(load_value_raw(vr_code('U', 'N')), 0);
  // The file is big-endian, yet the raw load hands back host-order values.
  EXPECT_EQ(e->us(0), 0x0102);
  EXPECT_EQ(e->us(1), 0x0304);
  // Seeking relative to the position: back over the value, then skipping it again.
  ASSERT_EQ(seek_stream(-4, SEEK_CUR), 0);
  EXPECT_EQ(tell_stream(), 22);
  // dicom_skip passes over the current element's value from wherever the stream stands, here
  // returning to 26.
  EXPECT_EQ(dicom_skip(), 0);
  EXPECT_EQ(tell_stream(), 26);
  dicom_close();
  EXPECT_EQ(tell_stream(), -1);
}

TEST(DicomRle, SegmentControlBytes) {
  struct Case {
    std::vector<std::uint8_t> segment;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {{0, 7}, {7}},                         // literal run of one byte
      {{255, 9}, {9, 9}},                    // repeat twice
      {{128, 2, 1, 2, 3}, {1, 2, 3}},        // 128 is skipped
      {{254, 4, 1, 5, 6}, {4, 4, 4, 5, 6}},  // mixed
      {{5, 1, 2}, {1, 2}},                   // literal run cut by the segment's end
  };
  for (const Case& c : cases) {
    // Three extra 0xEE bytes past the frame catch any write beyond its length.
    std::vector<std::uint8_t> out(c.expected.size() + 3, 0xEE);
    mdc_dicom_decodeRLE_segment(out.data(), c.expected.size(), c.segment.data(), std::uint32_t(c.segment.size()), 1, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + long(c.expected.size())), c.expected);
    EXPECT_EQ(out[c.expected.size()], 0xEE) << "wrote past the frame";
  }
  // A run longer than the frame stops at the frame's end.
  std::vector<std::uint8_t> out(4, 0);
  // 257 - 129 = 128 copies, far more than the 3-byte frame.
  std::uint8_t run[] = {129, 5};  // 128 copies
  mdc_dicom_decodeRLE_segment(out.data(), 3, run, 2, 1, 0);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{5, 5, 5, 0}));
}

// Builds an RLE frame: a 64-byte header of the segment count and 15 offsets (unused ones 0), then
// the segments; three 3-byte segments get offsets 64, 67 and 70.
std::vector<std::uint8_t> rle_frame(const std::vector<std::vector<std::uint8_t>>& segments) {
  Dicom_Builder h;
  h.u32(std::uint32_t(segments.size()));
  std::uint32_t offset = 64;
  for (std::size_t s = 0; s < 15; ++s) {
    h.u32(s < segments.size() ? offset : 0);
    if (s < segments.size()) offset += std::uint32_t(segments[s].size());
  }
  for (auto& s : segments) h.raw(s);
  return h.bytes;
}

TEST(DicomRle, SegmentsInterleaveAndStayInsideTheFrame) {
  test_support::Temp_Dir dir;
  std::FILE* f = std::fopen(dir.file("rle").c_str(), "w+b");
  // Each segment is a literal run of two bytes; with three segments over a 6-byte frame, segment k
  // supplies byte k of each 3-byte pixel.
  auto frame = rle_frame({{1, 10, 11}, {1, 20, 21}, {1, 30, 31}});
  std::fwrite(frame.data(), 1, frame.size(), f);
  std::rewind(f);
  // The decoder reads the shared reader state, so the syntax and host byte order are set before
  // calling it.
  Dicom_Reader_State.syntax = 9;
  Dicom_Reader_State.host_order = syntax_little;
  std::vector<std::uint8_t> out(6 + 4, 0xEE);
  ASSERT_EQ(mdc_dicom_decomp_rle(f, out.data(), 6, std::uint32_t(frame.size())), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 6),
            (std::vector<std::uint8_t>{10, 20, 30, 11, 21, 31}));
  EXPECT_EQ(out[6], 0xEE);
  // Decreasing offsets and too many segments are refused.
  auto bad = frame;
  // Byte 8 is the low byte of segment 1's offset; 200 puts it past segment 2's offset of 70.
  bad[8] = 200;  // segment 1 starts after segment 2
  std::rewind(f);
  std::fwrite(bad.data(), 1, bad.size(), f);
  std::rewind(f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mdc_dicom_decomp_rle(f, out.data(), 6, std::uint32_t(bad.size())), -1);
  bad = frame;
  // Five segments are refused; the message sets the limit at 32 bits, four one-byte segments.
  bad[0] = 5;
  std::rewind(f);
  std::fwrite(bad.data(), 1, bad.size(), f);
  std::rewind(f);
  EXPECT_EQ(mdc_dicom_decomp_rle(f, out.data(), 6, std::uint32_t(bad.size())), -1);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(log, "RLE - Failure offsets"), 1);
  EXPECT_EQ(count_lines(log, "RLE - Maximum of 32 bits images supported"), 1);
  std::fclose(f);
}

TEST(DicomBits, Unpack12AndBitReader) {
  const std::uint8_t packed[] = {0x12, 0x34, 0x56};
  // Two 12-bit samples share three bytes.
  dicom_bit(packed, sizeof packed);
  EXPECT_EQ(unpack_12bit(1), 0x124);
  EXPECT_EQ(unpack_12bit(2), 0x635);
  const std::uint8_t bytes[] = {0xA5, 0x3C};
  dicom_bit(bytes, sizeof bytes);
  // Bits are taken from the top of each byte first: 0xA5 gives 0xA, then 0x5 and 0x3 make 0x53,
  // leaving 0xC.
  EXPECT_EQ(read_bits_8(4), 0xA);
  EXPECT_EQ(read_bits_8(8), 0x53);  // crosses into the next byte
  EXPECT_EQ(read_bits_8(4), 0xC);
  EXPECT_EQ(read_bits_8(8), 0);  // past the end: zeros, nothing read
  const std::uint16_t words[] = {0x1234, 0xABCD};
  dicom_bit(words, sizeof words);
  skip_bits_16(4);
  // Words are read as 16-bit values, top bit first: after skipping the 1, 0x23 follows, then 0x4
  // from the first word and 0xA from the second.
  EXPECT_EQ(read_bits_16(8), 0x23);
  EXPECT_EQ(read_bits_16(8), 0x4A);
}

TEST(DicomGzip, DecompressesThroughGzipAndCleansUp) {
  test_support::Temp_Dir dir, tmp;
  // TMPDIR points at an empty folder, so any temporary file the reader leaves there shows up in
  // the emptiness checks.
  setenv("TMPDIR", tmp.path().c_str(), 1);
  Dicom_Builder b;
  b.preamble().meta("1.2.840.10008.1.2.1");
  b.el(0x0010, 0x0010, "PN", Dicom_Builder::text("Gz^Patient"));
  b.save(dir.file("a.dcm"));
  std::string cmd = "gzip -k " + dir.file("a.dcm");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto seen = walk(dir.file("a.dcm.gz"));
  // The decompressed copy reads as the original: two meta elements and the patient name.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].group, 0x0010);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  // Not gzip data: -2, no temporary file left.
  Dicom_Builder junk;
  junk.raw(std::vector<std::uint8_t>(200, 'x'));
  junk.save(dir.file("junk.Z"));
  testing::internal::CaptureStderr();
  // A .Z name is taken as compressed; data that gzip cannot expand gives -2.
  EXPECT_EQ(dicom_open(dir.file("junk.Z").c_str()), -2);
  std::string long_path = dir.path().string() + "/" + std::string(440, 'n') + ".gz";
  // A name too long for the reader's handling of compressed files also gives -2, with the same
  // message and no temporary file.
  EXPECT_EQ(dicom_open(long_path.c_str()), -2);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(log, "Unable to uncompress file"), 2);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  unsetenv("TMPDIR");
}

}  // namespace
