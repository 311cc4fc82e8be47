// A small MDI program driven headless: a frame with two child classes, as the workbench
// uses the layer.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dib.h"
#include "platform/headless_gtest.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace {

using namespace platform;
namespace headless = platform::headless;

// The program under test keeps its state in plain globals, as the workbench does.
struct Program {
  Window frame, client;
  Menu menu_init, menu_doc, menu_view;
  Accelerator_Table accelerators{"Accel", {{key_f5, modifier_shift, 31}, {key_f4, modifier_shift, 30}}};
  std::vector<std::string> log;
  bool refuse_close = false;
};
Program program;

const Menu_Template init_template{"MenuInit", 0, {{1, "&Open", 0, {}}, {13, "E&xit", 0, {}}}};
const Menu_Template doc_template{
    "MenuDoc",
    0,
    {{40086, "&Run", 0, {}},
     {0, "&Window", item_popup, {{31, "&Cascade\tShift+F5", 0, {}}, {30, "&Tile\tShift+F4", 0, {}},
                                 {33, "Close &All", 0, {}}}},
     {40104, "Process", item_checked, {}},
     {40108, "Right Button Mode", item_grayed, {}}}};
const Menu_Template view_template{"MenuView", 0, {{40106, "S&ave", 0, {}}, {30, "&Tile", 0, {}}}};

void log(const std::string& s) { program.log.push_back(s); }

// Callback for enum_child_windows. Windows with an owner are skipped. Each other child is restored
// first, then asked with msg_query_end_session, and it is destroyed only when that answer is
// nonzero. It returns true every time, so one child refusing does not stop the others from being
// asked.
bool close_child(Window child, Lparam) {
  if (owner_of(child)) return true;
  send_message(parent_of(child), msg_mdi_restore, child.id);
  if (send_message(child, msg_query_end_session)) send_message(parent_of(child), msg_mdi_destroy, child.id);
  return true;
}

Lresult frame_proc(Window w, unsigned m, Wparam wp, Lparam lp) {
  switch (m) {
    // The client's creation info travels as a pointer to the local cc. cc goes out of scope when
    // this case ends, so it is valid only while create_window runs. Its 100 is where child ids
    // start: the tests expect the first child to get id 100 and the next 101.
    case msg_create: {
      Client_Create_Info cc{Menu{}, 100};
      Create_Params p;
      p.class_name = mdi_client_class;
      p.style = style_child | style_visible | style_clip_children;
      p.x = p.y = p.width = p.height = 0;
      p.parent = w;
      p.id = 1;
      p.parameter = reinterpret_cast<Lparam>(&cc);
      program.client = create_window(p);
      // Retitling happens inside creation, so the title given in Create_Params ("Image
      // demonstration") is already replaced when create_window returns.
      set_window_text(w, "Kestrova 1.0 - (untitled)");
      return 0;
    }
    case msg_command:
      // The low word carries the command id. The tests expect the high word to be 0 for menu picks
      // and 1 for accelerators, which the tile and cascade log lines record.
      switch (low_word(wp)) {
        case 30:
          log("frame tile " + std::to_string(high_word(wp)));
          send_message(program.client, msg_mdi_tile, 0);
          return 0;
        case 31:
          log("frame cascade " + std::to_string(high_word(wp)));
          send_message(program.client, msg_mdi_cascade, 0);
          return 0;
        case 33:
          enum_child_windows(program.client, close_child, 0);
          return 0;
        case 13:
          send_message(w, msg_close);
          return 0;
        // Any other command goes to the active child with wp and lp unchanged. With no active
        // child it is dropped and the frame still returns 0.
        default: {
          const Window active = window_from(send_message(program.client, msg_mdi_get_active));
          if (is_window(active)) send_message(active, msg_command, wp, lp);
          return 0;
        }
      }
    // Close and end-session both run Close All (33) first. If any child is still left on the
    // client, returning 0 keeps the frame open. Only an empty client reaches default_frame_proc
    // through the break.
    case msg_close:
    case msg_query_end_session:
      send_message(w, msg_command, 33, 0);
      if (first_child(program.client)) return 0;
      break;
    // The quit code 0 is what run_loop reports after the frame is gone, as the close-all test
    // checks.
    case msg_destroy:
      post_quit_message(0);
      return 0;
  }
  // Unhandled messages, and the close path once all children are gone, go to default_frame_proc
  // together with the client.
  return default_frame_proc(w, program.client, m, wp, lp);
}

