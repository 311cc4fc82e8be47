// What the windows and the batch runner save: a kind the writer does not know is reported
// as a failure by every caller, and a signed image saved as PGX reads back as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/message_box.h"
#include "shell/batch_runner.h"
#include "tests/images/plain_pgx.h"
#include "tests/shell/run_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace act = platform::headless::act;

std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    out[entry.path().lexically_relative(folder).string()] =
        entry.is_regular_file() ? shell_test::read_text(entry.path().string()) : "(folder)";
  return out;
}

class Save_Kinds : public run_test::Run_Fixture {
 protected:
  Window open_image(const std::string& path) {
    session.then(headless::Script{}.open_file(path));
    command(frame, 40005);
    return active_child();
  }
  test_support::Temp_Dir dir;
  headless::Session session;
};

// A name whose extension the writer does not know (or that has none) writes nothing and
// leaves an older file as it was, and each caller says so: Save as and the monitor's
// single save with their warning, Save_Series with a warning per slice and "Błąd zapisu"
// in the study log instead of its success line, the batch runner with "ERR".
TEST_F(Save_Kinds, UnknownKindIsReportedByEveryCaller) {
  write_study(dir, {"IM1.dcm", "IM2.dcm"}, 6);
  shell_test::write_pgm(dir.file("im.pgm"), 64, 64, [](int x, int y) { return std::uint8_t(2 * x + y); });
  session.then(headless::Script{}.open_file(dir.file("IM1.dcm")));
  command(frame, 40078);
  const Window study = active_child();
  const Window series =
      series_monitor("MU-SE 1 : IM1.dcm", [](int s, int x, int y) { return std::uint8_t(s + x + y); });
  const Window single = single_monitor_16(5, 3);
  ASSERT_TRUE(study && series && single);
  enum Caller { save_as, single_result, series_results, batch };
  struct Case {
    Caller caller;
    const char* name;
  } cases[] = {{save_as, "new.png"},       {save_as, "old.bmp"},        {single_result, "new.png"},
               {single_result, "old.bmp"}, {series_results, "new.png"}, {series_results, "old.bmp"},
               {batch, "new.png"},         {batch, "old.bmp"},          {batch, "no_extension"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.caller << " " << c.name);
    test_support::Temp_Dir out;
    // The older files stand where the caller would write.
    for (const char* older : {"old.bmp", "old_IM1.bmp", "old_IM2.bmp"})
      shell_test::write_text(out.file(older), "older");
    const auto before = folder_contents(out.path());
    const std::string log_before = shell_test::read_text(dir.file("enhance_proc.log"));
    const std::string warning = std::string("Could not write file ") + c.name;
    switch (c.caller) {
      case save_as:
        session.then(headless::Script{}.save_file(out.file(c.name)).box(box_ok, "Kestrova 1.0", warning));
        EXPECT_EQ(command(study, 40015), 0);
        break;
      case single_result:
        session.then(headless::Script{}.save_file(out.file(c.name)).box(box_ok, "Kestrova 1.0", warning));
        EXPECT_EQ(command(single, 40012), 0);
        break;
      case series_results: {
        session.then(headless::Script{}
                         .save_file(out.file(c.name))
                         .box(box_ok, "Kestrova 1.0", warning)
                         .box(box_ok, "Kestrova 1.0", warning));
        command(series, 40012);
        const std::string log = shell_test::read_text(dir.file("enhance_proc.log")).substr(log_before.size());
        const std::filesystem::path name = c.name;
        for (const char* slice : {"_IM1", "_IM2"}) {
          const std::string file = out.file(name.stem().string() + slice + name.extension().string());
          EXPECT_NE(log.find("Błąd zapisu - " + file + "\n"), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("powodzeniem"), std::string::npos) << log;
        break;
      }
      case batch:
        session.then(headless::Script{}.box(box_ok, "ERR", out.file(c.name)));
        run_batch_command("in=" + dir.file("im.pgm") + ";Levels=3;out=" + out.file(c.name));
        break;
    }
    EXPECT_EQ(headless::steps_left(), 0u);
    EXPECT_EQ(folder_contents(out.path()), before);
  }
}

// The values a study window shows: its samples plus the smallest value its reader took off.
std::vector<int> shown_values(Window w) {
  const auto* view = static_cast<const Slice_View*>(window_record(w));
  std::vector<int> out;
  if (!view) return out;
  const std::size_t n = std::size_t(std::abs(view->width)) * std::size_t(std::abs(view->height));
  for (std::size_t i = 0; i < n; ++i)
    out.push_back((view->pixels16 ? view->pixels16[i] : view->pixels8[i]) + int(view->sign_offset));
  return out;
}

// Save as .pgx, opened again, gives the values that were opened and the same sign offset:
// a signed image (PGX of 8, 12 or 16 bits from OpenJPEG, or DICOM) is written as a signed
// PGX of its values; an unsigned one keeps the writer's unsigned file byte for byte.
TEST_F(Save_Kinds, SavedPgxReadsBackTheValuesThatWereOpened) {
  const auto fixture = [](const char* name) { return (test_support::fixture_dir() / "images" / name).string(); };
  // Stored values from -1200 up.
  shell_test::write_ct_slice(
      dir.file("signed.dcm"), 6, [](int x, int y) { return std::uint16_t(-1200 + 97 * (6 * y + x)); }, true);
  struct Case {
    std::string source;
    const char* header;  // how the saved file starts
  } cases[] = {
      {fixture("signed_5x3_8bit.pgx"), "PG LM -8 5 3\n"},     {fixture("signed_5x3_12bit.pgx"), "PG LM -12 5 3\n"},
      {fixture("signed_5x3_16bit.pgx"), "PG LM -16 5 3\n"},   {dir.file("signed.dcm"), "PG LM -13 6 6\n"},
      {fixture("diagonal_9x6_12bit.pgx"), "PG LM  12 9 6\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const Window opened = open_image(c.source);
    const auto* view = static_cast<const Slice_View*>(window_record(opened));
    ASSERT_NE(view, nullptr);
    const std::vector<int> values = shown_values(opened);
    test_support::Temp_Dir out;
    session.then(headless::Script{}.save_file(out.file("saved.pgx")));
    ASSERT_EQ(command(opened, 40015), 1);
    const std::string saved = shell_test::read_text(out.file("saved.pgx"));
    EXPECT_EQ(saved.substr(0, std::string(c.header).size()), c.header);
    if (view->sign_offset == 0.0f) {
      // The unsigned writer's file: its header, then each sample as a little-endian word.
      std::string expected = c.header;
      for (int v : values) expected += {char(v & 0xFF), char(v >> 8)};
      EXPECT_EQ(saved, expected);
    }
    const Window again = open_image(out.file("saved.pgx"));
    const auto* reread = static_cast<const Slice_View*>(window_record(again));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(shown_values(again), values);
    EXPECT_EQ(reread->sign_offset, view->sign_offset);
  }
}

// The values a monitor of a single result shows: its 16-bit results plus the smallest value
// the reader of its source took off.
std::vector<int> monitor_values(Window w) {
  const auto* slice = static_cast<const Monitor_Slice*>(window_record(w));
  std::vector<int> out;
  if (!slice || !slice->pixels16) return out;
  for (int i = 0; i < std::abs(slice->width) * std::abs(slice->height); ++i)
    out.push_back(slice->pixels16[i] + int(slice->sign_offset));
  return out;
}

// Save As of a study window and Save of a monitor, as PGX, after the bit window was
// narrowed to 8 bits or its top bit set to 0 (dialog 112): the file holds the image's
// values in the depth of its samples, as a plain reader of the format and the program's
// loader read it, whatever window was shown.
TEST_F(Save_Kinds, PgxAfterTheBitWindowChangedKeepsTheValues) {
  const auto fixture = [](const char* name) { return (test_support::fixture_dir() / "images" / name).string(); };
  shell_test::write_ct_slice(dir.file("unsigned.dcm"), 6,
                             [](int x, int y) { return std::uint16_t(1000 + 97 * (6 * y + x)); });
  shell_test::write_ct_slice(
      dir.file("signed.dcm"), 6, [](int x, int y) { return std::uint16_t(-1200 + 97 * (6 * y + x)); }, true);
  enum Source { image, monitor, signed_monitor };
  struct Case {
    Source source;
    std::string path;  // the image opened
    const char* header;
  } cases[] = {
      {image, dir.file("unsigned.dcm"), "PG LM  12 6 6\n"},  // 12 bits stored
      {image, dir.file("signed.dcm"), "PG LM -13 6 6\n"},
      {image, fixture("diagonal_9x6_12bit.pgx"), "PG LM  12 9 6\n"},
      {image, fixture("signed_5x3_16bit.pgx"), "PG LM -16 5 3\n"},
      {monitor, "", "PG LM  12 5 3\n"},         // results of 12 bits
      {signed_monitor, "", "PG LM -12 5 3\n"},  // a compression run's results of a signed image
  };
  for (const Case& c : cases) {
    for (const int top : {8, 0}) {
      SCOPED_TRACE(testing::Message() << (c.path.empty() ? "monitor" : c.path) << ", window's top bit " << top);
      Window shown;
      if (c.source == image) {
        shown = open_image(c.path);
      } else {
        Current_Image.width = 5;
        Current_Image.height = -3;
        Current_Image.image_present = 1;
        const std::uint16_t results[15] = {0, 1000, 4095, 2048, 7, 300, 3000, 1, 2222, 512, 4000, 64, 1234, 3333, 100};
        auto* r = static_cast<std::uint16_t*>(std::malloc(sizeof results));
        std::copy(std::begin(results), std::end(results), r);
        Pipeline_Buffers.output_image16 = r;
        Study_State.pending_is_series = 0;
        Display_State.result_low_bit = 4;
        Display_State.result_high_bit = 12;
        shown = open_monitor_window("Reconstruction 1 : one.pgm");
        // The results of a signed image are its values less the smallest (-2048 here).
        if (c.source == signed_monitor) static_cast<Monitor_Slice*>(window_record(shown))->sign_offset = -2048.0f;
      }
      ASSERT_TRUE(shown);
      const std::vector<int> values = c.source == image ? shown_values(shown) : monitor_values(shown);
      session.then(headless::Script{}.dialog(112, {act::scroll(11, scroll_thumb_track, top), act::enter()}));
      command(shown, 40016);
      if (c.source == image) {
        EXPECT_EQ(static_cast<const Slice_View*>(window_record(shown))->high_bit, top);
      } else {
        EXPECT_EQ(static_cast<const Monitor_Slice*>(window_record(shown))->high_bit, top);
      }
      test_support::Temp_Dir out;
      session.then(headless::Script{}.save_file(out.file("saved.pgx")));
      ASSERT_EQ(command(shown, c.source == image ? 40015 : 40012), 1);
      const plain_pgx::Image plain = plain_pgx::read(out.file("saved.pgx"));
      ASSERT_TRUE(plain.ok) << plain.header;
      EXPECT_EQ(plain.header, c.header);
      EXPECT_EQ(plain.values, values);
      const Window again = open_image(out.file("saved.pgx"));
      EXPECT_EQ(shown_values(again), values);
      EXPECT_EQ(headless::steps_left(), 0u);
    }
  }
}

}  // namespace
