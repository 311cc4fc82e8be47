#include "experiments/vam_plot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "platform/dialog.h"
#include "platform/headless_gtest.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/paint.h"
#include "resources/resources.h"

namespace {

using namespace platform;
using headless::act::click;
using headless::act::expect_enabled;
using headless::act::expect_text;
using headless::act::set_text;

Window client;
std::vector<std::string> frame_titles;

Lresult frame_proc(Window w, unsigned m, Wparam wp, Lparam lp) {
  if (m == msg_create) {
    Client_Create_Info cc{Menu{}, 100};
    Create_Params p;
    p.class_name = mdi_client_class;
    p.style = style_child | style_visible | style_clip_children;
    p.parent = w;
    p.id = 1;
    p.parameter = reinterpret_cast<Lparam>(&cc);
    client = create_window(p);
    return 0;
  }
  return default_frame_proc(w, client, m, wp, lp);
}

// Stands in for the shell's routine.
void record_frame_title(Window, const char* name) { frame_titles.push_back(name); }

class VamPresentation : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_windows();
    reset_codec_state();
    frame_titles.clear();
    ASSERT_TRUE(register_class({"Frame", frame_proc, 0, Background::app_workspace, "moja_ikona1"}));
    ASSERT_TRUE(register_class({vam_plot_class, vam_plot_wnd_proc, class_redraw_horizontal | class_redraw_vertical,
                                Background::white, "moja_ikona2"}));
    menu_init = load_menu(resources::menu("MdiMenuInit"));
    Vam_Plot_Shell = {};
    Vam_Plot_Shell.menu_init = menu_init;
    Vam_Plot_Shell.set_frame_title = record_frame_title;
    Create_Params p;
    p.class_name = "Frame";
    p.title = "Kestrova 1.0 - (untitled)";
    p.style = style_overlapped_window | style_clip_children;
    p.width = 1000;
    p.height = 800;
    p.menu = menu_init;
    frame = create_window(p);
    ASSERT_TRUE(frame);
  }
  void TearDown() override {
    reset_windows();
    Vam_Plot_Shell = {};
  }
  Window open_plot(const char* title = "VAM plots") {
    Mdi_Create_Info info;
    info.class_name = vam_plot_class;
    info.title = title;
    return create_mdi_child(client, info);
  }
  // Sizes the plot's client area to width x height.
  void size_client(Window plot, int width, int height) {
    const Rect now = window_rect(plot), inner = client_rect(plot);
    move_window(plot, now.left, now.top, width + now.width() - inner.width(), height + now.height() - inner.height());
    ASSERT_EQ(client_rect(plot).width(), width);
    ASSERT_EQ(client_rect(plot).height(), height);
  }
  // Paints the plot afresh and returns what it shows.
  static const Raster& repaint(Window plot) {
    invalidate_window(plot, true);
    update_window(plot);
    const Raster* r = window_raster(plot);
    EXPECT_NE(r, nullptr);
    return *r;
  }
  Window frame;
  Menu menu_init;
};

// The rectangle's fill colour at its middle, and its outline at its corner.
void expect_bar(const Raster& r, int left, int top, int right, int bottom, Colour colour, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(r.pixel((left + right) / 2, (top + bottom) / 2), colour);
  EXPECT_EQ(r.pixel(left, top), colour_black);
  EXPECT_EQ(r.pixel(right - 1, bottom - 1), colour_black);
}