// The record of a document window: a DIB and what the window saw.
struct Doc {
  // The Doc owns its bitmap. paints counts msg_paint calls handled while a record was attached.
  std::unique_ptr<Dib> dib;
  int paints = 0;
};

// The record is read before the switch. It is null until msg_create stores one, and msg_destroy
// frees it through this pointer.
Lresult doc_proc(Window w, unsigned m, Wparam wp, Lparam lp) {
  Doc* doc = static_cast<Doc*>(window_record(w));
  switch (m) {
    // Each pixel is x + 2*y truncated to a byte. For example (63,39) gives 63 + 78 = 141; the
    // paint test checks such values in the raster.
    case msg_create: {
      auto* d = new Doc;
      d->dib = create_grey_dib(64, 40);
      for (int y = 0; y < d->dib->height(); ++y)
        for (int x = 0; x < d->dib->width(); ++x) d->dib->bits()[y * d->dib->stride() + x] = static_cast<std::uint8_t>(x + 2 * y);
      set_window_record(w, d);
      log("create " + get_window_text(w));
      return 0;
    }
    case msg_destroy:
      log("destroy " + get_window_text(w));
      delete doc;
      return 0;
    // lp names the child being activated. When it is this window, this document's menu is
    // installed; otherwise the init menu is. On a switch, the old child's deactivation runs first,
    // so the new child's menu ends up on the frame.
    case msg_mdi_activate:
      if (window_from(lp) == w) {
        log("activate " + get_window_text(w));
        send_message(parent_of(w), msg_mdi_set_menu, program.menu_doc.id, 0);
      } else {
        log("deactivate " + get_window_text(w));
        send_message(parent_of(w), msg_mdi_set_menu, program.menu_init.id, 0);
      }
      draw_menu_bar(program.frame);
      return 0;
    case msg_command:
      log("doc command " + std::to_string(wp));
      return 0;
    // Any answer but OK returns 0, which refuses the close. Under msg_query_end_session that 0
    // also makes close_child skip destroying this window. OK breaks to the default child
    // procedure.
    case msg_close:
    case msg_query_end_session:
      if (message_box(w, "OK to close window and exit application?", "Closing", Box_Buttons::ok_cancel,
                      Box_Icon::question) != box_ok)
        return 0;
      break;
    // Page keys post scroll requests rather than scrolling directly, so the scrolling happens when
    // the loop delivers them. Key-up posts scroll_end. Both cases break so default processing
    // still sees the key.
    case msg_key_down:
      if (wp == key_page_down) post_message(w, msg_vscroll, scroll_page_down, 0);
      if (wp == key_page_up) post_message(w, msg_vscroll, scroll_page_up, 0);
      break;
    case msg_key_up:
      if (wp == key_page_down || wp == key_page_up) post_message(w, msg_vscroll, scroll_end, 0);
      break;
    // Page down moves by c/2+1 and page up by (-c)/2+1; with c=100 that is +51 and -49. The thumb
    // case jumps to the absolute position in the high word. Other codes such as scroll_end give
    // step 0 but are still logged. The result is clamped to the range, and the window scrolls by
    // pos - np, so the contents move up when scrolling down.
    case msg_vscroll: {
      int lo = 0, hi = 0;
      get_scroll_range(w, Bar::vertical, &lo, &hi);
      const int pos = get_scroll_pos(w, Bar::vertical);
      const int c = client_rect(w).height();
      int step = 0;
      switch (low_word(wp)) {
        case scroll_page_down: step = c / 2 + 1; break;
        case scroll_page_up: step = (-c) / 2 + 1; break;
        case scroll_thumb_position: step = static_cast<int>(high_word(wp)) - pos; break;
      }
      const int np = std::clamp(pos + step, lo, hi);
      if (np != pos) {
        scroll_window(w, 0, pos - np);
        set_scroll_pos(w, Bar::vertical, np);
      }
      log("vscroll " + std::to_string(low_word(wp)) + " -> " + std::to_string(np));
      return 0;
    }
    case msg_char:
      // wp holds the character code, logged as a single char.
      log(std::string("char ") + static_cast<char>(wp));
      return 0;
    // lp packs x in its low word and y in its high word. The signed halves let negative
    // coordinates through. wp carries the button and key state.
    case msg_mouse_move:
    case msg_left_button_down:
      log("mouse " + std::to_string(signed_low_word(static_cast<Wparam>(lp))) + "," +
          std::to_string(signed_high_word(static_cast<Wparam>(lp))) + " keys " + std::to_string(wp));
      return 0;
    // For the wheel, the signed delta is in the high word of wp and the key state is in the low
    // word.
    case msg_mouse_wheel:
      log("wheel " + std::to_string(signed_high_word(wp)) + " keys " + std::to_string(low_word(wp)));
      return 0;
    // begin_paint and end_paint run even without a record, so the paint request is still answered.
    // The blit starts at the bitmap row equal to the vertical scroll position and copies only the
    // bitmap's size. The rest keeps the erased white background.
    case msg_paint: {
      Device_Context dc = begin_paint(w);
      if (doc) {
        ++doc->paints;
        Device_Context mem = create_memory_dc();
        mem.select_dib(doc->dib.get());
        dc.blit(0, 0, doc->dib->width(), doc->dib->height(), mem, 0, get_scroll_pos(w, Bar::vertical));
      }
      end_paint(w, dc);
      return 0;
    }
    // lp packs the new client width in its low word and height in its high word. The break lets
    // the MDI default handling see the resize too.
    case msg_size:
      log("size " + get_window_text(w) + " " + std::to_string(low_word(static_cast<Wparam>(lp))) + "x" +
          std::to_string(high_word(static_cast<Wparam>(lp))));
      break;
  }
  return default_mdi_child_proc(w, m, wp, lp);
}

