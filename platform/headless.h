// The headless front end: nothing is shown. Windows paint into rasters (paint.h,
// window_raster); every modal interaction is answered from a script that a test
// installs, in order. An interaction the script did not expect, one whose caption or
// text differ from the script's, or a dialog still open when its actions run out, is
// reported through the failure handler with the dialog's or box's title and text.
// Every interaction goes into the trace (trace.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/window.h"

namespace platform::headless {

// One user action inside a dialog (dialog.h).
using Dialog_Action = platform::Dialog_Action;

namespace act {
Dialog_Action set_text(int control, std::string text);
Dialog_Action click(int control);
Dialog_Action check(int control, bool checked = true);
Dialog_Action choose(int control, std::string entry);
Dialog_Action pick(int control, std::string entry);
Dialog_Action pick_index(int control, int index);
Dialog_Action scroll(int control, unsigned code, int position = 0);
Dialog_Action enter();
Dialog_Action escape();
Dialog_Action close();
// The user drags the dialog by its caption so that its top-left corner is at (left, top).
Dialog_Action move_to(int left, int top);
Dialog_Action expect_text(int control, std::string text);
Dialog_Action expect_checked(int control, bool checked);
Dialog_Action expect_enabled(int control, bool enabled);
}  // namespace act

// A dialog template by number or name.
struct Dialog_Ref {
  int number = 0;
  std::string name;
  Dialog_Ref(int n) : number(n) {}
  Dialog_Ref(const char* n) : name(n) {}
  Dialog_Ref(std::string n) : name(std::move(n)) {}
  std::string label() const { return name.empty() ? "dialog " + std::to_string(number) : name; }
};

// Steps follow the order in which the interactions begin: a message box that a dialog's
// procedure shows while the dialog is open is the step after that dialog's step.
class Script final {
 public:
  // Message box answered with a button (box_ok, box_cancel, box_yes, box_no). When given,
  // the caption must equal the box's caption ("(null)" matches a box without caption) and
  // the text must occur in the box's text.
  Script& box(int answer, std::optional<std::string> caption = std::nullopt,
              std::optional<std::string> text = std::nullopt);
  // A modal dialog of that template, worked through with the actions until it ends.
  Script& dialog(Dialog_Ref which, std::vector<Dialog_Action> actions);
  // File dialogs: the path chosen, or a cancel.
  Script& open_file(std::string path);
  Script& save_file(std::string path);
  Script& cancel_file();
  // A popup menu: the command chosen (0: dismissed).
  Script& popup(int command);

  struct Step {
    enum class Kind { message_box, dialog, file, popup } kind = Kind::message_box;
    int answer = 0;  // box answer; popup command
    std::optional<std::string> caption;
    std::optional<std::string> text;
    std::optional<Dialog_Ref> which;
    std::vector<Dialog_Action> actions;
    std::optional<bool> save;  // file dialogs: true save, false open, none: either (cancel)
    std::string path;          // "" = cancel
    std::string describe() const;
  };
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

// Replaces the script in use (the steps not used of the previous one are dropped).
void install(Script script);
// Steps of the installed script not used yet.
std::size_t steps_left();
// Description of the steps not used yet, one per line ("" when none are left).
std::string describe_steps_left();

// Where failures go. The default writes the failure to the standard error stream and
// aborts, so that a test without a handler still fails loudly. An empty function
// restores the default.
using Failure_Handler = std::function<void(const std::string& message)>;
void set_failure_handler(Failure_Handler handler);
void report_failure(const std::string& message);

// The size of the screen that the layer keeps dialogs on (Screen_Metrics); the default
// one until set, and again after reset_screen_size.
void set_screen_size(int width, int height);
void reset_screen_size();

// Input as a user gives it, queued for the message loop (pump_messages or the program's
// own loop). A null target means the window with the focus.
void press_key(Window target, unsigned key, unsigned modifiers = 0);  // key down, then key up
void type_char(Window target, unsigned character);
// Chooses a command of the window's menu bar: fails when no enabled item has it.
void click_menu(Window frame, int command);
void mouse(Window target, unsigned message, int x, int y, unsigned keys = 0);
void wheel(Window target, int delta, unsigned keys = 0);

}  // namespace platform::headless