TEST_F(VamPresentation, PaintsTheThreeBarsInsideTheMarginsAtTwoSizes) {
  Image_Comparison.vam_v1 = 3.0f;   // red height 30 x scale
  Image_Comparison.vam_v2 = 20.0f;  // red width
  Image_Comparison.vam_v3 = 50.0f;  // green height
  Image_Comparison.vam_v4 = 10.0f;  // green width
  Image_Comparison.vam_v5 = 0.02f;  // yellow height 20
  Image_Comparison.vam_v6 = 15.0f;  // yellow width
  const Window plot = open_plot();
  struct Case {
    int width, height;
  } cases[] = {{100, 100}, {300, 200}};
  for (const Case& c : cases) {
    size_client(plot, c.width, c.height);
    const Raster* r = &repaint(plot);
    const int left = c.width / 10, top = c.height / 10, bottom = static_cast<int>(c.height * 0.9);
    // Scale 1: red 20 wide and 30 high, green 10 x 50, yellow 15 x 20.
    expect_bar(*r, left, top, left + 20, top + 30, rgb(255, 0, 0), "red");
    expect_bar(*r, left + 20, top, left + 30, std::min(top + 50, bottom), rgb(0, 255, 0), "green");
    expect_bar(*r, left + 30, top, left + 45, top + 20, rgb(255, 255, 0), "yellow");
    EXPECT_EQ(r->pixel(left + 46, top + 5), colour_white);  // nothing right of the last bar
    // Nothing above the top margin or left of the left one.
    EXPECT_EQ(r->pixel(left - 1, top + 5), colour_white);
    EXPECT_EQ(r->pixel(left + 5, top - 1), colour_white);
  }
  // At 100 x 100 the green bar stops at the bottom margin, 90.
  size_client(plot, 100, 100);
  Image_Comparison.vam_v3 = 500.0f;
  const Raster* r = &repaint(plot);
  EXPECT_EQ(r->pixel(35, 88), rgb(0, 255, 0));
  EXPECT_EQ(r->pixel(35, 89), colour_black);
  EXPECT_EQ(r->pixel(35, 90), colour_white);
  // A large chi-square runs the yellow bar past the right margin, to the window's edge.
  Image_Comparison.vam_v6 = 5000.0f;
  repaint(plot);
  EXPECT_EQ(r->pixel(95, 15), rgb(255, 255, 0));
  EXPECT_EQ(r->pixel(99, 15), rgb(255, 255, 0));
  // A component scale of 0 leaves the red bar no width: green starts at the left margin.
  Image_Comparison.vam_scale_v2 = 0.0f;
  repaint(plot);
  EXPECT_EQ(r->pixel(15, 50), rgb(0, 255, 0));
  EXPECT_EQ(r->pixel(10, 50), colour_black);
}

TEST_F(VamPresentation, MinimisingKeepsTheStoredSize) {
  const Window plot = open_plot();
  size_client(plot, 120, 80);
  const auto* state = static_cast<const Vam_Plot_State*>(window_record(plot));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->client_width, 120);
  EXPECT_EQ(state->client_height, 80);
  show_window(plot, Show::minimize);
  EXPECT_EQ(state->client_width, 120);
  EXPECT_EQ(state->client_height, 80);
  // A size message of the minimising kind, whatever it carries, changes nothing.
  send_message(plot, msg_size, size_minimized, make_lparam(0, 0));
  EXPECT_EQ(state->client_width, 120);
}

TEST_F(VamPresentation, GlobalScaleOfZeroIsComputedFromTheFirstComponentAboveZero) {
  struct Case {
    float v1, v2, v3;
    float expected;  // for a 100 x 100 client: box 80 x 80
  } cases[] = {
      {2.0f, 5.0f, 1.0f, 80.0f / 20.0f},  // V1 x 10 is a height
      {0.0f, 5.0f, 1.0f, 80.0f / 5.0f},   // V2 is a width
      {0.0f, 0.0f, 4.0f, 80.0f / 4.0f},   // no error in the region: V3
      {0.0f, 0.0f, 0.0f, 0.0f},           // nothing to scale by: stays 0
  };
  const Window plot = open_plot();
  size_client(plot, 100, 100);
  for (const Case& c : cases) {
    Image_Comparison.vam_scale = 0.0f;
    Image_Comparison.vam_v1 = c.v1;
    Image_Comparison.vam_v2 = c.v2;
    Image_Comparison.vam_v3 = c.v3;
    repaint(plot);
    EXPECT_FLOAT_EQ(Image_Comparison.vam_scale, c.expected) << c.v1 << " " << c.v2 << " " << c.v3;
  }
  // With V1 alone the red bar fills the box height.
  Image_Comparison.vam_scale = 0.0f;
  Image_Comparison.vam_v1 = 2.0f;
  Image_Comparison.vam_v2 = 30.0f;
  const Raster& r = repaint(plot);
  EXPECT_EQ(r.pixel(20, 88), rgb(255, 0, 0));
  EXPECT_EQ(r.pixel(20, 89), colour_black);
}

