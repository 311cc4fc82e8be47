/*
 * Runs the headless front end and its test scripts. A test builds a Script, and install copies its
 * steps into a queue. Each modal call of Headless_Front_End (message box, file dialog, popup,
 * dialog) takes the next step with take_step. It checks the step against the request and falls
 * back to a refusing or empty answer when the step is missing or wrong. Failures go through
 * report_failure, which uses the test's handler or else aborts. The input helpers post what a user
 * would do to the target window or the focus window. front_end() starts out as this headless
 * instance.
 */
#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/dialog.h"
#include "platform/front_end.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/trace.h"
#include "platform/window_internal.h"

namespace platform::internal {
std::string describe_dialog(Window dialog);
}

namespace platform::headless {
namespace {

using Kind = Script::Step::Kind;

// The installed script and the failure handler survive between calls: a test installs
// them once and the program under test consumes the steps one interaction at a time.
std::deque<Script::Step> pending;
// An empty handler makes report_failure print the message and abort.
Failure_Handler failure_handler;

const char* buttons_name(Box_Buttons b) {
  switch (b) {
    case Box_Buttons::ok: return "ok";
    case Box_Buttons::ok_cancel: return "ok_cancel";
    case Box_Buttons::yes_no: return "yes_no";
  }
  return "?";
}

const char* icon_name(Box_Icon i) {
  switch (i) {
    case Box_Icon::none: return "none";
    case Box_Icon::warning: return "warning";
    case Box_Icon::question: return "question";
    case Box_Icon::information: return "information";
    case Box_Icon::error: return "error";
  }
  return "?";
}

// Checks that the scripted answer is a button the box shows: for yes_no only box_yes and box_no
// pass, so a scripted box_ok is reported as a failure.
bool answer_offered(Box_Buttons buttons, int answer) {
  switch (buttons) {
    case Box_Buttons::ok: return answer == box_ok;
    case Box_Buttons::ok_cancel: return answer == box_ok || answer == box_cancel;
    case Box_Buttons::yes_no: return answer == box_yes || answer == box_no;
  }
  return false;
}

// What a box answers when the script has nothing for it: the refusing button.
int refusing_answer(Box_Buttons buttons) {
  switch (buttons) {
    case Box_Buttons::ok: return box_ok;
    case Box_Buttons::ok_cancel: return box_cancel;
    case Box_Buttons::yes_no: return box_no;
  }
  // Reached only for a value outside the enumerators; box_ok is then used.
  return box_ok;
}

// Takes the next step if it is of the kind; otherwise reports `what` with what the script
// expected. A step of the wrong kind stays in the script.
std::optional<Script::Step> take_step(Kind kind, const std::string& what) {
  if (pending.empty()) {
    report_failure("unexpected " + what + ": the script has no more steps");
    return std::nullopt;
  }
  // Both failure paths return nullopt, so when the failure handler returns, the caller goes on
  // with its default answer.
  if (pending.front().kind != kind) {
    report_failure("unexpected " + what + ": the script expects " + pending.front().describe());
    return std::nullopt;
  }
  Script::Step step = std::move(pending.front());
  pending.pop_front();
  return step;
}

class Headless_Front_End final : public Front_End {
 public:
  // Starts from the refusing button, so a missing, mismatched or impossible step still gives an
  // answer: box_ok, box_cancel or box_no. The checks run in order: exact caption, then text as a
  // substring, then whether the button is offered. Only a step that passes all three gives its
  // answer. A null caption is compared as "(null)".
  int message_box(const Message_Box_Request& r) override {
    const std::string caption = r.caption ? r.caption : "(null)";
    const std::string what = "message box \"" + caption + "\": \"" + r.text + "\"";
    int answer = refusing_answer(r.buttons);
    if (const auto step = take_step(Kind::message_box, what)) {
      if (step->caption && *step->caption != caption)
        report_failure(what + " has not the caption the script expects: " + step->describe());
      else if (step->text && r.text.find(*step->text) == std::string::npos)
        report_failure(what + " has not the text the script expects: " + step->describe());
      else if (!answer_offered(r.buttons, step->answer))
        report_failure(what + " offers no button " + std::to_string(step->answer) + " (buttons " +
                       buttons_name(r.buttons) + ")");
      else
        answer = step->answer;
    }
    trace_event("message_box caption=\"" + caption + "\" text=\"" + r.text + "\" buttons=" + buttons_name(r.buttons) +
                " icon=" + icon_name(r.icon) + " -> " + std::to_string(answer));
    return answer;
  }

