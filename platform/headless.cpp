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
  return box_ok;
}

// Takes the next step if it is of the kind; otherwise reports `what` with what the script
// expected. A step of the wrong kind stays in the script.
std::optional<Script::Step> take_step(Kind kind, const std::string& what) {
  if (pending.empty()) {
    report_failure("unexpected " + what + ": the script has no more steps");
    return std::nullopt;
  }
  if (pending.front().kind != kind) {
    report_failure("unexpected " + what + ": the script expects " + pending.front().describe());
    return std::nullopt;
  }
  Script::Step step = std::move(pending.front());
  pending.pop_front();
  return step;
}

// Dispatches what the actions posted (the dialog's modal loop does the same).
void dispatch_posted() {
  Queued_Message m;
  for (int guard = 0; guard < 100000; ++guard) {
    // Only queued messages: paint requests wait for the program's own loop.
    if (!has_posted_messages()) return;
    get_message(m);
    translate_message(m);
    dispatch_message(m);
  }
}

class Headless_Front_End final : public Front_End {
 public:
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
    if (step && step->which &&
        (step->which->name.empty() ? step->which->number != t.number : step->which->name != t.name)) {
      report_failure("unexpected " + what + "\nthe script expects " + step->describe());
    } else if (step) {
      std::size_t i = 0;
      for (; i < step->actions.size() && !ended(dialog); ++i) {
        apply(dialog, t, step->actions[i]);
        dispatch_posted();
      }
      if (!ended(dialog)) {
        report_failure("the script ends while " + internal::describe_dialog(dialog) + "\nis still open");
      } else if (i < step->actions.size()) {
        std::string rest;
        for (; i < step->actions.size(); ++i) rest += "\n  " + step->actions[i].describe();
        report_failure(t.label() + " \"" + t.title + "\" ended before the script's actions:" + rest);
      }
    }
    if (!ended(dialog)) end_dialog(dialog, 0);
  }

  Surface* paint_surface(Window window, int width, int height) override {
    internal::Window_Data* data = internal::find(window);
    if (!data) return nullptr;
    if (!data->raster)
      data->raster = std::make_unique<Raster>(width, height, colour_black);
    else if (data->raster->width() != width || data->raster->height() != height)
      data->raster->resize(width, height, colour_black);
    return data->raster.get();
  }

  bool wait_for_input() override { return false; }
  void window_event(Window, Window_Event) override {}

 private:
  static bool ended(Window dialog) {
    internal::Window_Data* data = internal::find(dialog);
    return !data || !data->dialog || data->dialog->ended;
  }

  static void command(Window dialog, int id, unsigned notification) {
    send_message(dialog, msg_command, make_wparam(static_cast<unsigned>(id), notification),
                 to_lparam(dialog_item(dialog, id)));
  }

  static void apply(Window dialog, const Dialog_Template& t, const Dialog_Action& a) {
    trace_event("dialog action " + a.describe());
    using K = Dialog_Action::Kind;
    const std::string where = t.label() + " \"" + t.title + "\": " + a.describe();
    const Control_Template* ct = nullptr;
    if (a.kind != K::enter && a.kind != K::escape && a.kind != K::close) {
      ct = t.control(a.control);
      if (!ct || !dialog_item(dialog, a.control)) {
        report_failure(where + ": no such control");
        return;
      }
      const bool checks = a.kind == K::expect_text || a.kind == K::expect_checked || a.kind == K::expect_enabled;
      if (!checks && !is_window_enabled(dialog_item(dialog, a.control))) {
        report_failure(where + ": the control is disabled");
        return;
      }
    }
    switch (a.kind) {
      case K::set_text:
        if (ct->kind == Control_Kind::combo_box) {
          set_window_text(dialog_item(dialog, a.control), a.text);
          command(dialog, a.control, notify_combo_edit_change);
        } else if (ct->kind == Control_Kind::edit || ct->kind == Control_Kind::multiline_edit) {
          set_item_text(dialog, a.control, a.text);
        } else {
          report_failure(where + ": not an edit or combo box");
        }
        return;
      case K::check:
        if (ct->kind != Control_Kind::check_box && ct->kind != Control_Kind::radio_button) {
          report_failure(where + ": not a check box or radio button");
          return;
        }
        if ((is_button_checked(dialog, a.control) != 0) == (a.value != 0)) return;
        [[fallthrough]];
      case K::click:
        if (ct->kind == Control_Kind::check_box) {
          if (ct->flags & control_auto) check_button(dialog, a.control, is_button_checked(dialog, a.control) ? 0 : 1);
        } else if (ct->kind == Control_Kind::radio_button) {
          if (ct->flags & control_auto) check_in_group(dialog, t, a.control);
        } else if (ct->kind != Control_Kind::push_button) {
          report_failure(where + ": not a button");
          return;
        }
        command(dialog, a.control, notify_clicked);
        return;
      case K::choose: {
        if (ct->kind != Control_Kind::combo_box) {
          report_failure(where + ": not a combo box");
          return;
        }
        const int n = combo_count(dialog, a.control);
        for (int i = 0; i < n; ++i)
          if (combo_item_text(dialog, a.control, i) == a.text) {
            combo_set_selection(dialog, a.control, i);
            command(dialog, a.control, notify_combo_selection_change);
            return;
          }
        report_failure(where + ": no such entry");
        return;
      }
      case K::pick: {
        if (ct->kind != Control_Kind::list_box) {
          report_failure(where + ": not a list box");
          return;
        }
        int index = a.value;
        if (index < 0) {
          const int n = list_count(dialog, a.control);
          for (int i = 0; i < n && index < 0; ++i)
            if (list_text(dialog, a.control, i) == a.text) index = i;
        }
        if (list_set_selection(dialog, a.control, index) < 0) {
          report_failure(where + ": no such entry");
          return;
        }
        command(dialog, a.control, notify_list_selection_change);
        return;
      }
      case K::scroll: {
        if (ct->kind != Control_Kind::scroll_bar) {
          report_failure(where + ": not a scroll bar");
          return;
        }
        const unsigned message = (ct->flags & control_horizontal) ? msg_hscroll : msg_vscroll;
        send_message(dialog, message, make_wparam(static_cast<unsigned>(a.value), static_cast<unsigned>(a.position)),
                     to_lparam(dialog_item(dialog, a.control)));
        return;
      }
      case K::enter: {
        int id = id_ok;
        for (const auto& c : t.controls)
          if (c.kind == Control_Kind::push_button && (c.flags & control_default)) id = c.id;
        command(dialog, id, notify_clicked);
        return;
      }
      case K::escape:
        command(dialog, id_cancel, notify_clicked);
        return;
      case K::close:
        send_message(dialog, msg_system_command, system_close);
        return;
      case K::expect_text:
        if (get_item_text(dialog, a.control) != a.text)
          report_failure(where + ": the control shows \"" + get_item_text(dialog, a.control) + "\"");
        return;
      case K::expect_checked:
        if ((is_button_checked(dialog, a.control) != 0) != (a.value != 0))
          report_failure(where + ": the button is " + (is_button_checked(dialog, a.control) ? "checked" : "not checked"));
        return;
      case K::expect_enabled:
        if (is_window_enabled(dialog_item(dialog, a.control)) != (a.value != 0))
          report_failure(where + ": the control is " +
                         (is_window_enabled(dialog_item(dialog, a.control)) ? "enabled" : "disabled"));
        return;
    }
  }

  // An automatic radio button checks itself and clears the others of its group.
  static void check_in_group(Window dialog, const Dialog_Template& t, int id) {
    std::size_t at = 0;
    while (at < t.controls.size() && t.controls[at].id != id) ++at;
    std::size_t first = at;
    while (first > 0 && !(t.controls[first].flags & control_group)) --first;
    for (std::size_t i = first; i < t.controls.size(); ++i) {
      if (i > first && (t.controls[i].flags & control_group)) break;
      if (t.controls[i].kind == Control_Kind::radio_button)
        check_button(dialog, t.controls[i].id, t.controls[i].id == id ? 1 : 0);
    }
  }
};

