// Dialog 132: the multiscale decomposition, its filters and the pre-decomposition; and
// the mapping of its remembered choices onto the decomposition settings.
#include <cstdint>
#include <span>
#include <string>

#include "pipeline/processing_options.h"
#include "platform/system.h"
#include "shell/dialog_fields.h"
#include "shell/option_dialogs.h"
#include "shell/shell_state.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/hex_filter_set.h"

using namespace option_dialogs;
using platform::Lparam;
using platform::Lresult;
using platform::Wparam;

namespace {

// The radio ids run in steps of one: kind_none to kind_2d, orthogonal_radio to lifting_radio, and
// hexagonal_radio to curvelets_radio. The Radio_Group members below are built from a first id and
// a count. The tests f <= experimental_radio and kernel_2d_radio - hexagonal_radio depend on this
// order.
enum : int {
  levels_box = 1072,
  pre_check = 1152,
  pre_list = 1151,
  pre_levels_box = 1159,
  pre_angles_box = 1160,
  pre_threshold_box = 1158,
  ac_check = 1162,
  kind_none = 1099,
  kind_1d = 1100,
  kind_2d = 1101,
  orthogonal_radio = 1104,
  biorthogonal_radio = 1105,
  experimental_radio = 1106,
  integer_radio = 1107,
  lifting_radio = 1108,
  orthogonal_list = 1103,
  biorthogonal_list = 1035,
  experimental_list = 1036,
  integer_list = 1102,
  uwt_check = 1097,
  hexagonal_radio = 1109,
  curvelets_radio = 1112,
  hex_list = 1094,
  curvelet_angles_box = 1137,
  all_scales_check = 1140,
};

// Listed after the experimental names in the pre-decomposition list. It is also stored as the
// pre-decomposition name whenever curvelets are chosen there.
constexpr const char* curvelets_name = "Curvelets";

// Each family's table from the catalogue. The positions that find_name returns and name_of takes
// start at 1, and 0 means not found; accept indexes Hex_Set_List.paths with k - 1 on that basis.
std::span<const char* const> orthogonal_names() { return Filter_Bank_Catalogue.orthogonal_names; }
std::span<const char* const> biorthogonal_names() { return Filter_Bank_Catalogue.biorthogonal_names; }
std::span<const char* const> experimental_names() { return Filter_Bank_Catalogue.experimental_names; }
std::span<const char* const> lifting_names() { return Filter_Bank_Catalogue.lifting_names; }

// The dialog is modal, so one set of choices serves it between its messages.
struct Multiscale_Dialog {
  // Three kind radios (none, 1-D, 2-D), five filter families from orthogonal to lifting, and four
  // 2-D kernels from hexagonal (1109) to curvelets (1112).
  Radio_Group kind{numbered(kind_none, 3)};
  Radio_Group family{numbered(orthogonal_radio, 5)};
  Radio_Group kernel_2d{numbered(hexagonal_radio, 4)};
  // Holds the multiscale_on that the dialog found, so that multiscale_dlg_proc can put it back on
  // Cancel.
  std::int32_t multiscale_on_at_opening = 0;
} state;

// Reads only the live controls and groups, so it runs after open has set them and again after
// every radio or pre-check click.
void apply_enabling(Window d) {
  const bool pre = checked(d, pre_check);
  enable_controls(d, {pre_list, pre_levels_box, pre_angles_box, pre_threshold_box, ac_check}, pre);
  const std::vector<int>& families = state.family.buttons();
  const std::vector<int>& kernels_2d = state.kernel_2d.buttons();
  const int lists[] = {orthogonal_list, biorthogonal_list, experimental_list, integer_list};
  const bool one_d = state.kind.current() == kind_1d, two_d = state.kind.current() == kind_2d;
  // The levels box serves both the pre-decomposition and the main decomposition. It is disabled
  // only when the kind is none and the pre-decomposition is off.
  platform::enable_window(platform::dialog_item(d, levels_box), pre || one_d || two_d);
  enable_controls(d, families, one_d);
  enable_controls(d, kernels_2d, two_d);
  const int f = state.family.current();
  // Only the chosen family's list is enabled in 1-D mode. The lifting radio has no list of its
  // own: integer_list shows the lifting names but follows the integer radio.
  for (int list : lists) {
    const bool on =
        one_d &&
        ((f == orthogonal_radio && list == orthogonal_list) || (f == biorthogonal_radio && list == biorthogonal_list) ||
         (f == experimental_radio && list == experimental_list) || (f == integer_radio && list == integer_list));
    platform::enable_window(platform::dialog_item(d, list), on);
  }
  // The undecimated transform is offered only for the orthogonal, biorthogonal and experimental
  // families.
  platform::enable_window(platform::dialog_item(d, uwt_check), one_d && f <= experimental_radio);
  platform::enable_window(platform::dialog_item(d, hex_list), two_d && state.kernel_2d.current() == hexagonal_radio);
  enable_controls(d, {curvelet_angles_box, all_scales_check}, two_d && state.kernel_2d.current() == curvelets_radio);
}

void open(Window d) {
  auto& o = Processing_Options;
  const int experimental_count = Filter_Bank_Catalogue.experimental_count;
  platform::check_button(d, pre_check, o.predecomposition != 0);
  fill_list(d, pre_list, experimental_names());
  platform::combo_add_string(d, pre_list, curvelets_name);
  // A choice from 1 to experimental_count selects that experimental name. Anything else selects
  // Curvelets: with six experimental filters, accept's stored choice of 8 shows Curvelets.
  const int pre = o.filter_choice_predecomposition;
  select_exact(d, pre_list,
               pre >= 1 && pre <= experimental_count ? name_of(experimental_names(), pre) : curvelets_name);
  platform::set_item_int(d, pre_levels_box, o.predecomposition_levels);
  platform::set_item_int(d, pre_angles_box, o.predecomposition_angles);
  show_real(d, pre_threshold_box, o.predecomposition_threshold);
  platform::set_item_uint(d, levels_box, o.levels);
  platform::set_item_uint(d, curvelet_angles_box, o.curvelet_angles);

  // The integer radio's list is filled from the lifting table, and filter_choice_integer indexes
  // it.
  fill_list(d, integer_list, lifting_names());
  fill_list(d, orthogonal_list, orthogonal_names());
  fill_list(d, biorthogonal_list, biorthogonal_names());
  fill_list(d, experimental_list, experimental_names());
  select_exact(d, integer_list, name_of(lifting_names(), o.filter_choice_integer));
  select_exact(d, orthogonal_list, name_of(orthogonal_names(), o.filter_choice_orthogonal));
  select_exact(d, biorthogonal_list, name_of(biorthogonal_names(), o.filter_choice_biorthogonal));
  select_exact(d, experimental_list, name_of(experimental_names(), o.filter_choice_experimental));

  // Each group opens on its remembered radio. The focus then goes to the remembered 2-D kernel,
  // which multiscale_dlg_proc keeps by returning 0.
  state.kind.open(d, o.kernel_radio);
  state.family.open(d, o.family_radio);
  state.kernel_2d.open(d, o.kernel_2d_radio);
  platform::set_focus(platform::dialog_item(d, state.kernel_2d.current()));

  // Opening switches the decomposition on or off at once; Cancel puts it back.
  state.multiscale_on_at_opening = o.multiscale_on;
  // Only the kind radio counts here; a pre-decomposition with kind none still leaves multiscale_on
  // at 0 while the dialog is open.
  o.multiscale_on = o.kernel_radio == kind_none ? 0 : 1;

  platform::check_button(d, uwt_check, o.uwt != 0);
  platform::check_button(d, all_scales_check, o.all_scales_curvelets != 0);
  platform::check_button(d, ac_check, o.predecomposition_ac != 0);
  // Runs after the pre check and the three groups are set, because it reads them. A failed hex
  // list read is ignored and leaves that list empty.
  apply_enabling(d);
  fill_hex_list(d, hex_list);
}

// Looks the list's text up in the family's table; false when it is not there.
bool read_filter(Window d, int list, std::span<const char* const> names, std::uint8_t& choice) {
  const std::string text = list_text(d, list);
  const int k = find_name(names, text);
  // On failure nothing is written. On success kernel_name, the family's remembered choice and
  // filter_type all take the same 1-based position.
  if (k == 0) return false;
  auto& o = Processing_Options;
  o.kernel_name = text;
  choice = static_cast<std::uint8_t>(k);
  o.filter_type = static_cast<std::uint8_t>(k);
  return true;
}

bool read_levels(Window d) {
  auto& o = Processing_Options;
  // read_byte stores into o.levels before the range test, so a rejected value such as 0 or 11 is
  // already in the settings while the dialog stays open.
  return read_byte(d, levels_box, o.levels) && o.levels >= 1 && o.levels <= 10;
}

// The pre-decomposition is read first and the kind second. Any failed read returns false at once,
// keeping the values stored before it. kernel_radio is written only when everything passes.
bool accept(Window d) {
  auto& o = Processing_Options;
  if (checked(d, pre_check)) {
    o.predecomposition = 1;
    const std::string text = list_text(d, pre_list);
    if (const int k = find_name(experimental_names(), text)) {
      o.predecomposition_name = text;
      o.filter_choice_predecomposition = static_cast<std::uint8_t>(k);
    } else {
      if (text == curvelets_name) o.predecomposition_name = text;
      o.filter_choice_predecomposition = static_cast<std::uint8_t>(Filter_Bank_Catalogue.experimental_count + 2);
    }
    o.predecomposition_kernel = o.filter_choice_predecomposition;
    const bool levels_read = read_byte(d, levels_box, o.levels);
    const bool pre_levels_read = read_byte(d, pre_levels_box, o.predecomposition_levels);
    const bool pre_angles_read = read_byte(d, pre_angles_box, o.predecomposition_angles);
    if (!levels_read || !pre_levels_read || !pre_angles_read || o.levels < 1 || o.levels > 10) return false;
    o.multiscale_on = 1;
    if (!read_real(d, pre_threshold_box, o.predecomposition_threshold)) return false;
  } else {
    o.predecomposition = 0;
  }

  if (state.kind.current() == kind_none) {
    o.kernel_kind = 0, o.decomposition = choice_off, o.kernel_2d = choice_off, o.multiscale_on = 0;
    o.hexagonal = 0, o.reversible = 0, o.uwt = 0, o.all_scales_curvelets = 0;
  } else {
    if (!read_levels(d)) return false;
    o.multiscale_on = 1;
    // The curvelet angles are read for 1-D as well as for 2-D.
    if (!read_byte(d, curvelet_angles_box, o.curvelet_angles)) return false;
    if (state.kind.current() == kind_1d) {
      o.kernel_kind = 1, o.kernel_2d = choice_off, o.hexagonal = 0, o.all_scales_curvelets = 0;
      const int f = state.family.current();
      bool found = true;
      if (f == orthogonal_radio)
        found = read_filter(d, orthogonal_list, orthogonal_names(), o.filter_choice_orthogonal);
      if (f == biorthogonal_radio)
        found = read_filter(d, biorthogonal_list, biorthogonal_names(), o.filter_choice_biorthogonal);
      if (f == experimental_radio)
        found = read_filter(d, experimental_list, experimental_names(), o.filter_choice_experimental);
      // The lifting radio reads no list, so kernel_name and filter_type keep their earlier values.
      if (f == integer_radio) found = read_filter(d, integer_list, lifting_names(), o.filter_choice_integer);
      if (!found) return false;
      // Lifting keeps the earlier reversible value; only integer sets it to 1.
      if (f != lifting_radio) o.reversible = f == integer_radio ? 1 : 0;
      o.decomposition = static_cast<std::uint8_t>(state.family.index());
      o.uwt = f <= experimental_radio ? checked(d, uwt_check) : 0;
      // family_radio is remembered only in 1-D and kernel_2d_radio only in 2-D, so the other
      // mode's radio survives for the next opening.
      o.family_radio = f;
    } else {
      o.kernel_kind = 2, o.decomposition = choice_off, o.reversible = 0, o.uwt = 0, o.all_scales_curvelets = 0;
      if (state.kernel_2d.current() == hexagonal_radio) {
        const int k = find_name(Hex_Set_List.titles, list_text(d, hex_list));
        // Titles and paths are parallel lists. The kernel name becomes the filter-set path, not
        // the shown title, and k must lie in 1 to paths.size().
        if (k == 0 || k > static_cast<int>(Hex_Set_List.paths.size())) return false;
        o.kernel_name = Hex_Set_List.paths[static_cast<std::size_t>(k - 1)];
        o.filter_type = static_cast<std::uint8_t>(k);
        o.hexagonal = 1;
      } else {
        o.hexagonal = 0;
      }
      o.kernel_2d = static_cast<std::uint8_t>(state.kernel_2d.index());
      // Lower-case here, unlike the pre-decomposition's Curvelets name.
      if (state.kernel_2d.current() == curvelets_radio) o.kernel_name = "curvelets";
      o.kernel_2d_radio = state.kernel_2d.current();
      o.all_scales_curvelets = checked(d, all_scales_check);
      // The pre-decomposition's AC flag is stored only on this 2-D path.
      o.predecomposition_ac = checked(d, ac_check);
    }
  }
  o.kernel_radio = state.kind.current();
  return true;
}

}  // namespace