// View children keep no record. Creation fails with -1 only when refuse_close is set and the title
// is exactly "refused".
Lresult view_proc(Window w, unsigned m, Wparam wp, Lparam lp) {
  switch (m) {
    case msg_create:
      if (program.refuse_close && get_window_text(w) == "refused") return -1;
      return 0;
    // Unlike doc_proc, activation here does not call draw_menu_bar.
    case msg_mdi_activate:
      if (window_from(lp) == w) {
        log("activate " + get_window_text(w));
        send_message(parent_of(w), msg_mdi_set_menu, program.menu_view.id, 0);
      } else {
        log("deactivate " + get_window_text(w));
        send_message(parent_of(w), msg_mdi_set_menu, program.menu_init.id, 0);
      }
      return 0;
    case msg_command:
      log("view command " + std::to_string(wp));
      return 0;
    // The red brush is swapped in and the old one restored before end_paint. The test expects a
    // black outline on (10,10)-(29,19), red inside, and column 30 left white.
    case msg_paint: {
      Device_Context dc = begin_paint(w);
      const Brush old = dc.select_brush(Brush{rgb(255, 0, 0)});
      dc.rectangle(10, 10, 30, 20);
      dc.select_brush(old);
      end_paint(w, dc);
      return 0;
    }
  }
  return default_mdi_child_proc(w, m, wp, lp);
}

class PlatformWindows : public ::testing::Test {
 protected:
  // The order matters. Classes and menus must exist before the frame is created, because creating
  // the frame runs frame_proc's msg_create, which builds the client and sets program.client. The
  // frame's menu also comes from menu_init.
  void SetUp() override {
    reset_windows();
    clear_trace();
    program = Program{};
    ASSERT_TRUE(register_class({"Frame", frame_proc, 0, Background::app_workspace, "moja_ikona1"}));
    ASSERT_TRUE(register_class({"DocChild", doc_proc, class_redraw_horizontal | class_redraw_vertical,
                                Background::white, "moja_ikona2"}));
    ASSERT_TRUE(register_class({"ViewChild", view_proc, 0, Background::white, "moja_ikona3"}));
    program.menu_init = load_menu(&init_template);
    program.menu_doc = load_menu(&doc_template);
    program.menu_view = load_menu(&view_template);
    Create_Params p;
    p.class_name = "Frame";
    p.title = "Image demonstration";
    // style_maximize is why the first test expects is_zoomed on the frame.
    p.style = style_overlapped_window | style_clip_children | style_maximize;
    p.menu = program.menu_init;
    program.frame = create_window(p);
    ASSERT_TRUE(program.frame);
    show_window(program.frame, Show::show);
  }
  void TearDown() override { reset_windows(); }

  // Children are created through the client, with default position unless given. A refused create
  // or an unknown class gives a null Window.
  Window open(const char* cls, const char* title, int x = use_default, int y = use_default) {
    Mdi_Create_Info info;
    info.class_name = cls;
    info.title = title;
    info.x = x;
    info.y = y;
    info.style = style_minimize_box | style_maximize_box | style_thick_frame;
    return create_mdi_child(program.client, info);
  }
  // The active child comes from asking the client; a null result means none is active.
  Window active() { return window_from(send_message(program.client, msg_mdi_get_active)); }

