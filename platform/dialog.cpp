/*
 * Runs modal dialogs on the platform window layer. dialog_box creates a "#dialog" popup with one
 * "#control" child per template control and attaches Dialog_State and Control_State to their
 * Window_Data. It then sends msg_init_dialog and passes the dialog to the front end's run_dialog;
 * end_dialog only records a result, which dialog_box returns after destroying the window. The item
 * functions keep control values (check state, combo and list entries, selection, scroll range and
 * position) in Control_State, keep text as window text, and notify the dialog with msg_command.
 * perform_dialog_action drives a dialog from scripted actions and returns an error text, or an
 * empty string on success. The describe functions give text for traces and failures.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "platform/front_end.h"
#include "platform/trace.h"
#include "platform/window_internal.h"

namespace platform {
namespace internal {
namespace {

Lresult control_window_proc(Window window, unsigned message, Wparam wparam, Lparam lparam) {
  // Creation and resizing are answered with 0, and all other messages get the default handling.
  if (message == msg_create || message == msg_size) return 0;
  return default_window_proc(window, message, wparam, lparam);
}

}  // namespace

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  // Characters go through unsigned char before tolower, so bytes above 127 are not passed as
  // negative values. Texts of different lengths never match.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool less_ignoring_case(const std::string& a, std::string_view b) {
  // Case-insensitive ordering, in which a prefix sorts before the longer text.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

void reset_dialogs() {}

Lresult dialog_window_proc(Window dialog, unsigned message, Wparam wparam, Lparam lparam) {
  Window_Data* data = find(dialog);
  // A window without dialog state gets default handling, except that msg_create returns 0.
  if (!data || !data->dialog) return message == msg_create ? 0 : default_window_proc(dialog, message, wparam, lparam);
  // The user procedure sees every message except creation and destruction. A non-zero answer means
  // handled, and the built-in handling is skipped.
  if (message != msg_create && message != msg_destroy && data->dialog->procedure) {
    if (data->dialog->procedure(dialog, message, wparam, lparam)) return 1;
  }
  switch (message) {
    case msg_close:
      // Closing becomes a click on id_cancel, so the procedure's cancel handling decides whether
      // the dialog ends.
      send_message(dialog, msg_command, make_wparam(id_cancel, notify_clicked), to_lparam(dialog_item(dialog, id_cancel)));
      return 0;
    case msg_system_command:
      // The system command code is in the low 16 bits of wparam.
      if ((wparam & 0xFFFF) == system_close) send_message(dialog, msg_close);
      return 0;
    case msg_paint: {
      Device_Context dc = begin_paint(dialog);
      end_paint(dialog, dc);
      return 0;
    }
    default:
      // Unhandled messages return 0 without default processing.
      return 0;
  }
}

void register_control_class() {
  // Registered at most once, and only when the class is not yet known.
  if (!is_class_registered("#control")) register_class({"#control", control_window_proc, 0, Background::none, ""});
}

}  // namespace internal

using internal::find;
using internal::Window_Data;

namespace {

internal::Control_State* control_state(Window dialog, int id) {
  // Null when no child has that id or the child has no control state.
  Window_Data* data = find(dialog_item(dialog, id));
  return data ? data->control.get() : nullptr;
}

bool is_edit_kind(Control_Kind k) { return k == Control_Kind::edit || k == Control_Kind::multiline_edit; }

std::string kind_name(Control_Kind k) {
  switch (k) {
    case Control_Kind::static_text: return "static";
    case Control_Kind::static_icon: return "icon";
    case Control_Kind::group_box: return "group";
    case Control_Kind::push_button: return "button";
    case Control_Kind::radio_button: return "radio";
    case Control_Kind::check_box: return "check";
    case Control_Kind::edit: return "edit";
    case Control_Kind::multiline_edit: return "multiline edit";
    case Control_Kind::combo_box: return "combo";
    case Control_Kind::list_box: return "list";
    case Control_Kind::scroll_bar: return "scroll bar";
  }
  return "?";
}

}  // namespace

Rect dialog_units_to_pixels(int x, int y, int width, int height) {
  // Base units of an 8-point dialog font: 6 x 13 pixels per 4 x 8 dialog units.
  return {x * 6 / 4, y * 13 / 8, (x + width) * 6 / 4, (y + height) * 13 / 8};
}

Lresult dialog_box(const Dialog_Template* t, Window owner, Dialog_Proc procedure, Lparam parameter) {
  // Returns -1 for a missing template or procedure, and also when the dialog window cannot be
  // created.
  if (!t || !procedure) return -1;
  internal::register_system_classes();
  internal::register_control_class();
  // The dialog is owned by the top-level window of its owner.
  Window top = owner;
  while (window_style(top) & style_child) top = parent_of(top);

  const Rect r = dialog_units_to_pixels(t->x, t->y, t->width, t->height);
  const Point at = internal::on_screen(r);
  Create_Params p;
  p.class_name = "#dialog";
  p.title = t->title;
  p.style = style_popup | style_caption | style_system_menu | style_visible;
  p.x = at.x;
  p.y = at.y;
  p.width = r.width();
  p.height = r.height();
  p.owner = top;
  const Window dialog = create_window(p);
  if (!dialog) return -1;
  {
    Window_Data* data = find(dialog);
    // dialog_window_proc forwards nothing to the procedure until this state exists, so the
    // procedure misses messages sent during creation.
    data->dialog = std::make_unique<internal::Dialog_State>();
    data->dialog->dialog_template = t;
    data->dialog->procedure = procedure;
  }
  Window first_input;
  for (const auto& c : t->controls) {
    const Rect cr = dialog_units_to_pixels(c.x, c.y, c.width, c.height);
    Create_Params cp;
    cp.class_name = "#control";
    cp.title = c.text;
    cp.style = style_child | style_visible | ((c.flags & control_disabled) ? std::uint32_t{style_disabled} : 0u);
    if (c.kind == Control_Kind::scroll_bar)
      cp.style |= (c.flags & control_horizontal) ? std::uint32_t{style_hscroll} : std::uint32_t{style_vscroll};
    cp.x = cr.left;
    cp.y = cr.top;
    cp.width = cr.width();
    cp.height = cr.height();
    cp.parent = dialog;
    cp.id = c.id;
    const Window control = create_window(cp);
    if (Window_Data* cd = find(control)) {
      cd->control = std::make_unique<internal::Control_State>();
      cd->control->kind = c.kind;
      cd->control->flags = c.flags;
      // Children are kept top first; template order is kept for the controls.
      if (Window_Data* dd = find(dialog)) {
        auto& kids = dd->children;
        // Any earlier copy of the control is removed before appending, so the children end up in
        // template order.
        kids.erase(std::remove(kids.begin(), kids.end(), control), kids.end());
        kids.push_back(control);
      }
      // Focus candidates are enabled controls other than static text, icons and group boxes.
      const bool input = c.kind != Control_Kind::static_text && c.kind != Control_Kind::static_icon &&
                         c.kind != Control_Kind::group_box && !(c.flags & control_disabled);
      if (input && !first_input) first_input = control;
    }
  }
  trace_event("dialog " + t->label() + " \"" + t->title + "\"");
  front_end().window_event(dialog, Window_Event::shown);
  // wparam carries the first candidate's id. A non-zero reply asks for focus to go to it, if one
  // exists.
  if (send_message(dialog, msg_init_dialog, static_cast<Wparam>(first_input.id), parameter) && first_input)
    set_focus(first_input);
  Window_Data* data = find(dialog);
  // A dialog ended during msg_init_dialog never runs. The data is looked up again afterwards, and
  // a dialog without data returns 0.
  if (data && data->dialog && !data->dialog->ended) front_end().run_dialog(dialog, *t);
  data = find(dialog);
  const Lresult result = data && data->dialog ? data->dialog->result : 0;
  trace_event("dialog end " + t->label() + " -> " + std::to_string(result));
  destroy_window(dialog);
  return result;
}

// Only records the result. dialog_box destroys the window once run_dialog returns, and non-dialogs
// give false.
bool end_dialog(Window dialog, Lresult result) {
  Window_Data* data = find(dialog);
  if (!data || !data->dialog) return false;
  data->dialog->ended = true;
  data->dialog->result = result;
  return true;
}

bool dialog_ended(Window dialog) {
  Window_Data* data = find(dialog);
  // A window without dialog state counts as ended.
  return !data || !data->dialog || data->dialog->ended;
}

const Dialog_Template* dialog_template_of(Window dialog) {
  Window_Data* data = find(dialog);
  return data && data->dialog ? data->dialog->dialog_template : nullptr;
}

Window dialog_item(Window dialog, int id) {
  // Only direct children are searched. The first child with the id wins, and an empty Window means
  // none.
  for (Window w : children_of(dialog))
    if (control_id(w) == id) return w;
  return {};
}

std::string get_item_text(Window dialog, int id, std::size_t buffer_size) {
  std::string text = get_window_text(dialog_item(dialog, id));
  // buffer_size acts like a C buffer of that size, keeping at most buffer_size - 1 characters: 4
  // turns "hello" into "hel". Zero means no limit.
  if (buffer_size > 0 && text.size() > buffer_size - 1) text.resize(buffer_size - 1);
  return text;
}

bool set_item_text(Window dialog, int id, std::string_view text) {
  const Window control = dialog_item(dialog, id);
  if (!set_window_text(control, text)) return false;
  // Only edit controls report the change, and only after the text is set.
  if (internal::Control_State* c = control_state(dialog, id); c && is_edit_kind(c->kind))
    send_message(dialog, msg_command, make_wparam(static_cast<unsigned>(id), notify_edit_change), to_lparam(control));
  return true;
}

namespace {

// Decimal text with blanks around it; false for anything else or a value out of range.
bool parse_decimal(const std::string& text, bool allow_sign, long long lo, long long hi, long long* value) {
  // Spaces and tabs around the number are ignored, so " -12 " with allow_sign gives -12. A lone
  // "-" and an empty text fail. from_chars takes digits only, so a "+" fails.
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return false;
  bool negative = false;
  if (allow_sign && text[b] == '-') {
    negative = true;
    ++b;
  }
  if (b == e) return false;
  unsigned long long magnitude = 0;
  const auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, magnitude);
  if (ec != std::errc() || ptr != text.data() + e) return false;
  // The magnitude must fit long long before the sign is applied.
  if (magnitude > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return false;
  const long long v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  if (v < lo || v > hi) return false;
  *value = v;
  return true;
}

}  // namespace

std::uint32_t get_item_uint(Window dialog, int id, bool* ok) {
  long long v = 0;
  // Accepts 0..4294967295 with no sign. A failure returns 0, and ok may be null.
  const bool good = parse_decimal(get_item_text(dialog, id), false, 0, 0xFFFFFFFFLL, &v);
  if (ok) *ok = good;
  return good ? static_cast<std::uint32_t>(v) : 0;
}

std::int32_t get_item_int(Window dialog, int id, bool* ok) {
  long long v = 0;
  // Accepts the full int32 range with an optional minus sign.
  const bool good = parse_decimal(get_item_text(dialog, id), true, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max(), &v);
  if (ok) *ok = good;
  return good ? static_cast<std::int32_t>(v) : 0;
}

bool set_item_uint(Window dialog, int id, std::uint32_t value) { return set_item_text(dialog, id, std::to_string(value)); }
bool set_item_int(Window dialog, int id, std::int32_t value) { return set_item_text(dialog, id, std::to_string(value)); }

bool check_button(Window dialog, int id, int state) {
  internal::Control_State* c = control_state(dialog, id);
  if (!c) return false;
  // The state is stored as given, with no notification to the dialog.
  c->checked = state;
  return true;
}

int is_button_checked(Window dialog, int id) {
  internal::Control_State* c = control_state(dialog, id);
  return c ? c->checked : 0;
}

// Checks id and clears every other control whose id lies in first..last. Returns whether id was
// among them, and skips children without control state.
bool check_radio_button(Window dialog, int first, int last, int id) {
  bool found = false;
  for (Window w : children_of(dialog)) {
    const int n = control_id(w);
    if (n < first || n > last) continue;
    if (Window_Data* d = find(w); d && d->control) {
      d->control->checked = n == id ? 1 : 0;
      found = found || n == id;
    }
  }
  return found;
}

int combo_add_string(Window dialog, int id, std::string_view text) {
  internal::Control_State* c = control_state(dialog, id);
  if (!c) return list_error;
  auto& items = c->items;
  // Sorted insertion after equal entries.
  auto pos = std::upper_bound(items.begin(), items.end(), text, [](std::string_view t, const std::string& item) {
    return internal::less_ignoring_case(std::string(t), item);
  });
  const int index = static_cast<int>(pos - items.begin());
  items.insert(pos, std::string(text));
  // A selection of -1 is below any index, so it stays unselected.
  if (c->selection >= index) ++c->selection;
  return index;
}

int combo_select_string(Window dialog, int id, int start, std::string_view text) {
  internal::Control_State* c = control_state(dialog, id);
  if (!c || c->items.empty()) return list_error;
  const int n = static_cast<int>(c->items.size());
  for (int k = 1; k <= n; ++k) {
    // The search starts just after start and wraps: with 5 items and start 3 it checks 4, 0, 1, 2,
    // 3. A negative start begins at 0. The match is a case-insensitive prefix.
    const int i = ((start < 0 ? -1 : start) + k) % n;
    const std::string& item = c->items[i];
    if (item.size() >= text.size() && internal::same_text_ignoring_case(std::string_view(item).substr(0, text.size()), text)) {
      c->selection = i;
      set_window_text(dialog_item(dialog, id), item);
      return i;
    }
  }
  return list_error;
}

int combo_set_selection(Window dialog, int id, int index) {
  internal::Control_State* c = control_state(dialog, id);
  if (!c) return list_error;
  // An index out of range clears both the selection and the shown text.
  if (index < 0 || index >= static_cast<int>(c->items.size())) {
    c->selection = -1;
    set_window_text(dialog_item(dialog, id), "");
    return list_error;
  }
  c->selection = index;
  set_window_text(dialog_item(dialog, id), c->items[index]);
  return index;
}

int combo_selection(Window dialog, int id) {
  internal::Control_State* c = control_state(dialog, id);
  return c ? c->selection : list_error;
}

int combo_count(Window dialog, int id) {
  internal::Control_State* c = control_state(dialog, id);
  return c ? static_cast<int>(c->items.size()) : list_error;
}

std::string combo_item_text(Window dialog, int id, int index) { return list_text(dialog, id, index); }

std::string combo_text(Window dialog, int id) { return get_item_text(dialog, id); }

int list_add_string(Window dialog, int id, std::string_view text) {
  internal::Control_State* c = control_state(dialog, id);
  if (!c) return list_error;
  // Entries are appended in call order, not sorted as in the combo box.
  c->items.emplace_back(text);
  return static_cast<int>(c->items.size()) - 1;
}

int list_selection(Window dialog, int id) {
  internal::Control_State* c = control_state(dialog, id);
  return c ? c->selection : list_error;
}

int list_set_selection(Window dialog, int id, int index) {
  internal::Control_State* c = control_state(dialog, id);
  if (!c) return list_error;
  if (index < 0 || index >= static_cast<int>(c->items.size())) {
    c->selection = -1;
    // -1 clears the selection and returns 0, while other out-of-range indices also clear it but
    // return list_error.
    return index == -1 ? 0 : list_error;
  }
  c->selection = index;
  return index;
}

int list_count(Window dialog, int id) {
  internal::Control_State* c = control_state(dialog, id);
  return c ? static_cast<int>(c->items.size()) : list_error;
}

std::string list_text(Window dialog, int id, int index) {
  internal::Control_State* c = control_state(dialog, id);
  if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[index];
}

void set_item_scroll_range(Window dialog, int id, int min, int max) {
  if (internal::Control_State* c = control_state(dialog, id)) {
    c->bar.min = min;
    c->bar.max = max;
    // The position is clamped into the new range, whichever of min and max is larger.
    c->bar.pos = std::clamp(c->bar.pos, std::min(min, max), std::max(min, max));
  }
}

void get_item_scroll_range(Window dialog, int id, int* min, int* max) {
  internal::Control_State* c = control_state(dialog, id);
  if (min) *min = c ? c->bar.min : 0;
  if (max) *max = c ? c->bar.max : 0;
}

int set_item_scroll_pos(Window dialog, int id, int position) {
  internal::Control_State* c = control_state(dialog, id);
  if (!c) return 0;
  const int old = c->bar.pos;
  // Returns the position before the change.
  c->bar.pos = std::clamp(position, std::min(c->bar.min, c->bar.max), std::max(c->bar.min, c->bar.max));
  return old;
}

int get_item_scroll_pos(Window dialog, int id) {
  internal::Control_State* c = control_state(dialog, id);
  return c ? c->bar.pos : 0;
}


namespace {

void command(Window dialog, int id, unsigned notification) {
  // wparam packs the control id and the notification code, and lparam carries the control's
  // window.
  send_message(dialog, msg_command, make_wparam(static_cast<unsigned>(id), notification),
               to_lparam(dialog_item(dialog, id)));
}

// An automatic radio button checks itself and clears the others of its group.
void check_in_group(Window dialog, const Dialog_Template& t, int id) {
  // The control's group runs from the nearest entry at or before it flagged control_group (or from
  // the first entry) up to the next flagged entry. Only radio buttons in that span are changed.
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

}  // namespace

std::string perform_dialog_action(Window dialog, const Dialog_Action& a) {
  const Dialog_Template* tp = dialog_template_of(dialog);
  if (!tp) return "not a dialog";
  const Dialog_Template& t = *tp;
  using K = Dialog_Action::Kind;
  const Control_Template* ct = nullptr;
  // Actions on the whole dialog need no control.
  if (a.kind != K::enter && a.kind != K::escape && a.kind != K::close && a.kind != K::move) {
    ct = t.control(a.control);
    if (!ct || !dialog_item(dialog, a.control)) {
      return "no such control";
    }
    // The expect_ checks also work on disabled controls, while all other actions on them are
    // refused.
    const bool checks = a.kind == K::expect_text || a.kind == K::expect_checked || a.kind == K::expect_enabled;
    if (!checks && !is_window_enabled(dialog_item(dialog, a.control))) {
      return "the control is disabled";
    }
  }
  switch (a.kind) {
    case K::set_text:
      // The combo text is set directly with an edit-change notification. Edits go through
      // set_item_text, which sends its own.
      if (ct->kind == Control_Kind::combo_box) {
        set_window_text(dialog_item(dialog, a.control), a.text);
        command(dialog, a.control, notify_combo_edit_change);
      } else if (ct->kind == Control_Kind::edit || ct->kind == Control_Kind::multiline_edit) {
        set_item_text(dialog, a.control, a.text);
      } else {
        return "not an edit or combo box";
      }
      return {};
    case K::check:
      if (ct->kind != Control_Kind::check_box && ct->kind != Control_Kind::radio_button) {
        return "not a check box or radio button";
      }
      // A button already in the wanted state is left alone and sends nothing. Otherwise the action
      // continues as a click.
      if ((is_button_checked(dialog, a.control) != 0) == (a.value != 0)) return {};
      [[fallthrough]];
    case K::click:
      if (ct->kind == Control_Kind::check_box) {
        // An automatic check box toggles itself. Other buttons only send the click, leaving the
        // state to the procedure.
        if (ct->flags & control_auto) check_button(dialog, a.control, is_button_checked(dialog, a.control) ? 0 : 1);
      } else if (ct->kind == Control_Kind::radio_button) {
        if (ct->flags & control_auto) check_in_group(dialog, t, a.control);
      } else if (ct->kind != Control_Kind::push_button) {
        return "not a button";
      }
      command(dialog, a.control, notify_clicked);
      return {};
    case K::choose: {
      if (ct->kind != Control_Kind::combo_box) {
        return "not a combo box";
      }
      // The first entry whose text matches exactly, case included, is selected.
      const int n = combo_count(dialog, a.control);
      for (int i = 0; i < n; ++i)
        if (combo_item_text(dialog, a.control, i) == a.text) {
          combo_set_selection(dialog, a.control, i);
          command(dialog, a.control, notify_combo_selection_change);
          return {};
        }
      return "no such entry";
    }
    case K::pick: {
      if (ct->kind != Control_Kind::list_box) {
        return "not a list box";
      }
      // A non-negative value picks by index. A negative value searches for the text instead.
      int index = a.value;
      if (index < 0) {
        const int n = list_count(dialog, a.control);
        for (int i = 0; i < n && index < 0; ++i)
          if (list_text(dialog, a.control, i) == a.text) index = i;
      }
      if (list_set_selection(dialog, a.control, index) < 0) {
        return "no such entry";
      }
      command(dialog, a.control, notify_list_selection_change);
      return {};
    }
    case K::scroll: {
      if (ct->kind != Control_Kind::scroll_bar) {
        return "not a scroll bar";
      }
      const unsigned message = (ct->flags & control_horizontal) ? msg_hscroll : msg_vscroll;
      // The low half of wparam is the scroll code from value, and the high half is the position.
      send_message(dialog, message, make_wparam(static_cast<unsigned>(a.value), static_cast<unsigned>(a.position)),
                   to_lparam(dialog_item(dialog, a.control)));
      return {};
    }
    case K::enter: {
      // The last push button flagged as default wins. With none, id_ok is clicked.
      int id = id_ok;
      for (const auto& c : t.controls)
        if (c.kind == Control_Kind::push_button && (c.flags & control_default)) id = c.id;
      command(dialog, id, notify_clicked);
      return {};
    }
    case K::escape:
      command(dialog, id_cancel, notify_clicked);
      return {};
    case K::close:
      // Goes through the system close command, which dialog_window_proc turns into msg_close and
      // then an id_cancel click.
      send_message(dialog, msg_system_command, system_close);
      return {};
    case K::move: {
      // The window manager has moved it: later updates show it there.
      Window_Data* data = find(dialog);
      // The size is kept, and only the position changes.
      data->normal_rect = {a.value, a.position, a.value + data->width, a.position + data->height};
      internal::apply_rect(dialog, a.value, a.position, data->width, data->height, size_restored);
      return {};
    }
    case K::expect_text:
      if (get_item_text(dialog, a.control) != a.text)
        return "the control shows \"" + get_item_text(dialog, a.control) + "\"";
      return {};
    case K::expect_checked:
      if ((is_button_checked(dialog, a.control) != 0) != (a.value != 0))
        return std::string("the button is ") + (is_button_checked(dialog, a.control) ? "checked" : "not checked");
      return {};
    case K::expect_enabled:
      if (is_window_enabled(dialog_item(dialog, a.control)) != (a.value != 0))
        return std::string("the control is ") +
               (is_window_enabled(dialog_item(dialog, a.control)) ? "enabled" : "disabled");
      return {};
  }
  return "unknown action";
}

std::string Dialog_Action::describe() const {
  // Gives the text form of an action for traces and failure messages.
  const std::string c = std::to_string(control);
  switch (kind) {
    case Kind::set_text: return "set_text " + c + " \"" + text + "\"";
    case Kind::click: return "click " + c;
    case Kind::check: return "check " + c + (value ? " on" : " off");
    case Kind::choose: return "choose " + c + " \"" + text + "\"";
    // A pick by index shows "#n", and a pick by text shows the quoted text.
    case Kind::pick: return value >= 0 ? "pick " + c + " #" + std::to_string(value) : "pick " + c + " \"" + text + "\"";
    case Kind::scroll: return "scroll " + c + " code " + std::to_string(value) + " position " + std::to_string(position);
    case Kind::enter: return "enter";
    case Kind::escape: return "escape";
    case Kind::close: return "close";
    case Kind::move: return "move to " + std::to_string(value) + "," + std::to_string(position);
    case Kind::expect_text: return "expect_text " + c + " \"" + text + "\"";
    case Kind::expect_checked: return "expect_checked " + c + (value ? " on" : " off");
    case Kind::expect_enabled: return "expect_enabled " + c + (value ? " on" : " off");
  }
  return "?";
}


namespace internal {

// A short description of the dialog's controls for failure messages.
std::string describe_dialog(Window dialog) {
  const Dialog_Template* t = dialog_template_of(dialog);
  std::string out = (t ? t->label() : std::string("dialog")) + " \"" + get_window_text(dialog) + "\"";
  for (Window w : children_of(dialog)) {
    Window_Data* d = find(w);
    // Children without control state or with a negative id are left out.
    if (!d || !d->control || d->id_number < 0) continue;
    out += "\n  " + std::to_string(d->id_number) + " " + kind_name(d->control->kind) + " \"" + d->text + "\"";
    if (d->control->kind == Control_Kind::check_box || d->control->kind == Control_Kind::radio_button)
      out += d->control->checked ? " [x]" : " [ ]";
    if (d->style & style_disabled) out += " (disabled)";
  }
  return out;
}

}  // namespace internal

}  // namespace platform
