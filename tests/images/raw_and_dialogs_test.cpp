// RAW files through dialog 101, the file dialogs' set-ups and the patients dialog 142,
// answered from headless scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "images/current_image.h"
#include "images/file_dialogs.h"
#include "images/study_folders.h"
#include "platform/dialog.h"
#include "platform/headless_gtest.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "tests/support/test_support.h"

namespace {

namespace headless = platform::headless;
namespace act = platform::headless::act;

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file and writes exactly these bytes, with no line-ending translation.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector, because
// the stream iterators then meet at once.
void release_current_image() {
  if (Current_Image.pixels8 != Current_Image.dib_bits) std::free(Current_Image.pixels8);
  std::free(Current_Image.pixels16);
  Current_Image.pixels8 = nullptr;
  Current_Image.pixels16 = nullptr;
  Current_Image.dib.reset();
}

// Fills dialog 101's width (1003), height (1004) and offset (1012) fields, picks a sample size,
// then confirms with 1. In these tests button 10 means 8-bit samples and 11 means 16-bit, as the
// Raw_Parameters.bits check after clicking 11 in CancelAndRefusedValues shows.
std::vector<headless::Dialog_Action> raw_answers(const char* width, const char* height, const char* offset,
                                                 int bits_button) {
  return {act::set_text(1003, width), act::set_text(1004, height), act::set_text(1012, offset), act::click(bits_button),
          act::click(1)};
}

// Raw_Parameters is reset first so the dialog shows its defaults: 256 by 256, offset 0, 8 bits.
// The twelve bytes then fill a 4 by 3 image exactly.
TEST(RawFiles, EightBitFileThroughTheDialog) {
  test_support::Temp_Dir dir;
  write_bytes(dir.file("a.raw"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  Raw_Parameters = {};
  headless::Session session(headless::Script().dialog(
      101, {act::expect_text(1003, "256"), act::expect_text(1004, "256"), act::expect_text(1012, "0"),
            act::expect_checked(10, true), act::expect_checked(11, false), act::set_text(1003, "4"),
            act::set_text(1004, "3"), act::click(1)}));
  ASSERT_EQ(open_image_file(dir.file("a.raw").c_str()), 1);
  EXPECT_EQ(Current_Image.loaded, 1);
  EXPECT_EQ(Current_Image.width, 4);
  EXPECT_EQ(Current_Image.height, 3);
  EXPECT_EQ(Current_Image.high_bit, 4);  // 12 = 0b1100
  EXPECT_EQ(Current_Image.raw_16bit, 0);
  EXPECT_EQ(Current_Image.pixels16, nullptr);
  ASSERT_NE(Current_Image.pixels8, Current_Image.dib_bits);
  EXPECT_EQ(Current_Image.pixels8[11], 12);
  // With a high bit of 4, each sample is shifted left by 8 - 4 = 4, so sample 1 becomes 16.
  EXPECT_EQ(Current_Image.dib_bits[0], 1 << 4);  // bits 0..3 shown on top
  EXPECT_EQ(Raw_Parameters.bits, 8);
  release_current_image();
}

// The file has a 100-byte header of 0xEE, then six 16-bit samples, low byte first. It is loaded in
// the current folder because the scratch copy out_temp.raw is written there.
TEST(RawFiles, SixteenBitsWithAHeaderOffset) {
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard here(dir.path());
  std::vector<std::uint8_t> bytes(100, 0xEE);
  for (std::uint16_t v : {0x0001, 0x0FFF, 0x0800, 0x0123, 0x0000, 0x0456}) {
    bytes.push_back(std::uint8_t(v));
    bytes.push_back(std::uint8_t(v >> 8));
  }
  write_bytes("scan.raw", bytes);
  headless::Session session(headless::Script().dialog(101, raw_answers("3", "2", "100", 11)));
  std::string path = dir.file("scan.raw");
  ASSERT_EQ(load_image_file(platform::Window{}, path, extension_offset_of(path)), 1);
  // After the offset is skipped, the loader swaps the caller's path for the scratch copy, which
  // holds only the bytes past the header.
  EXPECT_EQ(path, "out_temp.raw");
  EXPECT_EQ(file_bytes("out_temp.raw"), std::vector<std::uint8_t>(bytes.begin() + 100, bytes.end()));
  EXPECT_EQ(Current_Image.raw_16bit, 1);
  EXPECT_EQ(Current_Image.high_bit, 12);
  // The largest sample, 0x0FFF, needs 12 bits, and display keeps the top 8 of them. So 0x0FFF >> 4
  // = 0xFF, the value dib_bits[1] is expected to hold.
  EXPECT_EQ(Current_Image.low_bit, 4);
  ASSERT_NE(Current_Image.pixels16, nullptr);
  EXPECT_EQ(Current_Image.pixels16[1], 0x0FFF);
  EXPECT_EQ(Current_Image.pixels16[5], 0x0456);
  EXPECT_EQ(Current_Image.pixels8, Current_Image.dib_bits);
  EXPECT_EQ(Current_Image.dib_bits[1], 0xFF);
  release_current_image();

  // The copy itself, read again with an offset, is read whole before it is rewritten.
  session.then(headless::Script().dialog(101, raw_answers("2", "2", "4", 11)));
  // out_temp.raw now holds 12 bytes. An offset of 4 skips the first two samples, so the 2 by 2
  // image starts at 0x0800, and the copy is rewritten with the remaining 8 bytes.
  const std::string scratch = "out_temp.raw";
  ASSERT_EQ(open_image_file(scratch.c_str()), 1);
  EXPECT_EQ(scratch, "out_temp.raw");  // the caller's path is left alone
  EXPECT_EQ(file_bytes("out_temp.raw").size(), 8u);
  EXPECT_EQ(Current_Image.pixels16[0], 0x0800);
  release_current_image();
}

// An offset at or past the end of the file leaves no sample to read: the file is refused
// as too short, before any scratch copy is written, and the caller's path stays.
TEST(RawFiles, OffsetAtOrPastTheEndIsRefused) {
  for (const char* offset : {"12", "13", "200"}) {
    SCOPED_TRACE(offset);
    // Each offset gets its own folder, so a scratch file left by one pass cannot satisfy or spoil
    // the next pass's exists check.
    test_support::Temp_Dir dir;
    test_support::Current_Dir_Guard here(dir.path());
    write_bytes("scan.raw", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    headless::Session session(headless::Script().dialog(101, raw_answers("2", "2", offset, 10)));
    std::string path = dir.file("scan.raw");
    EXPECT_EQ(load_image_file(platform::Window{}, path, extension_offset_of(path)), 0);
    EXPECT_EQ(path, dir.file("scan.raw"));
    EXPECT_FALSE(std::filesystem::exists("out_temp.raw"));
    release_current_image();
  }
}

TEST(RawFiles, CancelAndRefusedValues) {
  test_support::Temp_Dir dir;
  write_bytes(dir.file("a.RAW"), {1, 2, 3, 4});
  Raw_Parameters = {};
  headless::Session session(headless::Script().dialog(101, {act::escape()}));
  // Escape still returns 1, but it leaves no image loaded, even though one was marked loaded
  // before.
  Current_Image.loaded = 1;
  EXPECT_EQ(open_image_file(dir.file("a.RAW").c_str()), 1);
  EXPECT_EQ(Current_Image.loaded, 0);
  // A width of 0 keeps the dialog open; the sample size is stored all the same.
  session.then(headless::Script().dialog(
      101, {act::set_text(1003, "0"), act::click(11), act::click(1), act::expect_text(1003, "0"), act::click(2)}));
  EXPECT_EQ(open_image_file(dir.file("a.RAW").c_str()), 1);
  EXPECT_EQ(Current_Image.loaded, 0);
  EXPECT_EQ(Raw_Parameters.width, 256);
  EXPECT_EQ(Raw_Parameters.bits, 16);
  // A file shorter than the size asked for cannot be read.
  session.then(headless::Script().dialog(101, raw_answers("4", "4", "0", 10)));
  EXPECT_EQ(open_image_file(dir.file("a.RAW").c_str()), 0);
  // Nor, without 2 GB of samples allocated first, a file far shorter than the largest sides.
  for (int bits_button : {10, 11}) {
    // 32767 × 32767 = 1,073,676,289 samples, or 2,147,352,578 bytes at 16 bits, against a 4-byte
    // file.
    session.then(headless::Script().dialog(101, raw_answers("32767", "32767", "0", bits_button)));
    EXPECT_EQ(open_image_file(dir.file("a.RAW").c_str()), 0) << bits_button;
  }
  release_current_image();
}

TEST(FileDialogs, SetUpsAndChoices) {
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard here(dir.path());
  // Every init call below rewrites the shared platform::File_Dialog, so each check must follow the
  // init it tests.
  init_open_dialog(platform::Window{});
  auto& d = platform::File_Dialog;
  ASSERT_EQ(d.filters.size(), 7u);
  EXPECT_EQ(d.filters[4].text, "DCM Files (*.DCM)");
  EXPECT_EQ(d.filters[5].pattern, "*.hdr");
  EXPECT_EQ(d.filter_index, 5);
  EXPECT_EQ(d.default_extension, "pgx");
  EXPECT_EQ(d.initial_folder, platform::current_folder());
  init_save_dialog_pgm(platform::Window{});
  EXPECT_EQ(d.filters.size(), 2u);
  EXPECT_EQ(d.default_extension, "pgm");
  EXPECT_EQ(d.filter_index, 1);
  init_save_dialog(platform::Window{});
  EXPECT_EQ(d.filters[2].text, "PGX Files (*.PGX)");
  EXPECT_EQ(d.default_extension, "raw");
  // The PGM save set-up left filter_index at 1, and the PGM open set-up sets it back to 5.
  init_open_dialog_pgm(platform::Window{});
  EXPECT_EQ(d.filter_index, 5);

  // The script answers the first file dialog with x.pgm and cancels the second.
  headless::Session session(headless::Script().open_file(dir.file("x.pgm")).cancel_file());
  std::string path, title;
  ASSERT_TRUE(choose_open_file(platform::Window{}, path, title));
  EXPECT_EQ(path, dir.file("x.pgm"));
  EXPECT_EQ(title, "x.pgm");
  // file_extension is an offset into the chosen path, so the substring from it is the extension
  // alone.
  EXPECT_EQ(path.substr(d.file_extension), "pgm");
  EXPECT_TRUE(d.flags & platform::file_create_prompt);
  init_save_dialog(platform::Window{});
  // A cancelled save returns false and leaves path holding the earlier choice.
  EXPECT_FALSE(choose_save_file(platform::Window{}, path, title));
  EXPECT_EQ(path, dir.file("x.pgm"));
}

TEST(PatientsDialog, ProcessPreviewAndCancel) {
  // Patient_Map is a shared global, cleared on entry and exit so other tests never see these
  // entries.
  Patient_Map.clear();
  Patient_Map["/studies/b"] = patients_list_line("20030505", "Doe Peter");
  Patient_Map["/studies/a"] = patients_list_line("19991231", "Roe Richard");
  const auto* tpl = resources::dialog(142);
  ASSERT_NE(tpl, nullptr);
  const std::string line_a = Patient_Map["/studies/a"];
  headless::Session session(headless::Script().dialog(142, {act::pick(1170, line_a), act::click(1)}));
  // Picking folder a's line and pressing OK is expected to end the dialog with 1 and to set
  // run_after_open.
  EXPECT_EQ(platform::dialog_box(tpl, platform::Window{}, patients_dlg_proc), 1);
  EXPECT_EQ(Study_Choice.study_folder, "/studies/a");
  EXPECT_EQ(Study_Choice.run_after_open, 1);
  // Entries are listed in key order: index 1 is folder b.
  session.then(headless::Script().dialog(
      142, {act::expect_text(1170, ""), act::click(1), act::click(1177), act::pick_index(1170, 1), act::click(1177)}));
  EXPECT_EQ(platform::dialog_box(tpl, platform::Window{}, patients_dlg_proc), 1);
  EXPECT_EQ(Study_Choice.study_folder, "/studies/b");
  EXPECT_EQ(Study_Choice.run_after_open, 0);
  // run_after_open is set by hand so the cancel check can show that cancelling clears it.
  Study_Choice.run_after_open = 1;
  session.then(headless::Script().dialog(142, {act::click(2)}));
  EXPECT_EQ(platform::dialog_box(tpl, platform::Window{}, patients_dlg_proc), 0);
  EXPECT_EQ(Study_Choice.run_after_open, 0);
  Patient_Map.clear();
}

}  // namespace

namespace {

// A window class with the default procedure is registered so a real window carries the title to
// save.
TEST(WindowText, SavedToAFile) {
  test_support::Temp_Dir dir;
  platform::Window_Class window_class;
  window_class.name = "KestrovaImagesTextWindow";
  window_class.procedure = platform::default_window_proc;
  platform::register_class(window_class);
  platform::Create_Params params;
  params.class_name = "KestrovaImagesTextWindow";
  params.title = "Reconstruction 1 : 05.dcm";
  platform::Window w = platform::create_window(params);
  ASSERT_TRUE(w);
  EXPECT_EQ(save_window_text(w, dir.file("title.txt").c_str()), 1);
  // The byte count equals the title's length, so no terminator or line feed is written.
  EXPECT_EQ(file_bytes(dir.file("title.txt")).size(), params.title.size());
  // The target folder does not exist, so the file cannot be created and 0 is returned.
  EXPECT_EQ(save_window_text(w, (dir.file("missing") + "/t.txt").c_str()), 0);
  platform::destroy_window(w);
}

}  // namespace