  // The message loop of the program; true when it ended with the quit message.
  bool run_loop(int* code) {
    *code = run_message_loop(program.frame, program.client, &program.accelerators);
    // A code of -1 is read as the loop ending without a quit message. The tests expect that when
    // it has only drained queued input, and a code of 0 after the frame posts quit.
    return *code != -1;
  }
};

TEST_F(PlatformWindows, FrameRetitlesItselfInsideCreationAndOwnsTheClient) {
  EXPECT_EQ(get_window_text(program.frame), "Kestrova 1.0 - (untitled)");
  EXPECT_EQ(class_name_of(program.client), "MDICLIENT");
  EXPECT_EQ(parent_of(program.client), program.frame);
  EXPECT_EQ(control_id(program.client), 1);
  EXPECT_TRUE(is_zoomed(program.frame));
  // The client fills the frame's client area.
  EXPECT_EQ(client_rect(program.client), client_rect(program.frame));
  EXPECT_EQ(get_menu(program.frame), program.menu_init);
  EXPECT_TRUE(trace_contains("set_text Frame \"Kestrova 1.0 - (untitled)\""));
}

// Creating a child runs its create, size and activate handlers before open returns, so the log
// already holds them.
TEST_F(PlatformWindows, ChildCreationRunsCreateThenActivatesBeforeReturning) {
  const Window a = open("DocChild", "a.dcm");
  ASSERT_TRUE(a);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(get_menu(program.frame), program.menu_doc);
  const Window b = open("ViewChild", "monitor");
  EXPECT_EQ(active(), b);
  EXPECT_EQ(get_menu(program.frame), program.menu_view);
  // Deactivation reaches the old child before activation reaches the new one; the frame
  // ends with the new child's menu.
  const Rect ca = client_rect(a);
  const std::vector<std::string> expected{"create a.dcm",
                                          "size a.dcm " + std::to_string(ca.width()) + "x" + std::to_string(ca.height()),
                                          "activate a.dcm", "deactivate a.dcm", "activate monitor"};
  EXPECT_EQ(program.log, expected);
  EXPECT_EQ(parent_of(a), program.client);
  EXPECT_EQ(parent_of(parent_of(a)), program.frame);
  // The newest child is first among the client's children.
  EXPECT_EQ(first_child(program.client), b);  // the top of the z-order
  EXPECT_EQ(control_id(a), 100);
  EXPECT_EQ(control_id(b), 101);
}

// Null handles are tolerated: empty text, a failed set_window_text and a 0 result from
// send_message.
TEST_F(PlatformWindows, RefusedCreationGivesNullAndTextCallsAcceptNull) {
  program.refuse_close = true;
  const Window w = open("ViewChild", "refused");
  EXPECT_FALSE(w);
  EXPECT_FALSE(active());
  EXPECT_EQ(get_window_text(w), "");
  EXPECT_FALSE(set_window_text(w, "x"));
  EXPECT_EQ(send_message(w, msg_command, 1), 0);
  EXPECT_FALSE(open("NoSuchClass", "x"));
}

// A null frame menu leaves the current menu in place. Each set_menu returns the previous frame
// menu's id.
TEST_F(PlatformWindows, SetMenuWithNullFrameMenuKeepsTheFrameMenu) {
  open("DocChild", "a.dcm");
  send_message(program.client, msg_mdi_set_menu, 0, 0);
  EXPECT_EQ(get_menu(program.frame), program.menu_doc);
  const Lresult old = send_message(program.client, msg_mdi_set_menu, program.menu_view.id, 0);
  EXPECT_EQ(Menu{static_cast<std::uint64_t>(old)}, program.menu_doc);
}

// The Session queues scripted input for run_loop. Command 40108 is grayed, so clicking it reports
// a nonfatal failure instead of sending a command.
TEST_F(PlatformWindows, MenuCommandsArriveWithZeroAndAcceleratorsWithOneInTheHighWord) {
  headless::Session session;
  const Window a = open("DocChild", "a.dcm");
  program.log.clear();
  headless::click_menu(program.frame, 40086);  // forwarded to the active child
  headless::press_key(a, key_f4, modifier_shift);
  headless::press_key(a, key_f5, modifier_shift);
  int code = -1;
  EXPECT_FALSE(run_loop(&code));
  EXPECT_EQ(program.log[0], "doc command 40086");
  EXPECT_NE(std::find(program.log.begin(), program.log.end(), "frame tile 1"), program.log.end());
  EXPECT_NE(std::find(program.log.begin(), program.log.end(), "frame cascade 1"), program.log.end());
  EXPECT_NONFATAL_FAILURE(headless::click_menu(program.frame, 40108), "no enabled command 40108");
}

