// The study window's commands on the image it shows: visualisation runs, information,
// Save as, and the display and option dialogs.
#include <gtest/gtest.h>

#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "tests/shell/run_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace act = platform::headless::act;

class Single_Image : public run_test::Run_Fixture {
 protected:
  // One image opened from a file into its own study window.
  Window open_image(const std::string& path) {
    session.then(headless::Script{}.open_file(path));
    command(frame, 40005);
    return active_child();
  }
  Window ct_image(int side = 64) {
    shell_test::write_ct_slice(dir.file("one.dcm"), side, [](int x, int y) { return std::uint16_t(1000 + 3 * x + y); });
    return open_image(dir.file("one.dcm"));
  }
  Window pgm_image() {
    shell_test::write_pgm(dir.file("a.pgm"), 5, 3, [](int x, int y) { return std::uint8_t(x * 50 + y); });
    return open_image(dir.file("a.pgm"));
  }

  // Another window takes the activation and gives it back.
  void reactivate(Window w, Window other) {
    send_message(client, msg_mdi_activate, to_wparam(other));
    send_message(client, msg_mdi_activate, to_wparam(w));
  }

  test_support::Temp_Dir dir;
  headless::Session session;
};

// The caption carries "Process : " and " W/L 90/30", and 90/30 holds a '/': every name the
// windows show comes from the file the window shows, whatever its caption says.
TEST_F(Single_Image, NamesComeFromTheFileNotTheCaption) {
  const Window ct = ct_image();
  const Window pgm = pgm_image();
  reactivate(ct, pgm);
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - one.dcm");

  // 'p' names the file, not the path the window was created with.
  send_message(ct, msg_char, 'p');
  EXPECT_EQ(get_window_text(ct), "one.dcm W/L 90/30");
  send_message(ct, msg_char, 'p');
  EXPECT_EQ(get_window_text(ct), "Process : one.dcm W/L 90/30");

  command(ct, 40095);
  EXPECT_EQ(get_window_text(ct), "Process : one.dcm W/L 120/40");
  reactivate(ct, pgm);
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - one.dcm");
  command(ct, 40096);
  EXPECT_EQ(get_window_text(ct), "Process : one.dcm W/L 150/50");
  command(frame, 40104);  // Process from the menu, after the caption changed
  EXPECT_EQ(get_window_text(ct), "one.dcm W/L 150/50");
  command(frame, 40104);
  EXPECT_EQ(get_window_text(ct), "Process : one.dcm W/L 150/50");

  reactivate(ct, pgm);
  session.then(headless::Script{}.box(box_ok, "RESULTS", "\tImage information\nName: one.dcm\nSize (wxh): 64 x 64"));
  command(frame, 40029);
  // The monitor of a single-image run names the file too.
  session.then(headless::Script{}.box(box_ok, "RESULTS"));
  command(frame, 40059);
  const auto monitors = children_of_class("MdiReconChild");
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(get_window_text(monitors[0]), "HistogramMonitor 1 : one.dcm");
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - HistogramMonitor 1 : one.dcm");
  reactivate(ct, monitors[0]);
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - one.dcm");
}

TEST_F(Single_Image, InformationNamesSizeDepthAndCompressibility) {
  const Window pgm = pgm_image();
  session.then(headless::Script{}.box(
      box_ok, "RESULTS",
      "\tImage information\nName: a.pgm\nSize (wxh): 5 x 3\nBit depth: 8\nJPEG2000 compressible file!\n"));
  EXPECT_EQ(command(pgm, 40029), 0);
  const Window ct = ct_image();
  session.then(headless::Script{}.box(box_ok, "RESULTS",
                                      "Size (wxh): 64 x 64\nBit depth: 11\nJPEG2000 UNcompressible file !!!"));
  command(ct, 40029);
}

