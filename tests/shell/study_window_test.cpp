// The study window: painting, zoom, window/level drag and presets, paging, scrolling, menus.
#include "shell/study_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "shell/bit_window_dialogs.h"
#include "shell/child_scrolling.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
using shell_test::Shell;

// The window/level mapping of a CT value v (offset removed) for width w and centre c.
int expected_grey(int v, int w, int c) {
  const int half = w / 2;
  if (v < c - half) return 0;
  if (v > c + half) return 255;
  const double g = c > v ? 128.0 - (c - v) * 255.0 / w : 128.0 + (v - c) * 255.0 / w;
  return static_cast<int>(std::clamp(g, 0.0, 255.0));
}

TEST(Scroll_Step, LinesAndPagesOfTheClient) {
  struct Case {
    unsigned code;
    int client, position, thumb, step;
  };
  const Case cases[] = {
      {scroll_line_down, 100, 0, 0, 7},
      {scroll_line_up, 100, 0, 0, -5},
      {scroll_page_down, 100, 0, 0, 51},
      {scroll_page_up, 100, 0, 0, -49},
      {scroll_thumb_track, 100, 30, 12, -18},
      {scroll_thumb_position, 100, 3, 40, 37},
      {scroll_end, 100, 5, 0, 0},
      // A client smaller than a line or a page still moves the requested way.
      {scroll_line_up, 10, 4, 0, -1},
      {scroll_page_up, 1, 4, 0, -1},
      {scroll_line_down, 0, 4, 0, 1},
      {scroll_page_down, 0, 4, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scroll_step(c.code, c.client, c.position, c.thumb), c.step) << c.code << " " << c.client;
}

class Study_Window : public Shell {
 protected:
  Window open(const test_support::Temp_Dir& dir, const std::vector<std::string>& names, const std::string& chosen,
              int side = 8) {
    write_study(dir, names, side);
    session.then(headless::Script{}.open_file(dir.file(chosen)));
    command(frame, 40078);
    return active_child();
  }
  const Slice_View* view_of(Window w) { return static_cast<const Slice_View*>(window_record(w)); }

  // A width x height PGM opened as a single image. Its samples form no periodic
  // pattern: a view shifted by 256 pixels, or by any other amount, shows another picture.
  Window open_pgm(const test_support::Temp_Dir& dir, int width, int height) {
    const std::string path = dir.file("p" + std::to_string(width) + "x" + std::to_string(height) + ".pgm");
    shell_test::write_pgm(path, width, height,
                          [](int x, int y) { return std::uint8_t((x * 7 + y * 3 + (x * y >> 6)) & 255); });
    session.then(headless::Script{}.open_file(path));
    command(frame, 40005);
    return active_child();
  }

  // Gives the window a client of client_width x client_height, where it stands.
  static void set_client_size(Window study, int client_width, int client_height) {
    // Twice: scroll bars that come or go with the first size change the client.
    for (int pass = 0; pass < 2; ++pass) {
      const Rect outer = window_rect(study), inner = client_rect(study);
      set_window_position(study, 0, 0, outer.width() + client_width - inner.width(),
                          outer.height() + client_height - inner.height(), position_no_move);
    }
  }

  // A width x height PGM opened as a single image, its window resized to a client of
  // client_width x client_height, shown with zoom x2; `what` names the case.
  Window zoomed_pgm(const test_support::Temp_Dir& dir, int width, int height, int client_width, int client_height,
                    std::string* what) {
    *what = std::to_string(width) + "x" + std::to_string(height) + " in " + std::to_string(client_width) + "x" +
            std::to_string(client_height);
    const Window study = open_pgm(dir, width, height);
    set_client_size(study, client_width, client_height);
    EXPECT_EQ(client_rect(study).width(), client_width) << *what;
    EXPECT_EQ(client_rect(study).height(), client_height) << *what;
    command(study, 40109);
    update_window(study);
    return study;
  }

  // The image pixel a zoomed window's pixel (x, y) shows when the square's corner is at
  // (left, top) of a width x height image; none where the window's background shows.
  static std::optional<std::pair<int, int>> zoomed_source(int x, int y, int left, int top, int width, int height) {
    const int ix = left + x / 2, iy = top + y / 2;
    if (x / 2 >= 256 || y / 2 >= 256 || ix >= width || iy >= height) return std::nullopt;
    return std::pair{ix, iy};
  }

  // Where the study window's last paint differs from its DIB seen through `source` (the
  // DIB pixel a window pixel shows, or none where the window's background, white, shows):
  // the count of wrong pixels, the first few reported.
  template <class Source>
  int pixels_unlike(Window study, Source source, const std::string& what) {
    const Raster* raster = window_raster(study);
    const Rect client = client_rect(study);
    if (!raster || raster->width() != client.width() || raster->height() != client.height()) {
      ADD_FAILURE() << what << ": no raster of the client's size";
      return -1;
    }
    const Dib* dib = view_of(study)->dib;
    int wrong = 0;
    for (int y = 0; y < client.height(); ++y)
      for (int x = 0; x < client.width(); ++x) {
        const std::optional<std::pair<int, int>> from = source(x, y);
        const Colour expected = from ? dib->pixel_rgb(from->first, from->second) : colour_white;
        if (raster->pixel(x, y) != expected && ++wrong <= 5)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex << raster->pixel(x, y)
                        << ", not " << expected;
      }
    return wrong;
  }
  headless::Session session;
};

TEST_F(Study_Window, DragChangesWindowAndLevelBeyondFivePixels) {
  test_support::Temp_Dir dir;
  const Window study = open(dir, {"IM1.dcm", "IM2.dcm"}, "IM1.dcm");
  struct Case {
    int width0;
    float level0;
    int dx, dy;
    int width;
    float level;
  };
  const Case cases[] = {
      {90, 158.0f, 4, 4, 90, 158.0f},     // nothing within five pixels
      {90, 158.0f, 6, 0, 91, 158.0f},     // six to the right: one more
      {90, 158.0f, -4, 12, 90, 160.0f},   // the level follows the vertical move
      {90, 250.0f, 0, 60, 90, 246.0f},    // above 256 becomes 246
      {90, 3.0f, 0, -30, 90, 0.0f},       // below 0 becomes 0
      {3, 158.0f, -20, 0, 2, 158.0f},     // a width below 1 becomes 2
      {250, 158.0f, 60, 0, 256, 158.0f},  // above 256 becomes 256
  };
  for (const Case& c : cases) {
    Display_State.window_width = c.width0;
    Display_State.window_level = c.level0;
    send_message(study, msg_left_button_down, mouse_left_button, make_lparam(100, 100));
    send_message(study, msg_mouse_move, mouse_left_button, make_lparam(100 + c.dx, 100 + c.dy));
    send_message(study, msg_left_button_up, 0, make_lparam(100 + c.dx, 100 + c.dy));
    EXPECT_EQ(Display_State.window_width, c.width) << c.dx << "," << c.dy;
    EXPECT_EQ(Display_State.window_level, c.level) << c.dx << "," << c.dy;
  }
  // The drag renders every slice again and renews the title.
  EXPECT_EQ(get_window_text(study), "Process : IM1.dcm W/L 256/30");
  EXPECT_EQ(Display_Window_Level.window_width, 256);
}

TEST_F(Study_Window, PopupShowsTheModesAndTheProcessFlag) {
  test_support::Temp_Dir dir;
  const Window study = open(dir, {"IM1.dcm"}, "IM1.dcm");
  session.then(headless::Script{}.popup(0).popup(0));
  send_message(study, msg_right_button_up, 0, make_lparam(3, 3));
  const Menu popup = Display_State.popup_menu;
  EXPECT_TRUE(menu_item_flags(popup, 40104) & item_checked);
  EXPECT_TRUE(menu_item_flags(popup, 40110) & item_checked);
  EXPECT_TRUE(menu_item_flags(popup, 40112) & item_checked);
  EXPECT_FALSE(menu_item_flags(popup, 40109) & item_checked);
  command(study, 40109);  // zoom x2
  send_message(study, msg_char, 'p');
  send_message(study, msg_right_button_up, 0, make_lparam(3, 3));
  EXPECT_FALSE(menu_item_flags(popup, 40104) & item_checked);
  EXPECT_FALSE(menu_item_flags(popup, 40110) & item_checked);
  EXPECT_FALSE(menu_item_flags(popup, 40112) & item_checked);
  EXPECT_TRUE(menu_item_flags(popup, 40109) & item_checked);
  EXPECT_EQ(get_window_text(study), "IM1.dcm W/L 90/30");
}

TEST_F(Study_Window, PopupChoiceReachesTheWindow) {
  test_support::Temp_Dir dir;
  const Window study = open(dir, {"IM1.dcm"}, "IM1.dcm");
  session.then(headless::Script{}.popup(40096));
  send_message(study, msg_right_button_up, 0, make_lparam(3, 3));
  pump_messages();
  EXPECT_EQ(Display_State.window_width, 150);
  EXPECT_EQ(Display_State.window_level, 178.0f);
}

TEST_F(Study_Window, ZoomShowsTheTopLeftSquareTwiceAsLarge) {
  test_support::Temp_Dir dir;
  shell_test::write_pgm(dir.file("big.pgm"), 512, 512,
                        [](int x, int y) { return std::uint8_t((x * 7 + y * 3) & 255); });
  session.then(headless::Script{}.open_file(dir.file("big.pgm")));
  command(frame, 40005);
  const Window study = active_child();
  ASSERT_GE(client_rect(study).width(), 512);
  command(study, 40109);
  update_window(study);
  const Raster* raster = window_raster(study);
  ASSERT_NE(raster, nullptr);
  for (auto [x, y] : {std::pair{0, 0}, {1, 1}, {37, 200}, {255, 255}, {511, 511}, {300, 17}})
    EXPECT_EQ(raster->grey(x, y), ((x / 2) * 7 + (y / 2) * 3) & 255) << x << "," << y;
  // Dragging moves the centre (128, 128 once painted) by half the drag; the view keeps
  // within the image.
  send_message(study, msg_left_button_down, mouse_left_button, make_lparam(0, 0));
  send_message(study, msg_mouse_move, mouse_left_button, make_lparam(600, 400));
  send_message(study, msg_left_button_up, 0, make_lparam(600, 400));
  EXPECT_EQ(Display_State.zoom_centre_x, 384);
  EXPECT_EQ(Display_State.zoom_centre_y, 328);
  update_window(study);
  for (auto [x, y] : {std::pair{0, 0}, {101, 33}, {511, 511}})
    EXPECT_EQ(window_raster(study)->grey(x, y), ((256 + x / 2) * 7 + (200 + y / 2) * 3) & 255) << x << "," << y;
  // Back to 1:1.
  command(study, 40112);
  update_window(study);
  for (auto [x, y] : {std::pair{0, 0}, {511, 511}, {300, 17}})
    EXPECT_EQ(window_raster(study)->grey(x, y), (x * 7 + y * 3) & 255) << x << "," << y;
}

// Zoom x2 of an image smaller than the 256 x 256 square: the image twice as large, not
// squeezed into the window, and the window's background (white) wherever the square,
// cut at the image's edges, does not reach; nothing of the 1:1 picture stays.
TEST_F(Study_Window, ZoomOfASmallImageIsTwiceAsLargeWithBackgroundBeyondIt) {
  constexpr int width = 203, height = 141;
  test_support::Temp_Dir dir;
  shell_test::write_pgm(dir.file("small.pgm"), width, height,
                        [](int x, int y) { return std::uint8_t((x * 7 + y * 3) & 255); });
  session.then(headless::Script{}.open_file(dir.file("small.pgm")));
  command(frame, 40005);
  const Window study = active_child();
  update_window(study);
  // The image as the 1:1 view shows it.
  std::vector<int> image(std::size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image[std::size_t(y) * width + x] = window_raster(study)->grey(x, y);
  auto expect_zoom_from = [&](int left, int top) {
    const Raster* raster = window_raster(study);
    ASSERT_NE(raster, nullptr);
    const Rect client = client_rect(study);
    ASSERT_EQ(raster->width(), client.width());
    ASSERT_EQ(raster->height(), client.height());
    int wrong = 0;
    for (int y = 0; y < client.height(); ++y)
      for (int x = 0; x < client.width(); ++x) {
        const int ix = left + x / 2, iy = top + y / 2;
        const Colour expected = ix < width && iy < height
                                    ? rgb(image[std::size_t(iy) * width + ix], image[std::size_t(iy) * width + ix],
                                          image[std::size_t(iy) * width + ix])
                                    : colour_white;
        if (raster->pixel(x, y) != expected && ++wrong <= 5)
          ADD_FAILURE() << "from (" << left << ", " << top << ") pixel (" << x << ", " << y << ") is " << std::hex
                        << raster->pixel(x, y) << ", not " << expected;
      }
    EXPECT_EQ(wrong, 0) << "pixels wrong of " << client.width() << " x " << client.height();
  };
  command(study, 40109);
  update_window(study);
  expect_zoom_from(0, 0);
  // Dragged by (200, 200): the square's corner moves to (100, 100) across; down, it
  // stops where the window's last row shows the image's last one.
  send_message(study, msg_left_button_down, mouse_left_button, make_lparam(0, 0));
  send_message(study, msg_mouse_move, mouse_left_button, make_lparam(200, 200));
  send_message(study, msg_left_button_up, 0, make_lparam(200, 200));
  update_window(study);
  expect_zoom_from(100, height - 1 - (client_rect(study).height() - 1) / 2);
}

// Back from zoom x2 to 1:1 in a window larger than the image: the bitmap at 1:1 and the
// window's background beyond it; nothing of the doubled picture stays.
TEST_F(Study_Window, OriginalSizeAfterZoomShowsTheBackgroundBeyondTheImage) {
  struct Case {
    int width, height, client_width, client_height;
  };
  const Case cases[] = {
      {200, 200, 500, 500},
      {203, 141, 450, 300},  // sides not multiples of 4: the bitmap is 204 x 144
      {512, 300, 512, 640},  // only below the image
      {100, 400, 700, 400},  // only beside it
  };
  for (const Case& c : cases) {
    test_support::Temp_Dir dir;
    std::string what;
    const Window study = zoomed_pgm(dir, c.width, c.height, c.client_width, c.client_height, &what);
    command(study, 40112);
    update_window(study);
    const Dib* dib = view_of(study)->dib;
    EXPECT_EQ(pixels_unlike(
                  study,
                  [&](int x, int y) -> std::optional<std::pair<int, int>> {
                    if (x < dib->width() && y < dib->height()) return std::pair{x, y};
                    return std::nullopt;
                  },
                  what),
              0)
        << what;
  }
}

// Dragging a zoomed image to each edge: the pan stops where the zoomed image's edge meets
// the window's, or the painted square's in a window larger than it, so some of the image
// always stays in view. A 512-pixel side keeps its centre within 128..384 whatever the
// window.
TEST_F(Study_Window, ZoomPanStopsWhereTheImageEdgeMeetsTheWindow) {
  struct Case {
    int width, height, client_width, client_height;
    int right, bottom;  // the centre at the right and bottom edges
  };
  const Case cases[] = {
      {200, 200, 200, 200, 228, 228},  // the last 100 columns doubled fill the 200 of the window
      {255, 255, 255, 255, 255, 255},  // 128 columns doubled cover 255
      {256, 256, 256, 256, 256, 256}, {512, 512, 512, 512, 384, 384},
      {512, 512, 300, 280, 384, 384},  // a window smaller than the square: as before
      {512, 200, 512, 200, 384, 228}, {203, 141, 203, 141, 229, 198},
      {300, 300, 600, 600, 172, 172},  // the square's 512 painted pixels are what is in view
      {200, 200, 500, 500, 128, 128},  // the whole doubled image is in view: nothing to pan
      {512, 100, 450, 250, 384, 128},
  };
  for (const Case& c : cases) {
    test_support::Temp_Dir dir;
    std::string what;
    const Window study = zoomed_pgm(dir, c.width, c.height, c.client_width, c.client_height, &what);
    struct Drag {
      const char* edge;
      int x0, y0, x1, y1;
    };
    const Drag drags[] = {
        {"right", 1000, 1000, 9000, 1000},
        {"bottom", 1000, 1000, 1000, 9000},
        {"left", 9000, 9000, 1000, 9000},
        {"top", 9000, 9000, 9000, 1000},
    };
    int centre_x = 128, centre_y = 128;
    for (const Drag& d : drags) {
      send_message(study, msg_left_button_down, mouse_left_button, make_lparam(d.x0, d.y0));
      send_message(study, msg_mouse_move, mouse_left_button, make_lparam(d.x1, d.y1));
      send_message(study, msg_left_button_up, 0, make_lparam(d.x1, d.y1));
      update_window(study);
      if (d.x1 != d.x0) centre_x = d.x1 > d.x0 ? c.right : 128;
      if (d.y1 != d.y0) centre_y = d.y1 > d.y0 ? c.bottom : 128;
      EXPECT_EQ(Display_State.zoom_centre_x, centre_x) << what << " " << d.edge;
      EXPECT_EQ(Display_State.zoom_centre_y, centre_y) << what << " " << d.edge;
      // The square from the centre, doubled and cut at the image's edges.
      const int left = centre_x - 128, top = centre_y - 128;
      int in_view = 0;
      auto zoomed = [&](int x, int y) {
        const auto from = zoomed_source(x, y, left, top, c.width, c.height);
        if (from) ++in_view;
        return from;
      };
      EXPECT_EQ(pixels_unlike(study, zoomed, what + " " + d.edge), 0) << what << " " << d.edge;
      EXPECT_GT(in_view, 0) << what << " " << d.edge;
      // At the far edges the window's last column and row (or the square's) show the
      // image's last ones.
      if (d.x1 > d.x0 && c.right > 128 && c.width < 512) {
        EXPECT_EQ(left + (std::min(c.client_width, 512) - 1) / 2, c.width - 1) << what;
      }
      if (d.y1 > d.y0 && c.bottom > 128 && c.height < 512) {
        EXPECT_EQ(top + (std::min(c.client_height, 512) - 1) / 2, c.height - 1) << what;
      }
    }
  }
}

// The zoom centre is shared by every study window, but each window keeps its own view
// within its own image: a 512 x 512 image dragged to its lower right keeps its picture
// whatever befalls the window of a 200 x 200 image (a repaint, a move, a smaller client,
// a tile). A drag in the small window starts from the view it shows and moves the
// centre they share.
TEST_F(Study_Window, OneWindowsPaintMovesNoOtherWindowsView) {
  test_support::Temp_Dir dir;
  const Window big = open_pgm(dir, 512, 512);
  const Window small = open_pgm(dir, 200, 200);
  command(frame, 30);  // Tile
  const Rect big_client = client_rect(big);
  command(big, 40109);
  send_message(big, msg_left_button_down, mouse_left_button, make_lparam(1000, 1000));
  send_message(big, msg_mouse_move, mouse_left_button, make_lparam(9000, 9000));
  send_message(big, msg_left_button_up, 0, make_lparam(9000, 9000));
  update_window(big);
  auto expect_view = [&](Window w, int left, int top, int side, const std::string& what) {
    EXPECT_EQ(pixels_unlike(w, [&](int x, int y) { return zoomed_source(x, y, left, top, side, side); }, what), 0)
        << what;
  };
  expect_view(big, 256, 256, 512, "the big image dragged");
  const Raster* raster = window_raster(big);
  ASSERT_NE(raster, nullptr);
  const Raster dragged = *raster;

  enum class Act { repaint, move, tile, shrink };
  const std::pair<Act, const char*> steps[] = {
      {Act::repaint, "the small window repainted"},
      {Act::move, "the small window moved"},
      {Act::tile, "the windows tiled again"},
      {Act::shrink, "the small window's client made 200 x 200"},
  };
  for (const auto& [act, what] : steps) {
    if (act == Act::move) set_window_position(small, 7, 5, 0, 0, position_no_size);
    if (act == Act::tile) command(frame, 30);
    if (act == Act::shrink) set_client_size(small, 200, 200);
    invalidate_window(small, true);
    update_window(small);
    ASSERT_EQ(client_rect(big), big_client) << what;
    invalidate_window(big, true);
    update_window(big);
    raster = window_raster(big);
    ASSERT_NE(raster, nullptr);
    int changed = 0;
    for (int y = 0; y < dragged.height(); ++y)
      for (int x = 0; x < dragged.width(); ++x) changed += raster->pixel(x, y) != dragged.pixel(x, y);
    EXPECT_EQ(changed, 0) << what;
    expect_view(big, 256, 256, 512, what);
  }
  // The 200 x 200 client shows the small image's last 100 columns and rows doubled.
  expect_view(small, 100, 100, 200, "the small image");
  // Dragged 40 pixels back, the small window moves at once, by 20 image pixels; the big
  // window follows the centre they share.
  send_message(small, msg_left_button_down, mouse_left_button, make_lparam(1000, 1000));
  send_message(small, msg_mouse_move, mouse_left_button, make_lparam(960, 960));
  send_message(small, msg_left_button_up, 0, make_lparam(960, 960));
  update_window(small);
  expect_view(small, 80, 80, 200, "the small image dragged back");
  invalidate_window(big, true);
  update_window(big);
  expect_view(big, 80, 80, 512, "the big image after the small one's drag");
}

// Paths longer than the 260 characters of the original platform, up to this system's
// own limit, are taken by Open_Study, Save As and Open; a path beyond the limit is
// refused with a message and nothing is opened.
TEST_F(Study_Window, LongPathsAreTakenByOpenStudySaveAsAndOpen) {
  test_support::Temp_Dir dir;
  const test_support::Current_Dir_Guard back_after(std::filesystem::current_path());  // the dialogs move it
  // A folder deep enough for names of 300 characters: "<folder>/IM1.dcm", "<folder>/IM1.pgm".
  std::filesystem::path folder = dir.path();
  while (folder.string().size() < 300 - 9 - 101) folder /= std::string(100, 'f');
  folder /= std::string(300 - 8 - 1 - folder.string().size(), 'g');
  std::filesystem::create_directories(folder);
  const std::string slice = (folder / "IM1.dcm").string(), saved = (folder / "IM1.pgm").string();
  ASSERT_EQ(slice.size(), 300u);
  ASSERT_EQ(saved.size(), 300u);
  shell_test::write_ct_slice(slice, 8, [](int x, int y) { return std::uint16_t(1000 + 10 * x + y); });
  shell_test::write_ct_slice((folder / "IM2.dcm").string(), 8, [](int x, int) { return std::uint16_t(900 + x); });

  session.then(headless::Script{}.open_file(slice));
  command(frame, 40078);  // Open_Study
  const Window study = active_child();
  ASSERT_TRUE(study);
  EXPECT_EQ(Study_State.slices.size(), 2u);
  EXPECT_EQ(Study_State.open_path, slice);

  session.then(headless::Script{}.save_file(saved));
  EXPECT_EQ(command(study, 40015), 1);  // Save As
  int width = 0, height = 0;
  const std::vector<std::uint8_t> written = shell_test::read_pgm(saved, &width, &height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 8);
  ASSERT_EQ(written.size(), 64u);

  session.then(headless::Script{}.open_file(saved));
  command(frame, 40005);  // Open
  const Window opened = active_child();
  ASSERT_TRUE(opened);
  EXPECT_NE(opened, study);
  EXPECT_EQ(Study_State.open_path, saved);
  update_window(opened);
  EXPECT_EQ(window_raster(opened)->grey(3, 5), written[5 * 8 + 3]);

  const std::string too_long = "/" + std::string(200, 'x') + "/" + std::string(4000, 'y') + "/IM1.dcm";
  session.then(headless::Script{}.open_file(too_long).box(box_ok, "(null)", "characters long; at most 4095"));
  command(frame, 40078);
  EXPECT_EQ(active_child(), opened);
  EXPECT_EQ(children_of_class(study_window_class).size(), 2u);
}

TEST_F(Study_Window, PagingWrapsAndEveryMonitorFollows) {
  test_support::Temp_Dir dir;
  const Window study = open(dir, {"IM1.dcm", "IM2.dcm", "IM3.dcm"}, "IM1.dcm");
  const Window a = series_monitor("MU-SE 1 : IM1.dcm", [](int i, int, int) { return std::uint8_t(10 + i); });
  const Window b = series_monitor("MU-DE 2 : IM1.dcm", [](int i, int, int) { return std::uint8_t(20 + i); });
  ASSERT_EQ(Study_State.monitors.size(), 2u);
  send_message(study, msg_char, 'z');  // from the first slice to the last
  EXPECT_EQ(Study_State.slice_index, 2);
  EXPECT_EQ(window_record(a), &Study_State.monitors[0][2]);
  EXPECT_EQ(window_record(b), &Study_State.monitors[1][2]);
  EXPECT_EQ(window_record(study), &Study_State.slices[2]);
  EXPECT_EQ(get_window_text(a), "MU-SE 1 : IM3.dcm");
  EXPECT_EQ(get_window_text(b), "MU-DE 2 : IM3.dcm");
  EXPECT_EQ(get_window_text(study), "Process : IM3.dcm W/L 90/30");
  update_window(b);
  EXPECT_EQ(window_raster(b)->grey(1, 1), 22);
  send_message(study, msg_char, 'x');  // and past the last to the first
  EXPECT_EQ(Study_State.slice_index, 0);
  EXPECT_EQ(get_window_text(a), "MU-SE 1 : IM1.dcm");
  // A monitor pages the same way; the wheel and the menu go through the same keys.
  send_message(b, msg_command, make_wparam(40116, 0), 0);
  EXPECT_EQ(Study_State.slice_index, 1);
  EXPECT_EQ(window_record(study), &Study_State.slices[1]);
  EXPECT_EQ(get_window_text(a), "MU-SE 1 : IM2.dcm");
  send_message(study, msg_mouse_wheel, make_wparam(0, static_cast<unsigned>(-wheel_delta) & 0xFFFF), 0);
  EXPECT_EQ(Study_State.slice_index, 0);
  command(study, 40113);
  EXPECT_EQ(Study_State.slice_index, 2);
}

TEST_F(Study_Window, ProcessFlagFollowsTheShownSlice) {
  test_support::Temp_Dir dir;
  const Window study = open(dir, {"IM1.dcm", "IM2.dcm"}, "IM1.dcm");
  send_message(study, msg_char, 'x');
  command(study, 40104);
  EXPECT_EQ(Study_State.slices[1].process, 0);
  EXPECT_EQ(Study_State.slices[0].process, 1);
  EXPECT_EQ(get_window_text(study), "IM2.dcm W/L 90/30");
  // The wheel with the right button held toggles it back before paging.
  send_message(study, msg_mouse_wheel, make_wparam(mouse_right_button, wheel_delta), 0);
  EXPECT_EQ(Study_State.slices[1].process, 1);
  EXPECT_EQ(Study_State.slice_index, 0);
}

TEST_F(Study_Window, KeysScrollALargeImage) {
  test_support::Temp_Dir dir;
  shell_test::write_pgm(dir.file("big.pgm"), 300, 200, [](int x, int) { return std::uint8_t(x); });
  session.then(headless::Script{}.open_file(dir.file("big.pgm")));
  command(frame, 40005);
  const Window study = active_child();
  set_window_position(study, 0, 0, 120, 140, position_no_move);  // smaller than the image
  const Rect client = client_rect(study);
  headless::press_key(study, key_right);
  pump_messages();
  EXPECT_EQ(get_scroll_pos(study, Bar::horizontal), client.width() / 16 + 1);
  headless::press_key(study, key_page_down);
  pump_messages();
  EXPECT_EQ(get_scroll_pos(study, Bar::vertical), client.height() / 2 + 1);
  update_window(study);
  EXPECT_EQ(window_raster(study)->grey(0, 0), client.width() / 16 + 1);
}

TEST_F(Study_Window, ExitEndsTheProcessEvenWhenTheWindowStays) {
  test_support::Temp_Dir dir;
  const Window study = open(dir, {"IM1.dcm"}, "IM1.dcm");
  session.then(headless::Script{}.box(box_cancel, "Closing"));
  command(study, 40119);
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  EXPECT_TRUE(is_window(study));
}

TEST_F(Study_Window, HeadStudyPresetsPaintTheWindowLevelOfTheStoredValues) {
  KESTROVA_REQUIRE_DATA();
  const std::filesystem::path folder = test_support::data_dir() / "ct-head";
  session.then(headless::Script{}.open_file((folder / "14.dcm").string()));
  command(frame, 40078);
  const Window study = active_child();
  ASSERT_EQ(Study_State.slice_files.size(), 28u);
  for (std::size_t i = 0; i < 28; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02zu.dcm", i + 1);
    EXPECT_EQ(Study_State.slice_files[i], (folder / name).string());
  }
  EXPECT_EQ(Study_State.slice_index, 13);
  // CT values of slice 14 as pydicom reads them (pixel_array[row, column]).
  struct Point {
    int x, y, value;
  };
  const Point points[] = {{256, 256, 4}, {256, 200, 30}, {300, 300, 31}};
  struct Preset {
    int command, width, centre;
  };
  const Preset presets[] = {{40097, 90, 40}, {40095, 120, 40}, {40096, 150, 50}};
  std::vector<std::vector<int>> seen;
  for (const Preset& p : presets) {
    command(study, p.command);
    update_window(study);
    const Raster* raster = window_raster(study);
    ASSERT_NE(raster, nullptr);
    std::vector<int> greys;
    for (const Point& pt : points) {
      EXPECT_EQ(raster->grey(pt.x, pt.y), expected_grey(pt.value, p.width, p.centre)) << p.command;
      greys.push_back(raster->grey(pt.x, pt.y));
    }
    seen.push_back(greys);
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[0], seen[2]);
}

// Paging changes the caption to the new slice with its " W/L 90/30": re-activation, the
// frame and the Information box name the slice's file.
TEST_F(Study_Window, PagedStudyIsNamedByItsSliceFile) {
  test_support::Temp_Dir dir;
  const Window study = open(dir, {"IM1.dcm", "IM2.dcm"}, "IM1.dcm");
  shell_test::write_pgm(dir.file("other.pgm"), 4, 4, [](int x, int y) { return std::uint8_t(x + y); });
  session.then(headless::Script{}.open_file(dir.file("other.pgm")));
  command(frame, 40005);
  const Window other = active_child();
  ASSERT_NE(other, study);
  send_message(client, msg_mdi_activate, to_wparam(study));
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - IM1.dcm");

  send_message(study, msg_char, 'x');
  EXPECT_EQ(get_window_text(study), "Process : IM2.dcm W/L 90/30");
  session.then(headless::Script{}.box(box_ok, "RESULTS", "Name: IM2.dcm\n"));
  command(study, 40029);
  send_message(client, msg_mdi_activate, to_wparam(other));
  send_message(client, msg_mdi_activate, to_wparam(study));
  EXPECT_EQ(get_window_text(frame), "Kestrova 1.0 - IM2.dcm");
  EXPECT_EQ(Display_State.file_title, "IM2.dcm");
  session.then(headless::Script{}.box(box_ok, "RESULTS", "Name: IM2.dcm\n"));
  command(frame, 40029);
  send_message(study, msg_char, 'z');
  session.then(headless::Script{}.box(box_ok, "RESULTS", "Name: IM1.dcm\n"));
  command(frame, 40029);
  EXPECT_EQ(headless::steps_left(), 0u);
}

// Cancel of the window/level dialog leaves Display_State, every slice's display and the
// caption as they were when it opened; OK takes what the bars show.
TEST_F(Study_Window, WindowLevelDialogCancelLeavesTheDisplay) {
  namespace act = headless::act;
  reset_window_level_dialog();
  test_support::Temp_Dir dir;
  const Window study = open(dir, {"IM1.dcm", "IM2.dcm"}, "IM1.dcm");
  auto displays = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (const Slice_View& slice : Study_State.slices)
      out.emplace_back(slice.dib->bits(), slice.dib->bits() + slice.dib->bits_size());
    return out;
  };
  command(study, 40095);
  const auto at_120_40 = displays();
  session.then(
      headless::Script{}.dialog(129, {act::expect_text(23, "120"), act::expect_text(24, "40"), act::escape()}));
  command(study, 40083);
  EXPECT_EQ(Display_State.window_width, 120);
  EXPECT_EQ(Display_State.window_level, 168.0f);

  command(study, 40096);
  const auto at_150_50 = displays();
  ASSERT_NE(at_150_50, at_120_40);
  // The dialog shows its own values; scrolled, the slices follow the bars until Cancel.
  session.then(headless::Script{}.dialog(
      129, {act::expect_text(23, "120"), act::expect_text(24, "40"), act::scroll(22, platform::scroll_page_down),
            act::scroll(21, platform::scroll_thumb_track, 30), act::escape()}));
  command(study, 40083);
  EXPECT_EQ(Display_State.window_width, 150);
  EXPECT_EQ(Display_State.window_level, 178.0f);
  EXPECT_EQ(displays(), at_150_50);
  EXPECT_EQ(get_window_text(study), "Process : IM1.dcm W/L 150/50");
  send_message(study, msg_char, 'x');
  EXPECT_EQ(get_window_text(study), "Process : IM2.dcm W/L 150/50");

  // The scrolled values were cancelled with the rest; OK takes the bars as they stand.
  session.then(headless::Script{}.dialog(129, {act::expect_text(23, "120"), act::expect_text(24, "40"), act::enter()}));
  command(study, 40083);
  EXPECT_EQ(Display_State.window_width, 120);
  EXPECT_EQ(Display_State.window_level, 168.0f);
  EXPECT_EQ(displays(), at_120_40);
  EXPECT_EQ(get_window_text(study), "Process : IM2.dcm W/L 120/40");
  EXPECT_EQ(headless::steps_left(), 0u);
}

// OK in the window/level dialog repaints the window at once with the values it took.
TEST_F(Study_Window, WindowLevelDialogOkRepaintsTheWindow) {
  namespace act = headless::act;
  reset_window_level_dialog();
  test_support::Temp_Dir dir;
  const Window study = open(dir, {"IM1.dcm", "IM2.dcm"}, "IM1.dcm", 64);
  auto painted = [&] {
    update_window(study);
    const Raster* raster = window_raster(study);
    std::vector<int> greys;
    if (!raster) return greys;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) greys.push_back(raster->grey(x, y));
    return greys;
  };
  command(study, 40095);
  const std::vector<int> at_120_40 = painted();
  ASSERT_FALSE(at_120_40.empty());
  // The dialog keeps 120/40 from its first opening.
  session.then(headless::Script{}.dialog(129, {act::escape()}));
  command(study, 40083);
  command(study, 40096);
  const std::vector<int> at_150_50 = painted();
  ASSERT_NE(at_150_50, at_120_40);

  session.then(headless::Script{}.dialog(129, {act::expect_text(23, "120"), act::expect_text(24, "40"), act::enter()}));
  command(study, 40083);
  EXPECT_EQ(get_window_text(study), "Process : IM1.dcm W/L 120/40");
  EXPECT_EQ(painted(), at_120_40);
  EXPECT_EQ(headless::steps_left(), 0u);
}

}  // namespace