TEST_F(PlatformWindows, CommandsWithoutActiveChildStayWithTheFrame) {
  const Window v = open("ViewChild", "plot");
  program.log.clear();
  // With v active, the frame forwards 40086 to it. After v is destroyed, the same command reaches
  // no one.
  send_message(program.frame, msg_command, 40086, 0);
  EXPECT_EQ(program.log, std::vector<std::string>{"view command 40086"});
  destroy_window(v);
  EXPECT_FALSE(active());
  program.log.clear();
  send_message(program.frame, msg_command, 40086, 0);
  EXPECT_TRUE(program.log.empty());
}

// With three visible children, the expected total area is two half-by-half tiles plus one
// full-width half-height tile. Only the doc children log size, so the count is 2: c is a view and
// the hidden child is not tiled. Cascade steps each child 24 pixels right, starting from the
// bottom child a.
TEST_F(PlatformWindows, TileAndCascadeSizeEveryVisibleChild) {
  const Window a = open("DocChild", "a");
  const Window b = open("DocChild", "b");
  const Window c = open("ViewChild", "c");
  const Window hidden = open("DocChild", "hidden");
  show_window(hidden, Show::hide);
  const Rect before = window_rect(hidden);
  program.log.clear();
  send_message(program.client, msg_mdi_tile, 0);
  const Rect area = client_rect(program.client);
  const Rect ra = window_rect(a), rb = window_rect(b), rc = window_rect(c);
  // Three tiles cover the client area without overlap.
  EXPECT_EQ(ra.width() * ra.height() + rb.width() * rb.height() + rc.width() * rc.height(),
            (area.width() / 2) * (area.height() / 2) * 2 + area.width() * (area.height() / 2));
  EXPECT_EQ(window_rect(hidden), before);  // hidden children are not tiled
  EXPECT_EQ(std::count_if(program.log.begin(), program.log.end(),
                          [](const std::string& s) { return s.rfind("size ", 0) == 0; }),
            2);  // the doc children heard their new size
  send_message(program.client, msg_mdi_cascade, 0);
  // The bottom child first, the active one last (on top).
  EXPECT_EQ(window_rect(a).left, 0);
  EXPECT_EQ(window_rect(b).left, 24);
  EXPECT_EQ(window_rect(c).left, 48);
  EXPECT_TRUE(trace_contains("mdi_tile 3"));
  EXPECT_TRUE(trace_contains("mdi_cascade 3"));
}

TEST_F(PlatformWindows, CloseAllWithAChildRefusingKeepsFrameAndThatChild) {
  // The script answers message boxes in the order they appear: OK, Cancel, OK. The first close
  // uses two of them, so exactly one of a and b survives. The second close uses the last OK.
  headless::Session session(headless::Script()
                                .box(box_ok, "Closing")
                                .box(box_cancel, "Closing")
                                .box(box_ok, "Closing"));
  const Window a = open("DocChild", "a");
  const Window b = open("DocChild", "b");
  const Window v = open("ViewChild", "v");
  // Frame close asks every child: v closes without asking, b answers OK, a Cancel.
  send_message(program.frame, msg_close);
  EXPECT_TRUE(is_window(program.frame));
  EXPECT_FALSE(is_window(v));
  const int left = is_window(a) + is_window(b);
  EXPECT_EQ(left, 1);
  // The window left is active and the stale handles answer nothing.
  EXPECT_TRUE(is_window(active()));
  EXPECT_EQ(send_message(v, msg_command, 1), 0);
  // A destroyed handle has no record left to return.
  EXPECT_EQ(window_record(v), nullptr);
  // Closing again with OK ends the frame and posts the quit message.
  send_message(program.frame, msg_close);
  EXPECT_FALSE(is_window(program.frame));
  int code = -1;
  EXPECT_TRUE(run_loop(&code));
  EXPECT_EQ(code, 0);
}

