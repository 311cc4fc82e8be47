#include "platform/file_dialog.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/headless_gtest.h"
#include "platform/system.h"
#include "tests/support/test_support.h"

namespace {

using namespace platform;
namespace headless = platform::headless;

void prepare_open(File_Dialog_Record& r) {
  r = File_Dialog_Record{};
  r.filters = {{"PGM Files (*.PGM)", "*.pgm"}, {"All Files (*.*)", "*.*"}};
  r.filter_index = 1;
  r.default_extension = "pgx";
  r.initial_folder = current_folder();
  r.flags = file_create_prompt | file_hide_read_only;
}

TEST(PlatformFileDialog, OpenFillsTheRecordAndChangesTheCurrentFolder) {
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard guard(std::filesystem::current_path());
  platform::create_folder(dir.file("study"));
  const std::string chosen = dir.file("study") + "/im012.dcm";
  headless::Session session(headless::Script().open_file(chosen));
  prepare_open(File_Dialog);
  ASSERT_TRUE(get_open_file_name(File_Dialog));
  EXPECT_EQ(File_Dialog.file, chosen);
  EXPECT_EQ(File_Dialog.file_title, "im012.dcm");
  EXPECT_EQ(File_Dialog.file_offset, chosen.size() - 9);
  EXPECT_EQ(File_Dialog.file_extension, chosen.size() - 3);
  EXPECT_EQ(File_Dialog.file.substr(File_Dialog.file_extension), "dcm");
  EXPECT_EQ(std::filesystem::path(current_folder()), std::filesystem::canonical(dir.path() / "study"));
}

TEST(PlatformFileDialog, SaveAddsTheDefaultExtensionAndMayKeepTheFolder) {
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard guard(dir.path());
  const std::string before = current_folder();
  headless::Session session(headless::Script().save_file(dir.file("out/result")));
  prepare_open(File_Dialog);
  File_Dialog.default_extension = "pgm";
  File_Dialog.flags = file_overwrite_prompt | file_no_change_dir;
  File_Dialog.file = "save_here.pgm";
  ASSERT_TRUE(get_save_file_name(File_Dialog));
  EXPECT_EQ(File_Dialog.file, dir.file("out/result") + ".pgm");
  EXPECT_EQ(File_Dialog.file_title, "result.pgm");
  EXPECT_EQ(current_folder(), before);
}

TEST(PlatformFileDialog, CancelTooLongPathAndWrongKindGiveFalse) {
  File_Dialog_Record r;
  {
    headless::Session session(headless::Script().cancel_file());
    prepare_open(r);
    r.file = "choose_file_from_x.pgm";
    EXPECT_FALSE(get_open_file_name(r));
    EXPECT_EQ(r.file, "choose_file_from_x.pgm");
  }
  {
    headless::Session session(headless::Script().open_file("/" + std::string(300, 'a') + ".pgm"));
    prepare_open(r);
    EXPECT_FALSE(get_open_file_name(r));
  }
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().save_file("/tmp/x.pgm"));
        prepare_open(r);
        EXPECT_FALSE(get_open_file_name(r));
      },
      "unexpected open file dialog");
}

TEST(PlatformFileDialog, NameWithoutFolderOrExtension) {
  File_Dialog_Record r;
  r.flags = file_no_change_dir;
  ASSERT_TRUE(accept_chosen_file(r, "plain"));
  EXPECT_EQ(r.file, "plain");
  EXPECT_EQ(r.file_offset, 0);
  EXPECT_EQ(r.file_extension, 0);
  ASSERT_TRUE(accept_chosen_file(r, "dir.d/name"));
  EXPECT_EQ(r.file_extension, 0);  // a '.' in the folder is no extension
  EXPECT_EQ(r.file_title, "name");
}

}  // namespace