std::string options_program_folder() {
  return Shell_Windows.program_folder.empty() ? platform::program_folder() : Shell_Windows.program_folder;
}

bool fill_hex_list(Window dialog, int control) {
  if (!hex_set_list_rebuild(options_program_folder())) return false;
  fill_list(dialog, control, Hex_Set_List.titles);
  if (!Hex_Set_List.titles.empty()) select_exact(dialog, control, Hex_Set_List.titles.back());
  return true;
}

Lresult multiscale_dlg_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == platform::msg_init_dialog) {
    open(dialog);
    return 0;  // the focus stays on the remembered 2-D kernel
  }
  if (message != platform::msg_command) return 0;
  const int id = static_cast<int>(platform::low_word(wparam));
  // The restore comes before ok_or_cancel handles the Cancel id.
  if (id == platform::id_cancel) Processing_Options.multiscale_on = state.multiscale_on_at_opening;
  if (ok_or_cancel(dialog, id, accept)) return 1;
  // A click in any radio group, or on the pre-decomposition check, changes which controls apply.
  if (state.kind.click(dialog, id) || state.family.click(dialog, id) || state.kernel_2d.click(dialog, id) ||
      id == pre_check) {
    apply_enabling(dialog);
    return 1;
  }
  return 0;
}

void apply_multiscale_choice() {
  auto& o = Processing_Options;
  const auto& c = Filter_Bank_Catalogue;
  // Kind none turns multiscale_on on only for a pre-decomposition.
  if (o.kernel_radio == kind_none) {
    o.kernel_kind = 0, o.decomposition = choice_off, o.kernel_2d = choice_off;
    o.multiscale_on = o.predecomposition != 0 ? 1 : 0;
    o.hexagonal = 0, o.reversible = 0, o.uwt = 0;
    return;
  }
  o.multiscale_on = 1;
  if (o.predecomposition != 0) {
    // A choice outside the experimental table (curvelets, or a stray number) names the curvelets.
    const std::string name = o.predecomposition_kernel < c.experimental_count + 2
                                 ? name_of(experimental_names(), o.filter_choice_predecomposition)
                                 : std::string();
    o.predecomposition_name = name.empty() ? curvelets_name : name;
  }
  if (o.kernel_radio == kind_1d) {
    o.kernel_kind = 1, o.kernel_2d = choice_off, o.hexagonal = 0;
    // The remembered choice names the filter; a choice outside its table leaves the name.
    auto take = [&o](std::span<const char* const> names, std::uint8_t choice) {
      const std::string name = name_of(names, choice);
      if (!name.empty()) o.kernel_name = name;
      o.filter_type = choice;
    };
    // Integer and lifting force uwt to 0; the other families keep it. Lifting keeps the earlier
    // name, filter_type and reversible. An unknown family_radio changes nothing beyond
    // kernel_kind, kernel_2d and hexagonal.
    switch (o.family_radio) {
      case orthogonal_radio:
        take(orthogonal_names(), o.filter_choice_orthogonal), o.reversible = 0, o.decomposition = 0;
        break;
      case biorthogonal_radio:
        take(biorthogonal_names(), o.filter_choice_biorthogonal), o.reversible = 0, o.decomposition = 1;
        break;
      case experimental_radio:
        take(experimental_names(), o.filter_choice_experimental), o.reversible = 0, o.decomposition = 2;
        break;
      case integer_radio:
        take(lifting_names(), o.filter_choice_integer), o.reversible = 1, o.decomposition = 3, o.uwt = 0;
        break;
      case lifting_radio:
        o.decomposition = 4, o.uwt = 0;
        break;
    }
    return;
  }
  if (o.kernel_radio == kind_2d) {
    o.kernel_kind = 2, o.decomposition = choice_off, o.reversible = 0, o.uwt = 0;
    o.hexagonal = o.kernel_2d_radio == hexagonal_radio ? 1 : 0;
    // Gives 0 for hexagonal and 3 for curvelets (1112 - 1109). A radio outside that range leaves
    // kernel_2d as it was.
    if (o.kernel_2d_radio >= hexagonal_radio && o.kernel_2d_radio <= curvelets_radio)
      o.kernel_2d = static_cast<std::uint8_t>(o.kernel_2d_radio - hexagonal_radio);
  }
}