// The log order shows the next child activated before the destroyed one hears msg_destroy.
// Destroying the last child leaves no active child and the init menu on the frame.
TEST_F(PlatformWindows, DestroyingTheActiveChildActivatesAnotherAndTheLastRestoresTheInitMenu) {
  const Window a = open("DocChild", "a");
  const Window b = open("DocChild", "b");
  program.log.clear();
  send_message(program.client, msg_mdi_destroy, b.id);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(program.log, (std::vector<std::string>{"deactivate b", "activate a", "destroy b"}));
  send_message(program.client, msg_mdi_destroy, a.id);
  EXPECT_FALSE(active());
  EXPECT_EQ(get_menu(program.frame), program.menu_init);
}

// Ctrl+F6 moves from c to b. msg_mdi_next then goes b to a and wraps from a to c. Ctrl+F4 closes c
// after the scripted OK.
TEST_F(PlatformWindows, SystemKeysCloseAndCycleChildren) {
  headless::Session session(headless::Script().box(box_ok, "Closing"));
  const Window a = open("DocChild", "a");
  const Window b = open("DocChild", "b");
  const Window c = open("DocChild", "c");
  headless::press_key(c, key_f6, modifier_control);
  int code = 0;
  run_loop(&code);
  EXPECT_EQ(active(), b);
  send_message(program.client, msg_mdi_next, 0);
  EXPECT_EQ(active(), a);
  send_message(program.client, msg_mdi_next, 0);
  EXPECT_EQ(active(), c);
  headless::press_key(c, key_f4, modifier_control);
  run_loop(&code);
  EXPECT_FALSE(is_window(c));
}

TEST_F(PlatformWindows, KeysPostScrollMessagesThatPageTheWindow) {
  const Window a = open("DocChild", "a");
  set_scroll_range(a, Bar::vertical, 0, 1000);
  const int h = client_rect(a).height();
  headless::press_key(a, key_page_down);
  headless::press_key(a, key_page_down);
  headless::press_key(a, key_page_up);
  int code;
  run_loop(&code);
  // Starting at 0, two page-downs and one page-up with h=100 give 51*2 - 49 = 53, well inside
  // 0..1000.
  const int expected = (h / 2 + 1) * 2 + ((-h) / 2 + 1);
  EXPECT_EQ(get_scroll_pos(a, Bar::vertical), expected);
  const auto scrolls = std::count_if(program.log.begin(), program.log.end(),
                                     [](const std::string& s) { return s.rfind("vscroll", 0) == 0; });
  EXPECT_EQ(scrolls, 6);  // three pages and three end-of-scroll requests
  EXPECT_EQ(program.log.back(), "vscroll " + std::to_string(scroll_end) + " -> " + std::to_string(expected));
}

// The key 'X' arrives as the lower-case character x. Ctrl+P gives no msg_char.
TEST_F(PlatformWindows, KeyPressesTranslateIntoLowerCaseCharacters) {
  const Window a = open("DocChild", "a");
  program.log.clear();
  headless::press_key(a, 'X');
  headless::type_char(a, 'z');
  headless::press_key(a, 'P', modifier_control);  // no character with Ctrl
  int code;
  run_loop(&code);
  EXPECT_EQ(program.log, (std::vector<std::string>{"char x", "char z"}));
}

TEST_F(PlatformWindows, MouseAndWheelPackCoordinatesDeltaAndKeys) {
  const Window a = open("DocChild", "a");
  program.log.clear();
  headless::mouse(a, msg_left_button_down, 300, 17, mouse_left_button);
  headless::mouse(a, msg_mouse_move, 306, 11, mouse_left_button);
  headless::wheel(a, -wheel_delta, mouse_right_button);
  headless::wheel(a, wheel_delta);
  int code;
  run_loop(&code);
  // Key state 1 marks the left button and 2 the right; wheel_delta is 120.
  EXPECT_EQ(program.log, (std::vector<std::string>{"mouse 300,17 keys 1", "mouse 306,11 keys 1", "wheel -120 keys 2",
                                                   "wheel 120 keys 0"}));
}