TEST_F(VamPresentation, ActivationGivesTheMenusAndTitlesTheFrame) {
  const Window plot = open_plot("VAM plots : a.dcm");
  ASSERT_FALSE(frame_titles.empty());
  EXPECT_EQ(frame_titles.back(), " a.dcm");  // the text after the last ':'
  EXPECT_EQ(get_menu(frame), menu_init);     // "MdiMenuRect" is null: the menu stays
  (void)plot;
}

TEST_F(VamPresentation, DialogShowsTheValuesAndReadsTheScales) {
  Image_Comparison.vam_v1 = 2.5f;
  Image_Comparison.vam_v6 = 1.0e20f;  // wider than the edit: a short form, not a cut number
  Image_Comparison.vqm = 19.461445f;
  Image_Comparison.vam_scale_v2 = 7.0f;
  headless::Session session(headless::Script().dialog(
      119, {expect_text(1142, "2.500000"), expect_text(1147, "1.0000e+20"), expect_text(1148, "19.461445"),
            expect_text(1081, "1.000000"), expect_text(1083, "7.000000"), expect_enabled(1142, false),
            expect_enabled(1148, false), expect_enabled(1081, true),
            // The global scale cleared: V4 to V6 are taken, then the dialog stays open.
            set_text(1085, "2"), set_text(1086, "3"), set_text(1087, "4"), set_text(1081, "  "), click(1),
            set_text(1081, "123456789"), set_text(1082, "abc"), set_text(1084, "0.5"), click(1)}));
  EXPECT_EQ(dialog_box(resources::dialog(119), {}, vam_dlg_proc), 1);
  EXPECT_EQ(Image_Comparison.vam_scale_v4, 2.0f);
  EXPECT_EQ(Image_Comparison.vam_scale_v5, 3.0f);
  EXPECT_EQ(Image_Comparison.vam_scale_v6, 4.0f);
  EXPECT_EQ(Image_Comparison.vam_scale, 1234567.0f);  // the first seven characters
  EXPECT_EQ(Image_Comparison.vam_scale_v1, 1.0f);     // "abc" leaves it
  EXPECT_EQ(Image_Comparison.vam_scale_v2, 7.0f);
  EXPECT_EQ(Image_Comparison.vam_scale_v3, 0.5f);

  session.then(headless::Script().dialog(119, {set_text(1085, "9"), click(2)}));
  EXPECT_EQ(dialog_box(resources::dialog(119), {}, vam_dlg_proc), 0);
  EXPECT_EQ(Image_Comparison.vam_scale_v4, 2.0f);  // Cancel keeps the scales
}

TEST_F(VamPresentation, EveryOkOpensOnePlotWindowUntilCancel) {
  Mdi_Create_Info info;
  info.class_name = vam_plot_class;  // any child stands for the comparison window
  info.title = "Comparison 1 : 05.dcm";
  const Window comparison = create_mdi_child(client, info);
  Image_Comparison.vqm = 12.3456f;
  {
    headless::Session session(
        headless::Script().dialog(119, {click(1)}).dialog(119, {click(1)}).dialog(119, {click(2)}));
    const std::string text = run_vam_presentation(comparison, client, "report");
    EXPECT_EQ(text, "Vector Measure of Diagnostic Accuracy:  graphics and scalar equivalent VAM=12.346");
  }
  int plots = 0;
  for (Window w : children_of(client))
    if (get_window_text(w) == "VAM plots :  05.dcm") ++plots;
  EXPECT_EQ(plots, 2);
  EXPECT_EQ(frame_titles.back(), "VAM plots :  05.dcm");

  headless::Session session(headless::Script().dialog(119, {click(2)}));
  EXPECT_EQ(run_vam_presentation(comparison, client, "report"), "report");
  EXPECT_EQ(children_of(client).size(), 3u);
}

}  // namespace