  // A step made by cancel_file has no save flag and so matches an open or a save dialog. An empty
  // path cancels. Otherwise accept_chosen_file fills the record, and it can still refuse a path
  // that does not fit, which also counts as a cancel.
  bool file_dialog(File_Dialog_Record& record, bool save) override {
    const std::string what = std::string(save ? "save" : "open") + " file dialog (preset \"" + record.file + "\")";
    const auto step = take_step(Kind::file, what);
    bool chosen = false;
    if (step) {
      if (step->save && *step->save != save)
        report_failure("unexpected " + what + ": the script expects " + step->describe());
      else if (!step->path.empty())
        chosen = accept_chosen_file(record, step->path);
    }
    trace_event(std::string(save ? "save_file" : "open_file") + " -> " + (chosen ? "\"" + record.file + "\"" : "cancel"));
    return chosen;
  }

  // The screen point and owner are ignored. A scripted 0 dismisses the popup without checking the
  // menu. Any other command must be an enabled item, or the failure is reported and 0 returned.
  int popup_menu(Menu menu, Point, Window) override {
    const std::string what = "popup menu " + menu_name(menu);
    const auto step = take_step(Kind::popup, what);
    if (!step || step->answer == 0) return 0;
    if (!menu_has_command(menu, step->answer)) {
      report_failure(what + " has no enabled item " + std::to_string(step->answer));
      return 0;
    }
    return step->answer;
  }

  void run_dialog(Window dialog, const Dialog_Template& t) override {
    const std::string what = internal::describe_dialog(dialog);
    const auto step = take_step(Kind::dialog, what);
    // A Dialog_Ref with an empty name matches by template number, otherwise by name. A step
    // without `which` matches any dialog.
    if (step && step->which &&
        (step->which->name.empty() ? step->which->number != t.number : step->which->name != t.name)) {
      report_failure("unexpected " + what + "\nthe script expects " + step->describe());
    } else if (step) {
      std::size_t i = 0;
      // Stops early once the dialog has ended. After each action, posted and paint messages are
      // dispatched, so what the dialog does in reply (for example ending itself on a click)
      // happens before the next action runs.
      for (; i < step->actions.size() && !ended(dialog); ++i) {
        const Dialog_Action& a = step->actions[i];
        trace_event("dialog action " + a.describe());
        const std::string error = perform_dialog_action(dialog, a);
        if (!error.empty()) report_failure(t.label() + " \"" + t.title + "\": " + a.describe() + ": " + error);
        dispatch_posted_messages();
        dispatch_paint_messages();
      }
      if (!ended(dialog)) {
        report_failure("the script ends while " + internal::describe_dialog(dialog) + "\nis still open");
      } else if (i < step->actions.size()) {
        std::string rest;
        for (; i < step->actions.size(); ++i) rest += "\n  " + step->actions[i].describe();
        report_failure(t.label() + " \"" + t.title + "\" ended before the script's actions:" + rest);
      }
    }
    // Whatever happened above (no step, wrong step, actions run out), a dialog still open is ended
    // with 0, so the modal run that called this returns.
    if (!ended(dialog)) end_dialog(dialog, 0);
  }

  // Keeps one raster per window in its Window_Data. The first call creates it, filled with black.
  // A later call with another size resizes it, and the same size returns the same raster. An
  // unknown window gets null.
  Surface* paint_surface(Window window, int width, int height) override {
    internal::Window_Data* data = internal::find(window);
    if (!data) return nullptr;
    if (!data->raster)
      data->raster = std::make_unique<Raster>(width, height, colour_black);
    else if (data->raster->width() != width || data->raster->height() != height)
      data->raster->resize(width, height, colour_black);
    return data->raster.get();
  }