TEST_F(PlatformWindows, ScrollBarsAppearWithRangesAndResizeTheClientSynchronously) {
  const Window a = open("DocChild", "a");
  const Rect before = client_rect(a);
  program.log.clear();
  set_scroll_range(a, Bar::horizontal, 0, 37);
  EXPECT_TRUE(window_style(a) & style_hscroll);
  EXPECT_EQ(client_rect(a).height(), before.height() - system_metric(Metric::hscroll_height));
  ASSERT_EQ(program.log.size(), 1u);  // one size message, inside the call
  EXPECT_EQ(set_scroll_pos(a, Bar::horizontal, 100), 0);
  EXPECT_EQ(get_scroll_pos(a, Bar::horizontal), 37);  // kept in the range
  set_scroll_range(a, Bar::horizontal, 0, 0);
  EXPECT_FALSE(window_style(a) & style_hscroll);
  EXPECT_EQ(client_rect(a), before);
  EXPECT_EQ(get_scroll_pos(a, Bar::horizontal), 0);
  EXPECT_EQ(program.log.size(), 2u);
}

// Two invalidations before one loop give a single paint. Point (100,100) lies outside the 64x40
// bitmap, so it stays erased white.
TEST_F(PlatformWindows, OnePaintPerInvalidStateAndTheRasterShowsTheDib) {
  const Window a = open("DocChild", "a");
  int code;
  run_loop(&code);
  Doc* doc = static_cast<Doc*>(window_record(a));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->paints, 1);
  invalidate_window(a, false);
  invalidate_window(a, true);
  run_loop(&code);
  EXPECT_EQ(doc->paints, 2);
  const Raster* r = window_raster(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width(), client_rect(a).width());
  for (auto [x, y] : {std::pair{0, 0}, {5, 3}, {63, 39}}) EXPECT_EQ(r->grey(x, y), (x + 2 * y) & 255);
  EXPECT_EQ(r->pixel(100, 100), colour_white);  // erased background beside the bitmap
  // Scrolled by 10 rows, the blit starts 10 rows down the bitmap.
  set_scroll_range(a, Bar::vertical, 0, 20);
  set_scroll_pos(a, Bar::vertical, 10);
  invalidate_window(a, false);
  update_window(a);
  // At scroll position 10, screen row 3 shows bitmap row 13: 5 + 26 = 31. Screen row 35 would need
  // bitmap row 45, past row 39, so it stays 255.
  EXPECT_EQ(r->grey(5, 3), (5 + 2 * 13) & 255);
  EXPECT_EQ(r->grey(5, 35), 255);  // beyond the bitmap's last row nothing is copied
}

TEST_F(PlatformWindows, RectangleHasABlackOutlineAroundTheBrushColour) {
  const Window v = open("ViewChild", "plot");
  update_window(v);
  const Raster* r = window_raster(v);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pixel(10, 10), colour_black);
  EXPECT_EQ(r->pixel(29, 19), colour_black);
  EXPECT_EQ(r->pixel(15, 15), rgb(255, 0, 0));
  EXPECT_EQ(r->pixel(30, 15), colour_white);
}

// A 4x4 source stretched to 8x8 makes each source pixel a 2x2 block. Screen (2,0) comes from
// source (1,0) = 10, and (7,7) from source (3,3), index 15, = 150.
TEST_F(PlatformWindows, StretchBlitDoublesAndClipsSourcesOutsideTheBitmap) {
  auto dib = create_grey_dib(4, 4);
  for (int i = 0; i < 16; ++i) dib->bits()[i] = static_cast<std::uint8_t>(i * 10);
  const Window a = open("ViewChild", "zoom");
  Device_Context dc = get_window_dc(a);
  Device_Context mem = create_memory_dc();
  mem.select_dib(dib.get());
  dc.fill_rect({0, 0, 16, 16}, Brush{rgb(1, 2, 3)});
  dc.stretch_blit(0, 0, 8, 8, mem, 0, 0, 4, 4);
  const Raster* r = window_raster(a);
  EXPECT_EQ(r->grey(0, 0), 0);
  EXPECT_EQ(r->grey(1, 1), 0);
  EXPECT_EQ(r->grey(2, 0), 10);
  EXPECT_EQ(r->grey(7, 7), 150);
  // A source square reaching past the bitmap leaves those destination pixels alone.
  dc.fill_rect({0, 0, 16, 16}, Brush{rgb(1, 2, 3)});
  // From source origin (2,2), screen (0,0) maps to index 10 = 100. Screen (7,7) maps to source
  // (5,5), outside the bitmap, so the fill colour stays.
  dc.stretch_blit(0, 0, 8, 8, mem, 2, 2, 4, 4);
  EXPECT_EQ(r->grey(0, 0), 100);
  EXPECT_EQ(r->pixel(7, 7), rgb(1, 2, 3));
}

