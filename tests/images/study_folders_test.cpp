/*
 * Tests scanning of study folders: scan_folder gathers the files of one extension in a folder in
 * slice order, and on a recursive scan records one Patient_Map line per series folder. Other tests
 * cover the slice-name comparison, the width of patient list lines, subdirectory listing by age,
 * Find_Record_List growth and the printed directory tree. Patient_Map and the current directory
 * are shared by the whole process, so the tests that touch them clear or restore them.
 */
#include "images/study_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "tests/images/dicom_files.h"

namespace {

namespace fs = std::filesystem;
namespace headless = platform::headless;

// Creates or truncates p as a one-byte file.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

// Strips the directories so that results can be compared by bare filename, in the order
// scan_folder gave.
std::vector<std::string> names(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(fs::path(p).filename().string());
  return out;
}

TEST(StudyFolders, SliceOrderAndExtensions) {
  test_support::Temp_Dir dir;
  for (const char* n : {"10.dcm", "2.dcm", "1.dcm", "notes.txt", "3.DCM", "IM_007.dcm", ".hidden.dcm"})
    touch(dir.path() / n);
  fs::create_directory(dir.path() / "sub");
  touch(dir.path() / "sub" / "4.dcm");
  // Starting with a stale entry checks that scan_folder replaces the list rather than appending to
  // it.
  std::vector<std::string> files{"stale"};
  ASSERT_EQ(scan_folder(files, dir.path().string(), "dcm", false), 0);
  // notes.txt, 3.DCM, .hidden.dcm and sub/4.dcm are all left out, so the extension match is
  // case-sensitive, hidden files are skipped and the scan does not recurse. The order is by
  // number: 1, 2, 7 (IM_007), 10.
  EXPECT_EQ(names(files), (std::vector<std::string>{"1.dcm", "2.dcm", "IM_007.dcm", "10.dcm"}));
  // Entries are full paths joined to the scanned folder.
  EXPECT_EQ(files[0], (dir.path() / "1.dcm").string());
}

TEST(StudyFolders, CompareSliceNames) {
  struct Case {
    const char *a, *b;
    bool before;
  } cases[] = {{"IM_2.dcm", "IM_10.dcm", true},
               {"a7.dcm", "b12.dcm", true},
               {"b12.dcm", "a7.dcm", false},
               {"x.dcm", "1.dcm", true},  // no digits count as 0
               {"/d9/7.dcm", "/d1/8.dcm", true},
               {"s123456789012345678901234567890.dcm", "s123456789012345678901234567891.dcm", true},
               {"s99999999999999999999.dcm", "s100000000000000000000.dcm", true},
               {"007.dcm", "8.dcm", true},
               {"5.dcm", "5.dcm", false}};
  // Numbers are compared by value even beyond 64 bits, only digits of the filename count (/d9/7
  // sorts before /d1/8), and equal names give false.
  for (const Case& c : cases) EXPECT_EQ(compare_slice_names(c.a, c.b), c.before) << c.a << " " << c.b;
}

TEST(StudyFolders, UnlistableFoldersAndLinkLoops) {
  test_support::Temp_Dir dir;
  std::vector<std::string> files;
  // A missing folder returns the errno value and adds nothing.
  EXPECT_EQ(scan_folder(files, (dir.path() / "missing").string(), "dcm", false), ENOENT);
  EXPECT_TRUE(files.empty());
  fs::create_directories(dir.path() / "a" / "b");
  // The link a/b/loop points back to a, so the recursive scan must still finish and return 0.
  fs::create_directory_symlink(dir.path() / "a", dir.path() / "a" / "b" / "loop");
  touch(dir.path() / "a" / "b" / "1.dcm");
  EXPECT_EQ(scan_folder(files, dir.path().string(), "dcm", true), 0);
}

TEST(StudyFolders, PatientsListFromPydicomStudies) {
  KESTROVA_REQUIRE_PYDICOM();
  // pydicom's dicomdirtests/98892003: three series of one patient, files without extension,
  // copied here under ".dcm" names (values read once with pydicom).
  test_support::Temp_Dir dir;
  const fs::path source = pydicom_files() / "dicomdirtests" / "98892003";
  const fs::path root = dir.path() / "98892003";
  for (const char* series : {"MR1", "MR2", "MR700"}) {
    fs::create_directories(root / series);
    for (const auto& e : fs::directory_iterator(source / series))
      fs::copy_file(e.path(), root / series / (e.path().filename().string() + ".dcm"));
  }
  Patient_Map.clear();
  std::vector<std::string> files;
  // The recursive scan adds one Patient_Map entry, keyed by the folder path, for each series
  // folder that holds slices.
  ASSERT_EQ(scan_folder(files, root.string(), "dcm", true), 0);
  EXPECT_TRUE(files.empty());  // the study folder has no slices of its own
  ASSERT_EQ(Patient_Map.size(), 3u);
  // The study date, three spaces, then the name padded to 50 characters ("Doe Peter" is 9).
  const std::string line = "20030505   Doe Peter" + std::string(50 - 9, ' ');
  for (const char* series : {"MR1", "MR2", "MR700"}) {
    auto it = Patient_Map.find((root / series).string());
    ASSERT_NE(it, Patient_Map.end()) << series;
    EXPECT_EQ(it->second, line);
  }
  ASSERT_EQ(scan_folder(files, (root / "MR1").string(), "dcm", false), 0);
  // 4919 < 5641 < 15820 by value, though 15820 is first by text.
  EXPECT_EQ(names(files), (std::vector<std::string>{"4919.dcm", "5641.dcm", "15820.dcm"}));
  Patient_Map.clear();
}

TEST(StudyFolders, ListLineWidths) {
  EXPECT_EQ(patients_list_line("2003", "Doe"), "2003       Doe" + std::string(47, ' '));
  const std::string long_name(300, 'n');
  EXPECT_EQ(patients_list_line("20030505", long_name.c_str()), "20030505   " + std::string(256, 'n'));
}

TEST(StudyFolders, SubdirectoriesOldestFirst) {
  test_support::Temp_Dir dir;
  for (const char* n : {"B", "A", "C"}) {
    fs::create_directory(dir.path() / n);
    // The pause gives each folder a distinct creation time; the expected order B, A, C is by age,
    // not by name.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  touch(dir.path() / "file.dcm");
  Find_Record_List list = list_subdirectories(dir.path().string() + "/", 20);
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(list.records[0].name, "B");
  EXPECT_EQ(list.records[1].name, "A");
  EXPECT_EQ(list.records[2].name, "C");
  EXPECT_EQ(compare_find_records(list.records[0], list.records[1]), -1);
  Find_Record file;
  // A default Find_Record stands for a plain entry and sorts after any folder.
  EXPECT_EQ(compare_find_records(list.records[2], file), -1);  // folders before other entries
  // A folder that cannot be listed is reported in a box.
  headless::Session session(headless::Script().box(platform::box_ok, "Error windirs"));
  testing::internal::CaptureStderr();
  Find_Record_List none = list_subdirectories(dir.path().string() + "/missing/", 20);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(none.count(), 0);
}

TEST(StudyFolders, FindRecordListGrowth) {
  Find_Record_List list;
  for (int i = 0; i < 40; ++i) {
    Find_Record r;
    r.name = std::to_string(i);
    append_find_record(&list, r);
  }
  EXPECT_EQ(list.count(), 40);
  // Forty appends leave a capacity of 64.
  EXPECT_EQ(list.records.capacity(), 64u);
  EXPECT_EQ(list.records[39].name, "39");
}

}  // namespace

namespace {

TEST(StudyFolders, HeadCtStudyInSliceOrder) {
  KESTROVA_REQUIRE_DATA();
  std::vector<std::string> files;
  ASSERT_EQ(scan_folder(files, ct_head_dir().string(), "dcm", false), 0);
  // The 28 slices are named 01 to 28, so they must come back in that order.
  ASSERT_EQ(files.size(), 28u);
  for (int i = 0; i < 28; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d.dcm", i + 1);
    EXPECT_EQ(fs::path(files[std::size_t(i)]).filename().string(), name);
  }
}

}  // namespace

namespace {

TEST(DirectoryListing, PrintsTheTreeWithAttributesAndSizes) {
  test_support::Temp_Dir dir;
  fs::create_directory(dir.path() / "sub");
  std::ofstream(dir.path() / "sub" / "a.dcm") << "12345";
  // The guard sets the temp folder as the current directory; the check further down shows
  // print_directory_tree leaves it unchanged.
  test_support::Current_Dir_Guard here(dir.path());
  testing::internal::CaptureStdout();
  print_listing_header();
  Find_Record_List list = print_directory_tree(".");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(list.count(), 1);
  EXPECT_EQ(out.rfind("Attribs       Size        CreationTime      LastAccessTime       LastWriteTime Filename\n", 0),
            0u);
  EXPECT_NE(out.find("----D-- "), std::string::npos);
  EXPECT_NE(out.find(" 2000/01/01 00:00:00 "), std::string::npos);
  EXPECT_NE(out.find("-------          5 "), std::string::npos);
  // Paths are printed relative to "." with backslash separators.
  EXPECT_NE(out.find(" .\\sub\\a.dcm\n"), std::string::npos);
  EXPECT_EQ(fs::current_path(), dir.path());
  char attributes[8];
  // Each set flag prints its letter in a fixed column, and every unset flag prints '-'.
  format_attributes(0x20 | 0x1 | 0x800, attributes);
  EXPECT_STREQ(attributes, "A--R--C");
}

}  // namespace