Headless_Front_End headless_front_end;
Front_End* front = &headless_front_end;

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

std::string Dialog_Action::describe() const {
  const std::string c = std::to_string(control);
  switch (kind) {
    case Kind::set_text: return "set_text " + c + " \"" + text + "\"";
    case Kind::click: return "click " + c;
    case Kind::check: return "check " + c + (value ? " on" : " off");
    case Kind::choose: return "choose " + c + " \"" + text + "\"";
    case Kind::pick: return value >= 0 ? "pick " + c + " #" + std::to_string(value) : "pick " + c + " \"" + text + "\"";
    case Kind::scroll: return "scroll " + c + " code " + std::to_string(value) + " position " + std::to_string(position);
    case Kind::enter: return "enter";
    case Kind::escape: return "escape";
    case Kind::close: return "close";
    case Kind::expect_text: return "expect_text " + c + " \"" + text + "\"";
    case Kind::expect_checked: return "expect_checked " + c + (value ? " on" : " off");
    case Kind::expect_enabled: return "expect_enabled " + c + (value ? " on" : " off");
  }
  return "?";
}

namespace act {
using K = Dialog_Action::Kind;
Dialog_Action set_text(int control, std::string text) { return make(K::set_text, control, std::move(text)); }
Dialog_Action click(int control) { return make(K::click, control); }
Dialog_Action check(int control, bool checked) { return make(K::check, control, {}, checked ? 1 : 0); }
Dialog_Action choose(int control, std::string entry) { return make(K::choose, control, std::move(entry)); }
Dialog_Action pick(int control, std::string entry) { return make(K::pick, control, std::move(entry), -1); }
Dialog_Action pick_index(int control, int index) { return make(K::pick, control, {}, index); }
Dialog_Action scroll(int control, unsigned code, int position) {
  return make(K::scroll, control, {}, static_cast<int>(code), position);
}
Dialog_Action enter() { return make(K::enter, 0); }
Dialog_Action escape() { return make(K::escape, 0); }
Dialog_Action close() { return make(K::close, 0); }
Dialog_Action expect_text(int control, std::string text) { return make(K::expect_text, control, std::move(text)); }
Dialog_Action expect_checked(int control, bool checked) { return make(K::expect_checked, control, {}, checked); }
Dialog_Action expect_enabled(int control, bool enabled) { return make(K::expect_enabled, control, {}, enabled); }
}  // namespace act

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
      return std::string(save && *save ? "save" : "open") + " file dialog choosing \"" + path + "\"";
    case Kind::popup:
      return "popup menu choosing " + std::to_string(answer);
  }
  return "?";
}