TEST_F(PlatformWindows, RecordSlotsRebindAndEnumerationSurvivesDestruction) {
  const Window a = open("DocChild", "a");
  const Window b = open("DocChild", "b");
  int x = 0;
  void* own = window_record(a);
  // set_window_record returns the previous pointer. The own Doc must be put back, because doc_proc
  // deletes whatever record is attached at destroy.
  EXPECT_EQ(set_window_record(a, &x), own);
  EXPECT_EQ(window_record(a), &x);
  set_window_record(a, own);
  std::vector<Window> seen;
  // The callback lambda captures nothing, so it reaches seen through this static pointer.
  static std::vector<Window>* seen_ptr;
  seen_ptr = &seen;
  // A callback that destroys the next window: the snapshot skips it.
  enum_child_windows(
      program.client,
      [](Window w, Lparam) {
        seen_ptr->push_back(w);
        for (Window other : children_of(parent_of(w)))
          if (other != w) destroy_window(other);
        return true;
      },
      0);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(is_window(a) != is_window(b));
}

TEST_F(PlatformWindows, PopupMenuChoiceIsPostedToTheOwner) {
  const Window a = open("DocChild", "a");
  // The first popup answer posts command 40104 to a. The second answer, 0, makes track_popup_menu
  // return false and post nothing.
  headless::Session session(headless::Script().popup(40104).popup(0));
  // Index 1 of the doc menu is the "&Window" popup. Index 0 is a plain item, so it has no
  // sub-menu.
  const Menu popup = sub_menu(program.menu_doc, 1);
  EXPECT_TRUE(popup);
  EXPECT_FALSE(sub_menu(program.menu_doc, 0));
  EXPECT_TRUE(track_popup_menu(program.menu_doc, popup_right_button, 10, 10, a));
  EXPECT_FALSE(track_popup_menu(program.menu_doc, popup_right_button, 10, 10, a));
  program.log.clear();
  int code;
  run_loop(&code);
  EXPECT_EQ(program.log, std::vector<std::string>{"doc command 40104"});
}

TEST_F(PlatformWindows, MenuCheckAndGreyStatesByCommandThroughPopups) {
  // check_menu_item returns the item's previous flags, finds commands inside popups, and returns
  // -1 for an unknown command. A grayed item is not an available command until it is enabled.
  EXPECT_EQ(menu_item_flags(program.menu_doc, 40104), static_cast<int>(item_checked));
  EXPECT_EQ(check_menu_item(program.menu_doc, 40104, false), static_cast<int>(item_checked));
  EXPECT_EQ(menu_item_flags(program.menu_doc, 40104), 0);
  EXPECT_EQ(check_menu_item(program.menu_doc, 30, true), 0);  // inside the "&Window" popup
  EXPECT_EQ(menu_item_flags(program.menu_doc, 30), static_cast<int>(item_checked));
  EXPECT_EQ(check_menu_item(program.menu_doc, 99999, true), -1);
  EXPECT_FALSE(menu_has_command(program.menu_doc, 40108));
  enable_menu_item(program.menu_doc, 40108, true);
  EXPECT_TRUE(menu_has_command(program.menu_doc, 40108));
  EXPECT_EQ(menu_item_text(program.menu_doc, 31), "&Cascade\tShift+F5");
  EXPECT_FALSE(load_menu(nullptr));
  EXPECT_TRUE(destroy_menu(program.menu_view));
  EXPECT_FALSE(is_menu(program.menu_view));
}

TEST_F(PlatformWindows, AdjustedRectangleSizesTheClientToTheImage) {
  const Window a = open("DocChild", "a");
  const std::uint32_t child_style = style_minimize_box | style_maximize_box | style_thick_frame;
  // The child style is the three box and frame bits, 0x70000.
  EXPECT_EQ(child_style, 0x70000u);
  // The client is sized to 512x512 by asking for the outer rectangle that would hold it. No move
  // and no z-order change keep the child's place. The client origin then lies right of and below
  // screen (0,0).
  Rect r = adjust_window_rect({0, 0, 512, 512}, window_style(a), false);
  set_window_position(a, 0, 0, r.width(), r.height(), position_no_move | position_no_z_order);
  EXPECT_EQ(client_rect(a), (Rect{0, 0, 512, 512}));
  const Point p = client_to_screen(a, {0, 0});
  EXPECT_GT(p.x, 0);
  EXPECT_GT(p.y, 0);
}

}  // namespace
