/*
 * Dialog procedures for three observer rating dialogs that write only into the single
 * Observer_Rating record. Each one copies its fields into the record on OK and ends with 1. Cancel
 * ends with 0 and copies nothing, though dialog 125 has already set its comment when it opened and
 * dialog 137 stores radio choices as they are clicked. reset_observer_rating clears the record
 * together with dialog 137's remembered choices.
 */
#include "shell/rating_dialogs.h"

#include <array>

#include "platform/dialog.h"

using namespace platform;

Observer_Rating_Record Observer_Rating;

namespace {

// Dialog 125: the grade radios, +3 first.
constexpr int transform_first = 1116, transform_last = 1122;
// Grade 0: 3 - (1119 - 1116).
constexpr int transform_neutral = 1119;

// Dialog 138: the boxes of bits 1, 2, 4, 8, 16 and 32.
constexpr std::array<int, 6> site_boxes = {1046, 1048, 1072, 1164, 1079, 1047};
// Entry i is the code of bit 1 << i.
constexpr std::array<const char*, 6> site_codes = {" LG ", " LC ", " LD ", " PG ", " PC ", " PD "};

// Dialog 137: the radios of each group, grade 2 first.
constexpr std::array<int, 5> segmentation_radios = {1116, 1117, 1118, 1119, 1120};
constexpr std::array<int, 5> perception_radios = {1121, 1122, 1154, 1155, 1156};

// The choices of dialog 137 survive between openings (a cancelled one included).
int segmentation_choice = 0;
int perception_choice = 0;

constexpr int edit_true_positives = 1003, edit_false_positives = 1004, edit_comment = 1012;
constexpr int edit_site_comment = 1157;

// Position of id in ids, or -1 when absent.
int index_in(const std::array<int, 5>& ids, int id) {
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return static_cast<int>(i);
  return -1;
}

// A chosen id of 0 unchecks the whole group.
void check_one_of(Window dialog, const std::array<int, 5>& ids, int chosen) {
  for (int id : ids) check_button(dialog, id, id == chosen ? 1 : 0);
}

// Moves the dialog to 600, 600 and keeps its size and z-order.
void move_to_rating_place(Window dialog) {
  set_window_position(dialog, 600, 600, 0, 0, position_no_size | position_no_z_order);
}

}  // namespace

void reset_observer_rating() {
  Observer_Rating = Observer_Rating_Record{};
  segmentation_choice = 0;
  perception_choice = 0;
}

// Bits above 32 are ignored; for example, 5 gives " LG  LD ".
std::string stroke_site_codes(std::int32_t sites) {
  std::string codes;
  for (std::size_t i = 0; i < site_codes.size(); ++i)
    if (sites & (1 << i)) codes += site_codes[i];
  return codes;
}

Lresult transform_rating_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == msg_init_dialog) {
    check_radio_button(dialog, transform_first, transform_last, transform_neutral);
    set_item_int(dialog, edit_true_positives, 0);
    set_item_int(dialog, edit_false_positives, 0);
    move_to_rating_place(dialog);
    // Set in the record at opening, so even a cancelled dialog leaves "Brak".
    Observer_Rating.comment = "Brak";
    set_item_text(dialog, edit_comment, Observer_Rating.comment);
    return 1;
  }
  if (message != msg_command) return 0;
  const int id = static_cast<int>(low_word(wparam));
  if (id >= transform_first && id <= transform_last) {
    check_radio_button(dialog, transform_first, transform_last, id);
    return 1;
  }
  if (id == id_ok) {
    Observer_Rating.true_positives = get_item_int(dialog, edit_true_positives);
    Observer_Rating.false_positives = get_item_int(dialog, edit_false_positives);
    Observer_Rating.comment = get_item_text(dialog, edit_comment, 1024);
    // The checked radio gives 3 minus its offset: 1116 is +3 and 1122 is -3. With none checked,
    // the grade keeps its value.
    for (int radio = transform_first; radio <= transform_last; ++radio)
      if (is_button_checked(dialog, radio)) Observer_Rating.transform_grade = 3 - (radio - transform_first);
    end_dialog(dialog, 1);
    return 1;
  }
  if (id == id_cancel) {
    end_dialog(dialog, 0);
    return 1;
  }
  return 0;
}

Lresult stroke_indication_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == msg_init_dialog) {
    for (std::size_t i = 0; i < site_boxes.size(); ++i)
      check_button(dialog, site_boxes[i], (Observer_Rating.stroke_sites >> i) & 1);
    set_item_text(dialog, edit_site_comment, "");
    return 1;
  }
  if (message != msg_command) return 0;
  const int id = static_cast<int>(low_word(wparam));
  if (id == id_ok) {
    // Each box sets or clears only its own bit; higher bits survive.
    for (std::size_t i = 0; i < site_boxes.size(); ++i) {
      if (is_button_checked(dialog, site_boxes[i]))
        Observer_Rating.stroke_sites |= 1 << i;
      else
        Observer_Rating.stroke_sites &= ~(1 << i);
    }
    // Always gives the optional a value, even when the box is empty.
    Observer_Rating.stroke_comment = get_item_text(dialog, edit_site_comment, 2048);
    end_dialog(dialog, 1);
    return 1;
  }
  if (id == id_cancel) {
    end_dialog(dialog, 0);
    return 1;
  }
  return 0;
}

Lresult processing_quality_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == msg_init_dialog) {
    check_one_of(dialog, segmentation_radios, segmentation_choice);
    check_one_of(dialog, perception_radios, perception_choice);
    move_to_rating_place(dialog);
    set_item_text(dialog, edit_comment, "");
    return 1;
  }
  if (message != msg_command) return 0;
  const int id = static_cast<int>(low_word(wparam));
  // A click is remembered at once, so a cancelled dialog keeps it for the next opening.
  if (index_in(segmentation_radios, id) >= 0) {
    segmentation_choice = id;
    check_one_of(dialog, segmentation_radios, id);
    return 1;
  }
  if (index_in(perception_radios, id) >= 0) {
    perception_choice = id;
    check_one_of(dialog, perception_radios, id);
    return 1;
  }
  if (id == id_ok) {
    Observer_Rating.quality_comment = get_item_text(dialog, edit_comment, 2048);
    // 2 minus the position: 1116 or 1121 gives 2, 1118 or 1154 gives 0, and 1120 or 1156 gives -2.
    if (segmentation_choice)
      Observer_Rating.segmentation_grade = 2 - index_in(segmentation_radios, segmentation_choice);
    if (perception_choice) Observer_Rating.perception_grade = 2 - index_in(perception_radios, perception_choice);
    end_dialog(dialog, 1);
    return 1;
  }
  if (id == id_cancel) {
    end_dialog(dialog, 0);
    return 1;
  }
  return 0;
}