TEST_F(Single_Image, VisualizationRunShowsAHistogramMonitorAndLeavesMultiscaleOff) {
  const Window ct = ct_image();
  Processing_Options.levels = 3;
  session.then(headless::Script{}.box(box_ok, "RESULTS", "PROCESSING OPTIONS"));
  EXPECT_EQ(command(ct, 40059), 0);
  const auto monitors = children_of_class("MdiReconChild");
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(get_window_text(monitors[0]), "HistogramMonitor 1 : one.dcm");
  EXPECT_EQ(Study_State.run_number, 2);
  EXPECT_EQ(Processing_Options.multiscale_on, 0);
  EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
  EXPECT_EQ(Pipeline_Buffers.work_image, nullptr);

  // The monitor presets: Cancel runs nothing; a histogram preset titles the monitor "Kestrova".
  session.then(headless::Script{}.dialog(131, {act::escape()}));
  command(ct, 40060);
  EXPECT_EQ(children_of_class("MdiReconChild").size(), 1u);
  session.then(headless::Script{}.dialog(131, {act::click(1060), act::enter()}).box(box_ok, "RESULTS"));
  command(ct, 40060);
  const auto after = children_of_class("MdiReconChild");
  ASSERT_EQ(after.size(), 2u);
  const Window second = after[0] == monitors[0] ? after[1] : after[0];
  EXPECT_EQ(get_window_text(second), "Kestrova 2 : one.dcm");

  // 8-bit images are refused by both.
  const Window pgm = pgm_image();
  session.then(headless::Script{}
                   .box(box_ok, "(null)", "Not avaliable for 8bit images")
                   .box(box_ok, "(null)", "Not avaliable for 8bit images"));
  command(pgm, 40059);
  command(pgm, 40060);
  EXPECT_EQ(children_of_class("MdiReconChild").size(), 2u);
}

// Save as writes the image at its own width: the display's padded rows are cut.
TEST_F(Single_Image, SaveAsWritesTheShownImage) {
  const Window ct = ct_image(6);
  session.then(headless::Script{}.cancel_file());
  EXPECT_EQ(command(ct, 40015), 0);
  session.then(headless::Script{}.save_file(dir.file("out.pgm")));
  EXPECT_EQ(command(ct, 40015), 1);
  int w = 0, h = 0;
  const auto written = shell_test::read_pgm(dir.file("out.pgm"), &w, &h);
  ASSERT_EQ(w, 6);
  ASSERT_EQ(h, 6);
  const auto* view = static_cast<const Slice_View*>(window_record(ct));
  std::vector<std::uint8_t> display;
  for (int y = 0; y < 6; ++y)
    display.insert(display.end(), view->pixels8 + y * view->dib->stride(), view->pixels8 + y * view->dib->stride() + 6);
  EXPECT_EQ(written, display);
  session.then(headless::Script{}
                   .save_file(dir.file("no/such/folder/x.pgm"))
                   .box(box_ok, "Kestrova 1.0", "Could not write file x.pgm"));
  EXPECT_EQ(command(ct, 40015), 0);
}

TEST_F(Single_Image, DialogCommandsOpenTheirDialogs) {
  const Window ct = ct_image();
  struct Case {
    int command, dialog;
  };
  for (const Case c : {Case{40016, 112}, Case{40083, 129}, Case{40061, 130}, Case{40064, 133}, Case{40065, 132},
                       Case{40066, 134}, Case{40067, 135}}) {
    SCOPED_TRACE(c.command);
    session.then(headless::Script{}.dialog(c.dialog, {act::escape()}));
    EXPECT_EQ(command(ct, c.command), 0);
    EXPECT_EQ(headless::steps_left(), 0u);
  }
  Processing_Options.kernel_kind = 2;
  Processing_Options.kernel_2d = 3;
  session.then(headless::Script{}.dialog(136, {act::escape()}));
  command(ct, 40066);
  const Window pgm = pgm_image();
  session.then(headless::Script{}.box(box_ok, "Notice", "Not aviable for 8-bit images"));
  command(pgm, 40083);
}

}  // namespace
