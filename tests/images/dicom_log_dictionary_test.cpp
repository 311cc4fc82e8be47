/*
 * Checks the DICOM logger and the tag dictionary through their public functions. The log tests
 * capture stderr or a log file and compare whole lines: a 15-character timestamp, then the program
 * name, the bracketed number, the level and the text, with info and debug events dropped. The
 * dictionary tests look up tags in the sequence table and in the data dictionary, including range
 * and parity entries, and count the messages logged for null arguments. The converter tests pass
 * source lines and a whole source stream through fmemopen and compare the printed table rows,
 * including the closing terminator row.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "images/dicom/dicom_dictionary.h"
#include "images/dicom/dicom_log.h"
#include "tests/support/test_support.h"

namespace {

int count_text(const std::string& s, const std::string& needle) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count: "aaa" holds
  // "aa" twice.
  for (auto p = s.find(needle); p != std::string::npos; p = s.find(needle, p + 1)) ++n;
  return n;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DicomLog, DropsLevelsAboveNoticeAndFormatsTheLine) {
  testing::internal::CaptureStderr();
  log_event(log_info, "not written");
  log_event(log_debug, "not written either");
  log_event(log_warning, "Tag with uneven length");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("not written"), std::string::npos);
  // "%b %d %H:%M:%S" then the name, the number, the level and the text.
  const std::string tail = " log[101]: warning: Tag with uneven length\n";
  // The timestamp "%b %d %H:%M:%S" is 3+1+2+1+8 = 15 characters, for example "Jan 05 12:34:56", so
  // the fixed tail must start exactly at offset 15.
  ASSERT_EQ(out.size(), 15 + tail.size()) << out;
  EXPECT_EQ(out.substr(15), tail);
  char month[4] = {};
  int day = 0, hour = -1, minute = -1, second = -1;
  // All five fields must parse, and the month must start with a capital letter, as an abbreviated
  // month name does.
  EXPECT_EQ(std::sscanf(out.c_str(), "%3s %2d %2d:%2d:%2d", month, &day, &hour, &minute, &second), 5) << out;
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(month[0])));
  EXPECT_TRUE(day >= 1 && day <= 31 && hour >= 0 && hour < 24 && minute >= 0 && second >= 0);
}

TEST(DicomLog, NameFileAndClosing) {
  test_support::Temp_Dir dir;
  // Only the part after the last slash is used as the name, as the expected " kestrova[101]" line
  // shows.
  log_set_name("/usr/bin/kestrova");
  ASSERT_EQ(log_open_file(dir.file("dicom.log").c_str()), 0);
  log_event(log_error, "Unable to open file");
  // The file is read only after it is closed, so the event must already be written to it by this
  // point.
  EXPECT_EQ(log_close_file(), 0);
  EXPECT_NE(read_file(dir.file("dicom.log")).find(" kestrova[101]: error: Unable to open file\n"), std::string::npos);
  testing::internal::CaptureStderr();
  // After the first close the log is back on stderr, so a second close refuses, returns -1 and
  // logs a notice instead.
  EXPECT_EQ(log_close_file(), -1);
  EXPECT_EQ(log_open_file(nullptr), -1);
  // The parent directory does not exist, so opening fails and the log stays on stderr.
  EXPECT_EQ(log_open_file((dir.file("missing") + "/x.log").c_str()), -1);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("kestrova[101]: notice: Attempt to close stderr"), std::string::npos);
  EXPECT_NE(out.find("error: No file given"), std::string::npos);
  EXPECT_NE(out.find("error: Unable to open log file"), std::string::npos);
  // Resets the name so that later tests see the default name again.
  log_set_name(nullptr);
}

TEST(DicomDictionary, SequenceLookups) {
  struct Case {
    std::uint16_t group, element;
    bool sequence;
  } cases[] = {{0x0008, 0x1140, true},  {0x5002, 0x2600, true},  {0x5001, 0x2600, false},
               {0x0028, 0x0010, false}, {0x0088, 0x0200, true},  {0x5200, 0x9230, true},
               {0x50FE, 0x2600, true},  {0x5100, 0x2600, false}, {0xFFFA, 0xFFFA, true}};
  // Every tag must return an entry. Tags with no sequence entry fall back to an entry with VR UN
  // and keyword "Unknown", not to null. The even group 0x5002 and 0x50FE match, while the odd
  // 0x5001 and 0x5100, which lies outside the range, do not.
  for (const Case& c : cases) {
    std::uint16_t tag[2] = {c.group, c.element};
    const Dicom_Dictionary_Entry* e = dicom_private(sequence_dictionary, tag);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->vr, c.sequence ? vr_code('S', 'Q') : vr_code('U', 'N')) << std::hex << c.group << "," << c.element;
    if (!c.sequence) {
      EXPECT_STREQ(e->keyword, "Unknown");
    }
  }
  int entries = 0;
  while (sequence_dictionary[entries].group_low != 0xFFFF) ++entries;
  EXPECT_EQ(entries, 303);
}

TEST(DicomDictionary, DataDictionaryLookupsAndMissingArguments) {
  struct Case {
    std::uint16_t group, element;
    const char* keyword;
    std::uint32_t vr;
  } cases[] = {
      {0x0010, 0x0010, "PatientName", vr_code('P', 'N')},    {0x0028, 0x0010, "Rows", vr_code('U', 'S')},
      {0x6002, 0x3000, "OverlayData", vr_code('o', 'x')},     // repeating group, even
      {0x0011, 0x0010, "PrivateCreator", vr_code('L', 'O')},  // odd group private creator
      {0x7FE0, 0x0010, "PixelData", vr_code('U', 'N')},       // "px" in the source: not a VR of the list
  };
  for (const Case& c : cases) {
    std::uint16_t tag[2] = {c.group, c.element};
    const Dicom_Dictionary_Entry* e = dicom_query(tag);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->keyword, c.keyword);
    EXPECT_EQ(e->vr, c.vr) << c.keyword;
  }
  // The odd group 0x6001 must not resolve to OverlayData, even though the even 0x6002 does.
  std::uint16_t overlay_odd[2] = {0x6001, 0x3000};
  EXPECT_STRNE(dicom_query(overlay_odd)->keyword, "OverlayData");
  testing::internal::CaptureStderr();
  std::uint16_t tag[2] = {0x0010, 0x0010};
  EXPECT_EQ(dicom_private(nullptr, tag), nullptr);
  EXPECT_EQ(dicom_private(data_dictionary, nullptr), nullptr);
  EXPECT_EQ(dicom_query(nullptr), nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_text(out, "No dictionary given"), 1);
  // dicom_query with a null tag reports only the missing element. So "No element given" appears
  // twice, once from it and once from dicom_private, and "No dictionary given" appears once.
  EXPECT_EQ(count_text(out, "No element given"), 2);
}

TEST(DicomDictionaryConverter, ParsesRangesParitiesAndWarns) {
  struct Case {
    const char* line;
    std::uint16_t gl, gh;
    std::int32_t gp;
    std::uint16_t el, eh;
    std::int32_t ep;
    const char* printed;
  } cases[] = {
      {"(6000-o-60FF,3000)\tOW\tOverlayData\t1\tDICOM\n", 0x6000, 0x60FF, dictionary_odd, 0x3000, 0x3000,
       dictionary_any, "{0x6000,0x60FF,ODD,  0x3000,0x3000,ANY,  OW, \"OverlayData\"},\n"},
      {"(6000-60FF,0010)\tUS\tOverlayRows\t1\tDICOM\n", 0x6000, 0x60FF, dictionary_even, 0x0010, 0x0010, dictionary_any,
       "{0x6000,0x60FF,EVEN, 0x0010,0x0010,ANY,  US, \"OverlayRows\"},\n"},
      {"(0009-o-FFFF,0010-u-00FF)\tLO\tPrivateCreator\t1\tPRIVATE\n", 0x0009, 0xFFFF, dictionary_odd, 0x0010, 0x00FF,
       dictionary_any, "{0x0009,0xFFFF,ODD,  0x0010,0x00FF,ANY,  LO, \"PrivateCreator\"},\n"},
      {"(0020,3100-31FF)\tCS\tSourceImageIDs\t1-n\tDICOM/retired\n", 0x0020, 0x0020, dictionary_any, 0x3100, 0x31FF,
       dictionary_even, "{0x0020,0x0020,ANY,  0x3100,0x31FF,EVEN, CS, \"SourceImageIDs\"},\n"},
      {"(0008,0018)\tUR\tSomething\t1\tDICOM\n", 0x0008, 0x0008, dictionary_any, 0x0018, 0x0018, dictionary_any,
       "{0x0008,0x0008,ANY,  0x0018,0x0018,ANY,  UN, \"Something\"},\n"},
  };
  for (const Case& c : cases) {
    // A "-o-" between two bounds marks odd parity, a plain "-" marks even, and a single value
    // gives ANY. An element range written with "-u-" also gives ANY. A VR the converter does not
    // know, such as UR, is printed as UN.
    auto parsed = parse_dictionary_line(c.line);
    ASSERT_TRUE(parsed) << c.line;
    const Dicom_Dictionary_Entry e = parsed->with_keyword();
    EXPECT_EQ(e.group_low, c.gl);
    EXPECT_EQ(e.group_high, c.gh);
    EXPECT_EQ(e.group_parity, c.gp);
    EXPECT_EQ(e.element_low, c.el);
    EXPECT_EQ(e.element_high, c.eh);
    EXPECT_EQ(e.element_parity, c.ep);
    char buffer[256] = {};
    // The stream is one byte smaller than the zeroed buffer, so the last zero byte always remains
    // and the buffer stays a C string.
    std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
    print_dictionary_entry(out, e);
    std::fclose(out);
    EXPECT_STREQ(buffer, c.printed);
  }
  EXPECT_FALSE(parse_dictionary_line("# a comment\n"));
  struct Bad {
    const char* line;
    const char* warning;
  } bad[] = {{"0008,0018)\tUI\tX\t1\n", "'(' expected"},
             {"(0008;0018)\tUI\tX\t1\n", "',' expected"},
             {"(0008,0018]\tUI\tX\t1\n", "')' expected"},
             {"(0008,0018) UI\tX\t1\n", "'\\t' expected"}};
  for (const Bad& b : bad) {
    char buffer[512] = {};
    std::FILE* warnings = fmemopen(buffer, sizeof buffer - 1, "w");
    EXPECT_FALSE(parse_dictionary_line(b.line, warnings));
    std::fclose(warnings);
    // rfind with position 0 is a starts-with test. The specific warning must come first and must
    // be followed by at least one more warning line.
    EXPECT_EQ(std::string(buffer).rfind(std::string("parse: WARNING: ") + b.warning + "\nparse: WARNING: ", 0), 0u)
        << buffer;
  }
}

TEST(DicomDictionaryConverter, WholeSourceEndsWithTheTerminator) {
  const char source[] = "# header\n(0010,0010)\tPN\tPatientName\t1\tDICOM\n(bad\n";
  // fmemopen needs writable memory, so the string is copied first. The size passed leaves out the
  // terminating zero, so the stream ends at the last newline.
  char in_buffer[sizeof source];
  std::memcpy(in_buffer, source, sizeof source);
  std::FILE* in = fmemopen(in_buffer, sizeof source - 1, "r");
  char out_buffer[512] = {}, warn_buffer[512] = {};
  std::FILE* out = fmemopen(out_buffer, sizeof out_buffer - 1, "w");
  std::FILE* warnings = fmemopen(warn_buffer, sizeof warn_buffer - 1, "w");
  dictionary_source_convert(in, out, warnings);
  std::fclose(in);
  std::fclose(out);
  std::fclose(warnings);
  // The comment line is skipped and the malformed "(bad" line only produces a warning. The output
  // ends with the terminator row, which has no trailing comma.
  EXPECT_STREQ(out_buffer,
               "{0x0010,0x0010,ANY,  0x0010,0x0010,ANY,  PN, \"PatientName\"},\n"
               "{0xFFFF,0xFFFF,ANY,  0xFFFF,0xFFFF,ANY,  UN, \"Unknown\"}\n");
  EXPECT_NE(std::string(warn_buffer).find("',' expected"), std::string::npos);
}

}  // namespace
