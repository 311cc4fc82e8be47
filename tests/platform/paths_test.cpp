/*
 * Checks the path helpers on paths split by '\\', '/' or both, with and without a folder or an
 * extension, and checks that join_path leaves exactly one separator between a folder and a name.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformPaths, CutsAtEitherSeparator) {
  struct Case {
    const char* path;
    std::size_t last;
    const char* title;
    std::size_t extension;
    const char* folder;
    const char* stem;
  };
  // Offsets count from the start of the path, and extension is the index just past the last '.',
  // or 0 when there is none: in "/data/study/im012.dcm" the last '/' is at 11 and the '.' is at
  // 17, which gives 18.
  const std::size_t none = std::string_view::npos;
  const Case cases[] = {
      {"C:\\study\\im012.dcm", 8, "im012.dcm", 15, "C:\\study\\", "im012"},
      {"/data/study/im012.dcm", 11, "im012.dcm", 18, "/data/study/", "im012"},
      {"mixed/dir\\file.pgm", 9, "file.pgm", 15, "mixed/dir\\", "file"},
      {"plain", none, "plain", 0, "", "plain"},
      {"C:name.raw", none, "name.raw", 7, "", "C:name"},
      {"dir.d/noext", 5, "noext", 4, "dir.d/", "noext"},  // the last '.' of the path, as callers expect
      {"", none, "", 0, "", ""},
      {"folder/", 6, "", 0, "folder/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::last_separator(c.path), c.last);
    EXPECT_EQ(platform::file_title(c.path), c.title);
    EXPECT_EQ(platform::extension_offset(c.path), c.extension);
    EXPECT_EQ(platform::folder_of(c.path), c.folder);
    EXPECT_EQ(platform::file_stem(c.path), c.stem);
  }
}

TEST(PlatformPaths, JoinsWithOneSeparator) {
  EXPECT_EQ(platform::join_path("/a/b", "c.pgm"), "/a/b/c.pgm");
  EXPECT_EQ(platform::join_path("/a/b/", "c.pgm"), "/a/b/c.pgm");
  EXPECT_EQ(platform::join_path("C:\\a\\", "c.pgm"), "C:\\a\\c.pgm");
  EXPECT_EQ(platform::join_path("", "c.pgm"), "c.pgm");
}

}  // namespace
