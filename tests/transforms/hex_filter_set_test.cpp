/*
 * Checks the text readers for hex filter sets: set files, the list file naming them, set titles,
 * rebuilding the list from a folder, and damaged input. A set file holds a title line and then six
 * coefficient lines, read in order as predict and update lists for three levels. A load that fails
 * on a number falls back to the built-in default set. The list file names set files one per line;
 * rebuilding joins each name to the folder and reads its title.
 */
#include "transforms/hex_filter_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system.h"
#include "tests/support/test_support.h"

namespace {

void write_file(const std::string& path, const std::string& bytes) {
  // Binary mode writes carriage returns and NUL bytes exactly as given.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

struct Set_Case {
  const char* what;
  std::string bytes;
  Hex_Load_Status status;
  std::string name;
  std::vector<float> predict1;
  std::vector<int> sizes;  // predict 1, update 1, predict 2, update 2, predict 3, update 3
};

std::vector<int> sizes_of(const Hex_Filter_Set& set) {
  return {set.predict_size(0), set.update_size(0), set.predict_size(1),
          set.update_size(1), set.predict_size(2), set.update_size(2)};
}

TEST(HexFilterSetFile, ParsesTheCasesOfTheTable) {
  const Set_Case cases[] = {
      {"comment after the numbers", "A set\n1 0.25 -0.25 # rings\n0.125\n1\n2\n3\n4\n", Hex_Load_Status::loaded,
       "A set", {1.0f, 0.25f, -0.25f}, {3, 1, 1, 1, 1, 1}},
      {"comma is not a number", "x\n0.5,0.25\n\n\n\n\n\n", Hex_Load_Status::loaded, "x", {0.5f}, {1, 0, 0, 0, 0, 0}},
      {"empty and comment lines are empty lists", "x\n\n# nothing\n7 8\n", Hex_Load_Status::loaded, "x", {},
       {0, 0, 2, 0, 0, 0}},
      {"blank before '#' stays in the title", "two words #note\n1\n", Hex_Load_Status::loaded, "two words ", {1.0f},
       {1, 0, 0, 0, 0, 0}},
      {"windows line ends", "Win\r\n1 2\r\n3\r\n4\r\n\r\n5 6 7\r\n8", Hex_Load_Status::loaded, "Win", {1.0f, 2.0f},
       {2, 1, 1, 0, 3, 1}},
      {"exponents and signs", "e\n+1e-1 -2.5E+1 3.\n", Hex_Load_Status::loaded, "e", {0.1f, -25.0f, 3.0f},
       {3, 0, 0, 0, 0, 0}},
      {"only decimal notation", "n\nnan inf\n0x10\n", Hex_Load_Status::loaded, "n", {}, {0, 1, 0, 0, 0, 0}},
      {"empty file", "", Hex_Load_Status::loaded, "", {}, {0, 0, 0, 0, 0, 0}},
      {"lines after the seventh are ignored", "t\n1\n2\n3\n4\n5\n6\n7 7 7\n", Hex_Load_Status::loaded, "t", {1.0f},
       {1, 1, 1, 1, 1, 1}},
      {"nul bytes end the text of a line", std::string("z\0q\n1\0 2\n", 9), Hex_Load_Status::loaded, "z", {1.0f},
       {1, 0, 0, 0, 0, 0}},
      {"weight beyond the float range", "big\n1e39\n", Hex_Load_Status::bad_number, "Default",
       {1.0f, 0.25f, -0.25f}, {3, 1, 4, 1, 4, 1}},
  };
  test_support::Temp_Dir dir;
  for (const Set_Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same file in one temporary folder.
    const std::string path = dir.file("set.txt");
    write_file(path, c.bytes);
    Hex_Filter_Set set;
    // The stale name shows that the loader replaces the title even when the file is empty.
    set.name = "stale";
    EXPECT_EQ(hex_load_filter_set(path, set), c.status);
    EXPECT_EQ(set.name, c.name);
    EXPECT_EQ(set.predict[0], c.predict1);
    EXPECT_EQ(sizes_of(set), c.sizes);
  }
}

TEST(HexFilterSetFile, MissingFileGivesTheDefaultSet) {
  Hex_Filter_Set set;
  EXPECT_EQ(hex_load_filter_set("/nonexistent/folder/set.txt", set), Hex_Load_Status::file_missing);
  EXPECT_EQ(set.name, "Default");
  EXPECT_EQ(sizes_of(set), (std::vector<int>{3, 1, 4, 1, 4, 1}));
  EXPECT_EQ(set.predict[1], (std::vector<float>{1.0f, 0.25f, -0.125f, -0.125f}));
  EXPECT_EQ(set.update[2], (std::vector<float>{0.125f}));
  hex_filter_set_release(set);
  EXPECT_EQ(sizes_of(set), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

TEST(HexFilterSetFile, LongLineIsReadAsSeveralLines) {
  std::string list;
  for (int k = 0; k < 40000; ++k) list += "1 ";
  test_support::Temp_Dir dir;
  write_file(dir.file("long.txt"), "long\n" + list + "\n2 2\n");
  Hex_Filter_Set set;
  ASSERT_EQ(hex_load_filter_set(dir.file("long.txt"), set), Hex_Load_Status::loaded);
  // The first 65535 characters hold 32768 ones; the rest of the line is the next list.
  EXPECT_EQ(set.predict_size(0), 32768);
  // After 65535 characters a space is left, then 7232 pairs of "1 " fill the remaining 14465
  // characters of the 80000.
  EXPECT_EQ(set.update_size(0), 7232);
  EXPECT_EQ(set.predict[1], (std::vector<float>{2.0f, 2.0f}));
}

struct List_Case {
  const char* what;
  std::string bytes;
  std::vector<std::string> entries;
};

TEST(HexFilterSetList, CountsAndReadsEntries) {
  const List_Case cases[] = {
      {"comment and two names, last with a line end", "# sets\nfirst.txt\nsecond.txt\n", {"first.txt", "second.txt"}},
      {"last name without a line end", "# sets\nfirst.txt\nsecond.txt", {"first.txt", "second.txt"}},
      {"one character and a line end is too short", "a\nbc\n", {"bc"}},
      {"two characters without a line end are too short", "xy", {}},
      {"carriage return belongs to the line end", "a\r\nbc\r\nd\re\r\n", {"bc", "d"}},
      {"empty file", "", {}},
  };
  test_support::Temp_Dir dir;
  for (const List_Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("list.ini");
    write_file(path, c.bytes);
    // Comment lines and entries too short to count are skipped; a carriage return ends an entry.
    ASSERT_EQ(hexlist_count_entries(path), static_cast<int>(c.entries.size()));
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      std::string entry;
      EXPECT_TRUE(hexlist_get_entry(path, static_cast<int>(i), entry));
      EXPECT_EQ(entry, c.entries[i]);
    }
    std::string untouched = "kept";
    EXPECT_FALSE(hexlist_get_entry(path, static_cast<int>(c.entries.size()), untouched));
    // An index past the end returns false and leaves the output string alone.
    EXPECT_EQ(untouched, "kept");
  }
}

TEST(HexFilterSetList, MissingListFileHasNoEntries) {
  EXPECT_EQ(hexlist_count_entries("/nonexistent/HEXfilterSet.ini"), 0);
  std::string entry = "old";
  EXPECT_FALSE(hexlist_get_entry("/nonexistent/HEXfilterSet.ini", 0, entry));
  // A missing list file clears the output, unlike an index out of range.
  EXPECT_EQ(entry, "");
}

TEST(HexFilterSetList, TitlesOfSetFiles) {
  test_support::Temp_Dir dir;
  write_file(dir.file("a.txt"), "Smooth set # comment\n1\n");
  write_file(dir.file("empty.txt"), "");

  std::string title;
  hex_filter_set_title(dir.file("a.txt"), title);
  EXPECT_EQ(title, "Smooth set ");

  std::string same = dir.file("a.txt");  // one string as path and output
  // The same string serves as both path and output, so the title must be read before the string is
  // overwritten.
  hex_filter_set_title(same, same);
  EXPECT_EQ(same, "Smooth set ");

  std::string kept = "kept";
  hex_filter_set_title(dir.file("empty.txt"), kept);
  EXPECT_EQ(kept, "kept");

  std::string missing = dir.file("gone.txt");
  hex_filter_set_title(missing, missing);
  // A missing set file puts the "Bop: " prefix before the path.
  EXPECT_EQ(missing, "Bop: " + dir.file("gone.txt"));
}

TEST(HexFilterSetList, RebuildsTheSetListFromAProgramFolder) {
  test_support::Temp_Dir dir;
  write_file(dir.file("HEXfilterSet.ini"), "# two sets\none.txt\ntwo.txt");
  write_file(dir.file("one.txt"), "First\n");
  write_file(dir.file("two.txt"), "Second\n");
  Hex_Set_List_Record list;
  ASSERT_TRUE(hex_set_list_rebuild(dir.path().string(), list));
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.paths, (std::vector<std::string>{dir.file("one.txt"), dir.file("two.txt")}));
  EXPECT_EQ(list.titles, (std::vector<std::string>{"First", "Second"}));

  // Without a list file the list keeps what it had.
  test_support::Temp_Dir empty;
  // A trailing slash on the folder does not turn a missing list file into success. The old record
  // stays unchanged.
  EXPECT_FALSE(hex_set_list_rebuild(empty.path().string() + "/", list));
  EXPECT_EQ(list.count, 2);
}

// The list file and set installed beside the program (copied into the tests' folder).
TEST(HexFilterSetList, InstalledSetIsTheDefaultSet) {
  // Found beside the program, as the program finds it, whatever the current folder.
  const std::string folder = platform::program_folder();
  // The set list is looked up in the program's folder, not the current one.
  ASSERT_FALSE(folder.empty());
  Hex_Set_List_Record list;
  ASSERT_TRUE(hex_set_list_rebuild(folder, list)) << "HEXfilterSet.ini not installed in " << folder;
  ASSERT_GE(list.count, 1);
  EXPECT_EQ(list.titles[0], "Default");
  Hex_Filter_Set installed, built_in;
  ASSERT_EQ(hex_load_filter_set(list.paths[0], installed), Hex_Load_Status::loaded);
  hex_default_filter_set(built_in);
  EXPECT_EQ(installed.name, built_in.name);
  EXPECT_EQ(installed.predict, built_in.predict);
  EXPECT_EQ(installed.update, built_in.update);
}

}  // namespace

namespace {

// Random bytes and damaged copies of a good set file: every load ends with a usable set.
TEST(HexFilterSetFile, DamagedFilesNeverBreakTheReader) {
  const std::string good = "Default\n1.0 0.25 -0.25\n0.125\n1.0 0.25 -0.125 -0.125\n0.125\n1.0 0.25 -0.125 -0.125\n0.125\n";
  std::mt19937 random(11);
  test_support::Temp_Dir dir;
  const std::string path = dir.file("damaged.txt");
  for (int trial = 0; trial < 100; ++trial) {
    std::string bytes = good;
    if (trial % 3 == 0) {
      // Every third trial is up to 199 random bytes. The others cut the good text to a random
      // length and overwrite up to three bytes.
      bytes.resize(random() % 200);
      for (char& c : bytes) c = static_cast<char>(random() % 256);
    } else {
      bytes.resize(random() % (good.size() + 1));
      for (int flips = 0; flips < 3 && !bytes.empty(); ++flips) bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
    }
    write_file(path, bytes);
    Hex_Filter_Set set;
    const Hex_Load_Status status = hex_load_filter_set(path, set);
    ASSERT_TRUE(status == Hex_Load_Status::loaded || status == Hex_Load_Status::bad_number);
    for (int k = 0; k < 3; ++k)
      for (float w : set.predict[k]) ASSERT_TRUE(std::isfinite(w));
    std::string entry, title;
    // The list and title readers are called on the same bytes only to show they return; their
    // results are not checked.
    hexlist_count_entries(path);
    hexlist_get_entry(path, 0, entry);
    hex_filter_set_title(path, title);
  }
}

}  // namespace