void install(Script script) { pending.assign(script.steps().begin(), script.steps().end()); }

std::size_t steps_left() { return pending.size(); }

std::string describe_steps_left() {
  std::string out;
  for (const auto& s : pending) out += s.describe() + "\n";
  return out;
}

void set_failure_handler(Failure_Handler handler) { failure_handler = std::move(handler); }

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
Window target_or_focus(Window target) { return target ? target : get_focus(); }
}  // namespace

void press_key(Window target, unsigned key, unsigned modifiers) {
  const Window w = target_or_focus(target);
  post_input({w, msg_key_down, key, 1, modifiers});
  post_input({w, msg_key_up, key, 1, modifiers});
}

void type_char(Window target, unsigned character) { post_message(target_or_focus(target), msg_char, character, 1); }

void click_menu(Window frame, int command) {
  const Menu menu = get_menu(frame);
  if (!menu_has_command(menu, command)) {
    report_failure("menu " + menu_name(menu) + " of " + get_window_text(frame) + " has no enabled command " +
                   std::to_string(command));
    return;
  }
  trace_event("menu_command " + std::to_string(command) + " \"" + menu_item_text(menu, command) + "\"");
  post_message(frame, msg_command, make_wparam(static_cast<unsigned>(command), 0), 0);
}

void mouse(Window target, unsigned message, int x, int y, unsigned keys) {
  post_message(target_or_focus(target), message, keys, make_lparam(x, y));
}

void wheel(Window target, int delta, unsigned keys) {
  post_message(target_or_focus(target), msg_mouse_wheel, make_wparam(keys, static_cast<unsigned>(delta & 0xFFFF)),
               0);
}

}  // namespace platform::headless

namespace platform {

Front_End& front_end() { return *headless::front; }
void set_front_end(Front_End* f) { headless::front = f ? f : &headless::headless_front_end; }

int message_box(Window owner, const std::string& text, const char* caption, Box_Buttons buttons, Box_Icon icon) {
  return front_end().message_box({owner, text, caption, buttons, icon});
}

}  // namespace platform
