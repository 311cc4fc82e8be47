/*
 * Checks the open and save file dialogs against scripted choices. The chosen path is copied into a
 * File_Dialog_Record along with its name and extension offsets, and the current folder moves to
 * the file's folder unless file_no_change_dir is set. Save adds the default extension. Cancel,
 * paths longer than the record or the system allows, and a dialog of the wrong kind all return
 * false, and a too-long path is reported through a message box.
 */
#include "platform/file_dialog.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "tests/support/test_support.h"

namespace {

using namespace platform;
namespace headless = platform::headless;

// Resets the record first so fields from an earlier run do not carry over, then sets two filters
// (the first selected), a default extension and the current folder.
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
  // Restores the working folder that the open dialog changes.
  test_support::Current_Dir_Guard guard(std::filesystem::current_path());
  platform::create_folder(dir.file("study"));
  const std::string chosen = dir.file("study") + "/im012.dcm";
  headless::Session session(headless::Script().open_file(chosen));
  prepare_open(File_Dialog);
  ASSERT_TRUE(get_open_file_name(File_Dialog));
  EXPECT_EQ(File_Dialog.file, chosen);
  EXPECT_EQ(File_Dialog.file_title, "im012.dcm");
  // file_offset points at "im012.dcm", 9 characters from the end, and file_extension points past
  // the dot, 3 from the end.
  EXPECT_EQ(File_Dialog.file_offset, chosen.size() - 9);
  EXPECT_EQ(File_Dialog.file_extension, chosen.size() - 3);
  EXPECT_EQ(File_Dialog.file.substr(File_Dialog.file_extension), "dcm");
  // Both sides are compared as canonical paths so they name the folder the same way.
  EXPECT_EQ(std::filesystem::path(current_folder()), std::filesystem::canonical(dir.path() / "study"));
}

TEST(PlatformFileDialog, SaveAddsTheDefaultExtensionAndMayKeepTheFolder) {
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard guard(dir.path());
  const std::string before = current_folder();
  // The chosen name "result" has no extension, so "pgm" is added: "result.pgm".
  headless::Session session(headless::Script().save_file(dir.file("out/result")));
  prepare_open(File_Dialog);
  File_Dialog.default_extension = "pgm";
  File_Dialog.flags = file_overwrite_prompt | file_no_change_dir;
  // The suggested name is replaced by the chosen one.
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
    // Cancel leaves the record's file as it was.
    EXPECT_EQ(r.file, "choose_file_from_x.pgm");
  }
  {
    // Beyond the record's room: refused with a word, the record as it was.
    headless::Session session(headless::Script()
                                  .open_file("/" + std::string(300, 'a') + ".pgm")
                                  .box(box_ok, "(null)", "The path is 305 characters long; at most 259 can be taken"));
    prepare_open(r);
    r.max_file = 260;
    r.file = "before.pgm";
    EXPECT_FALSE(get_open_file_name(r));
    EXPECT_EQ(r.file, "before.pgm");
  }
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().save_file("/tmp/x.pgm"));
        prepare_open(r);
        EXPECT_FALSE(get_open_file_name(r));
      },
      "unexpected open file dialog");
}

// An absolute path of that many characters: folders of 200 and a PGM file's name.
std::string path_of_length(std::size_t length) {
  // Adds "/" plus 200 'd's while more than 210 remain, then ends with "/", the 'n's and ".pgm".
  // For 300: one folder of 201, then 1 + 94 + 4 = 99 more. length must be at least 5.
  std::string path;
  while (length - path.size() > 210) path += "/" + std::string(200, 'd');
  return path + "/" + std::string(length - path.size() - 5, 'n') + ".pgm";
}

// Paths as long as this system takes (PATH_MAX with the end) are taken by both dialogs;
// a longer one is refused with a message, never dropped without a word.
TEST(PlatformFileDialog, PathsUpToTheSystemsLimit) {
  test_support::Current_Dir_Guard guard(std::filesystem::current_path());
  struct Case {
    std::size_t length;
    bool save, taken;
  };
  // PATH_MAX - 1 characters plus the terminator fit; PATH_MAX is refused with a message naming the
  // limit.
  const Case cases[] = {{300, false, true}, {300, true, true}, {PATH_MAX - 1, true, true}, {PATH_MAX, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.save ? " save" : " open"));
    const std::string chosen = path_of_length(c.length);
    ASSERT_EQ(chosen.size(), c.length);
    headless::Script script = c.save ? headless::Script().save_file(chosen) : headless::Script().open_file(chosen);
    if (!c.taken) script.box(box_ok, "(null)", "at most " + std::to_string(PATH_MAX - 1) + " can be taken");
    headless::Session session(std::move(script));
    File_Dialog_Record r;
    prepare_open(r);
    // Keeps the working folder out of these invented long paths.
    r.flags |= file_no_change_dir;
    EXPECT_EQ(c.save ? get_save_file_name(r) : get_open_file_name(r), c.taken);
    // A refused path leaves the file empty, as prepare_open set it.
    EXPECT_EQ(r.file, c.taken ? chosen : std::string());
    if (c.taken) {
      EXPECT_EQ(r.file_title, chosen.substr(chosen.rfind('/') + 1));
    }
  }
}

TEST(PlatformFileDialog, NameWithoutFolderOrExtension) {
  File_Dialog_Record r;
  r.flags = file_no_change_dir;
  // Called directly with no dialog; a bare name gets offset 0, and an extension offset of 0 means
  // there is none.
  ASSERT_TRUE(accept_chosen_file(r, "plain"));
  EXPECT_EQ(r.file, "plain");
  EXPECT_EQ(r.file_offset, 0);
  EXPECT_EQ(r.file_extension, 0);
  ASSERT_TRUE(accept_chosen_file(r, "dir.d/name"));
  EXPECT_EQ(r.file_extension, 0);  // a '.' in the folder is no extension
  EXPECT_EQ(r.file_title, "name");
}

}  // namespace