  // No person gives input headless, so a loop that waits for input stops at once.
  bool wait_for_input() override { return false; }
  void window_event(Window, Window_Event) override {}
  Screen_Metrics metrics() const override { return screen; }

  // Public so that set_screen_size and reset_screen_size can change the metrics this front end
  // reports.
  Screen_Metrics screen;

 private:
  // A window that is gone, or one without dialog state, counts as ended, so run_dialog does not
  // act on it again.
  static bool ended(Window dialog) {
    internal::Window_Data* data = internal::find(dialog);
    return !data || !data->dialog || data->dialog->ended;
  }

};

Headless_Front_End headless_front_end;
// front_end() dereferences this pointer; set_front_end puts the headless instance back for null,
// so it is never null.
Front_End* front = &headless_front_end;

// Shared builder for the act:: functions; fields an action does not use stay empty or zero.
Dialog_Action make(Dialog_Action::Kind kind, int control, std::string text = {}, int value = 0, int position = 0) {
  Dialog_Action a;
  a.kind = kind;
  a.control = control;
  a.text = std::move(text);
  a.value = value;
  a.position = position;
  return a;
}

}  // namespace

namespace act {
using K = Dialog_Action::Kind;
Dialog_Action set_text(int control, std::string text) { return make(K::set_text, control, std::move(text)); }
Dialog_Action click(int control) { return make(K::click, control); }
Dialog_Action check(int control, bool checked) { return make(K::check, control, {}, checked ? 1 : 0); }
Dialog_Action choose(int control, std::string entry) { return make(K::choose, control, std::move(entry)); }
// pick and pick_index share one kind. pick carries the entry text with value -1; pick_index
// carries no text and the index in value.
Dialog_Action pick(int control, std::string entry) { return make(K::pick, control, std::move(entry), -1); }
Dialog_Action pick_index(int control, int index) { return make(K::pick, control, {}, index); }
// The scroll code is stored in value and the thumb position in position.
Dialog_Action scroll(int control, unsigned code, int position) {
  return make(K::scroll, control, {}, static_cast<int>(code), position);
}
Dialog_Action enter() { return make(K::enter, 0); }
Dialog_Action escape() { return make(K::escape, 0); }
Dialog_Action close() { return make(K::close, 0); }
// The left edge goes in value and the top edge in position.
Dialog_Action move_to(int left, int top) { return make(K::move, 0, {}, left, top); }
Dialog_Action expect_text(int control, std::string text) { return make(K::expect_text, control, std::move(text)); }
Dialog_Action expect_checked(int control, bool checked) { return make(K::expect_checked, control, {}, checked); }
Dialog_Action expect_enabled(int control, bool enabled) { return make(K::expect_enabled, control, {}, enabled); }
}  // namespace act

// Every builder appends one step in call order and returns the script, so calls chain.
Script& Script::box(int answer, std::optional<std::string> caption, std::optional<std::string> text) {
  Step s;
  s.kind = Kind::message_box;
  s.answer = answer;
  s.caption = std::move(caption);
  s.text = std::move(text);
  steps_.push_back(std::move(s));
  return *this;
}

Script& Script::dialog(Dialog_Ref which, std::vector<Dialog_Action> actions) {
  Step s;
  s.kind = Kind::dialog;
  s.which = std::move(which);
  s.actions = std::move(actions);
  steps_.push_back(std::move(s));
  return *this;
}

Script& Script::open_file(std::string path) {
  Step s;
  s.kind = Kind::file;
  s.save = false;
  s.path = std::move(path);
  steps_.push_back(std::move(s));
  return *this;
}

Script& Script::save_file(std::string path) {
  Step s;
  s.kind = Kind::file;
  s.save = true;
  s.path = std::move(path);
  steps_.push_back(std::move(s));
  return *this;
}

// Leaves save unset and path empty: the step cancels whichever file dialog comes next.
Script& Script::cancel_file() {
  Step s;
  s.kind = Kind::file;
  steps_.push_back(std::move(s));
  return *this;
}

Script& Script::popup(int command) {
  Step s;
  s.kind = Kind::popup;
  s.answer = command;
  steps_.push_back(std::move(s));
  return *this;
}

std::string Script::Step::describe() const {
  switch (kind) {
    case Kind::message_box:
      return "message box" + (caption ? " \"" + *caption + "\"" : std::string()) +
             (text ? " with text \"" + *text + "\"" : std::string()) + " answered " + std::to_string(answer);
    case Kind::dialog: {
      std::string out = (which ? which->label() : std::string("a dialog")) + " with";
      for (const auto& a : actions) out += " [" + a.describe() + "]";
      return out;
    }
    case Kind::file:
      if (path.empty()) return "a file dialog cancelled";
      // A step without a save flag is described as an open dialog.
      return std::string(save && *save ? "save" : "open") + " file dialog choosing \"" + path + "\"";
    case Kind::popup:
      return "popup menu choosing " + std::to_string(answer);
  }
  return "?";
}

// Copies the steps, replacing any steps still pending from an earlier script.
void install(Script script) { pending.assign(script.steps().begin(), script.steps().end()); }

std::size_t steps_left() { return pending.size(); }

std::string describe_steps_left() {
  std::string out;
  for (const auto& s : pending) out += s.describe() + "\n";
  return out;
}

// Changes only the size in the headless instance's metrics; the other metrics and any other front
// end are untouched.
void set_screen_size(int width, int height) {
  headless_front_end.screen.screen_width = width;
  headless_front_end.screen.screen_height = height;
}

void reset_screen_size() { headless_front_end.screen = Screen_Metrics{}; }

void set_failure_handler(Failure_Handler handler) { failure_handler = std::move(handler); }

// The failure is traced before it is handled. With a handler, control returns to the caller, which
// carries on with its fallback answer.
void report_failure(const std::string& message) {
  trace_event("script failure: " + message);
  if (failure_handler) {
    failure_handler(message);
    return;
  }
  std::fprintf(stderr, "headless script failure: %s\n", message.c_str());
  std::abort();
}

namespace {
// A null target means the window with the focus at the time of the call.
Window target_or_focus(Window target) { return target ? target : get_focus(); }
}  // namespace

// Queues key down, then key up, each with repeat count 1 and the modifiers, as separate input
// messages.
void press_key(Window target, unsigned key, unsigned modifiers) {
  const Window w = target_or_focus(target);
  post_input({w, msg_key_down, key, 1, modifiers});
  post_input({w, msg_key_up, key, 1, modifiers});
}

void type_char(Window target, unsigned character) { post_message(target_or_focus(target), msg_char, character, 1); }

// Nothing is posted when the command is missing or disabled; otherwise the command is traced with
// its item text and posted to the frame.
void click_menu(Window frame, int command) {
  const Menu menu = get_menu(frame);
  if (!menu_has_command(menu, command)) {
    report_failure("menu " + menu_name(menu) + " of " + get_window_text(frame) + " has no enabled command " +
                   std::to_string(command));
    return;
  }
  trace_event("menu_command " + std::to_string(command) + " \"" + menu_item_text(menu, command) + "\"");
  // The command goes in the word of wparam that default_frame_proc reads with low_word.
  post_message(frame, msg_command, make_wparam(static_cast<unsigned>(command), 0), 0);
}

void mouse(Window target, unsigned message, int x, int y, unsigned keys) {
  post_message(target_or_focus(target), message, keys, make_lparam(x, y));
}

void wheel(Window target, int delta, unsigned keys) {
  // Masking keeps a negative delta as 16-bit two's complement: -120 becomes 0xFF88.
  post_message(target_or_focus(target), msg_mouse_wheel, make_wparam(keys, static_cast<unsigned>(delta & 0xFFFF)),
               0);
}

}  // namespace platform::headless

namespace platform {

Front_End& front_end() { return *headless::front; }
void set_front_end(Front_End* f) { headless::front = f ? f : &headless::headless_front_end; }

// Forwards to whichever front end is installed, so window code never depends on the headless one.
int message_box(Window owner, const std::string& text, const char* caption, Box_Buttons buttons, Box_Icon icon) {
  return front_end().message_box({owner, text, caption, buttons, icon});
}

}  // namespace platform
