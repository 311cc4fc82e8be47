/*
 * Drives the JPEG2000 experiment. The settings dialog shows Codec_Settings and Processing_Options
 * in its controls and reads them back into Jpeg2000_Dialog_Entries on OK. jpeg2000_dialog_ok
 * checks the entries and turns them into a Jpeg2000_Dialog_Choice, which
 * store_jpeg2000_dialog_choice writes back to both settings records. From those stored settings,
 * the argument builders make the command lines of the outside encoder and decoder, and
 * jpeg2000_report_head writes the text that leads the report. run_jpeg2000_external packs all of
 * them into an Outside_Run.
 */
#include "experiments/jpeg2000_experiment.h"

#include <algorithm>
#include <cstdio>

#include "experiments/codec_dialog_text.h"
#include "experiments/codec_state.h"
#include "experiments/outside_coders.h"
#include "pipeline/processing_options.h"
#include "platform/dialog.h"
#include "resources/resources.h"

// Names shown in the real-kernel list. position_in matches them exactly, so the trailing spaces
// are part of each name.
const std::array<const char*, 5> jpeg2000_real_kernel_names = {"Antonini ", "2/6      ", "2/10     ", "2/2      ",
                                                               "BT 7/5   "};
// Names shown in the integer-kernel list; a kernel's number is its 1-based position here.
const std::array<const char*, 41> jpeg2000_integer_kernel_names = {
    "13/7t Trs", "9/7m Tran", "3/9  Tran", "5/3-Trans",  "13/11",     "5/11a Trs", "TT-2/6   ", "TS-2/10 ", "S-Trans  ",
    "13/7c Trs", "5/11c Trs", "17/11m Tr", "13/7p Tran", "19/11m Tr", "3/9m Tran", "13/11p  ",  "17/11int", "17/11crf",
    "10/18crf ", "6/14cfr  ", "10/18 Swe", "17/7int",    "21/11int",  "13/11crf",  "9/7i_z_f",  "9/7crf ",  "3/9mm",
    "(2,6)",     "(2,6)m",    "17/7m",     "21/11m",     "5/3m",      "6/14 Swe",  "6/10 Swe",  "6/10crf",  "10/14 Swe",
    "10/14crf",  "9/7mm",     "13/11mm",   "2/10m",      "6/14m"};

namespace {

// Character limit passed to read_real_text for each of the three real entries.
constexpr std::size_t real_chars = 7;
// Each radio group is a run of consecutive control ids from its first id, this many long.
constexpr int decomposition_radios = 7, quantisation_radios = 4, progression_radios = 5;

// Report names, indexed by the stored positions; jpeg2000_report_head clamps the index to these
// lengths.
const char* const decomposition_names[] = {"mallat", "spacl", "packet", "fbi", "mallat wide", "quincunx", "new"};
const char* const quantisation_names[] = {"explicit", "implicit", "GSQ", "TCQ"};
const char* const progression_names[] = {"LRCP", "RLCP", "RPCL", "PCRL", "CPRL"};

// The position of a radio in its group, 0 when it is not one of them.
int radio_position(int id, int first, int count) { return id >= first && id < first + count ? id - first : 0; }

// Returns a control id, not a position; with no radio checked it falls back to the group's first
// id.
int checked_radio(platform::Window dialog, int first, int count) {
  for (int id = first; id < first + count; ++id)
    if (platform::is_button_checked(dialog, id) == 1) return id;
  return first;
}

// Exactly one kernel list is enabled, the one that matches the reversible box.
void show_reversible(platform::Window dialog, bool reversible) {
  platform::enable_window(platform::dialog_item(dialog, j2k_real_list), !reversible);
  platform::enable_window(platform::dialog_item(dialog, j2k_integer_list), reversible);
}

void show_tiles(platform::Window dialog, bool tiles) {
  platform::enable_window(platform::dialog_item(dialog, j2k_tile_width_edit), tiles);
  platform::enable_window(platform::dialog_item(dialog, j2k_tile_height_edit), tiles);
}

// The argument is a radio id; the step edit is enabled only for the third quantisation radio, GSQ.
void show_gsq(platform::Window dialog, int quantisation_radio) {
  platform::enable_window(platform::dialog_item(dialog, j2k_gsq_edit),
                          quantisation_radio == j2k_first_quantisation_radio + 2);
}

template <std::size_t N>
void fill_list(platform::Window dialog, int id, const std::array<const char*, N>& names, const std::string& chosen) {
  for (const char* name : names) platform::combo_add_string(dialog, id, name);
  for (int i = 0, n = platform::combo_count(dialog, id); i < n; ++i)
    if (platform::combo_item_text(dialog, id, i) == chosen) platform::combo_set_selection(dialog, id, i);
}

template <std::size_t N>
int position_in(const std::array<const char*, N>& names, const std::string& text) {
  const auto it = std::find(names.begin(), names.end(), text);
  return it == names.end() ? 0 : static_cast<int>(it - names.begin()) + 1;
}

// Raw reads with no checking; the kernel text comes from whichever list the reversible box
// selects.
Jpeg2000_Dialog_Entries dialog_entries(platform::Window dialog) {
  using namespace platform;
  Jpeg2000_Dialog_Entries e;
  e.levels = get_item_uint(dialog, j2k_levels_edit);
  e.layers = get_item_uint(dialog, j2k_layers_edit);
  e.block_width = get_item_uint(dialog, j2k_block_width_edit);
  e.block_height = get_item_uint(dialog, j2k_block_height_edit);
  e.tile_width = get_item_uint(dialog, j2k_tile_width_edit);
  e.tile_height = get_item_uint(dialog, j2k_tile_height_edit);
  e.bit_rate = get_item_text(dialog, j2k_bit_rate_edit);
  e.decoding_rate = get_item_text(dialog, j2k_decoding_rate_edit);
  e.gsq_step = get_item_text(dialog, j2k_gsq_edit);
  e.reversible = is_button_checked(dialog, j2k_reversible_box) == 1;
  e.tiles = is_button_checked(dialog, j2k_tiles_box) == 1;
  e.kernel = combo_text(dialog, e.reversible ? j2k_integer_list : j2k_real_list);
  e.decomposition_radio = checked_radio(dialog, j2k_first_decomposition_radio, decomposition_radios);
  e.quantisation_radio = checked_radio(dialog, j2k_first_quantisation_radio, quantisation_radios);
  e.progression_radio = checked_radio(dialog, j2k_first_progression_radio, progression_radios);
  return e;
}

void show_settings(platform::Window dialog) {
  using namespace platform;
  set_item_uint(dialog, j2k_levels_edit, Processing_Options.levels);
  set_item_uint(dialog, j2k_layers_edit, Codec_Settings.jpeg2000_layers);
  set_item_uint(dialog, j2k_block_width_edit, static_cast<std::uint32_t>(Codec_Settings.jpeg2000_block_width));
  set_item_uint(dialog, j2k_block_height_edit, static_cast<std::uint32_t>(Codec_Settings.jpeg2000_block_height));
  set_item_uint(dialog, j2k_tile_width_edit, static_cast<std::uint32_t>(Codec_Settings.jpeg2000_tile_width));
  set_item_uint(dialog, j2k_tile_height_edit, static_cast<std::uint32_t>(Codec_Settings.jpeg2000_tile_height));
  set_item_text(dialog, j2k_bit_rate_edit, real_text(Codec_Settings.bit_rate));
  set_item_text(dialog, j2k_gsq_edit, real_text(Codec_Settings.jpeg2000_gsq_step));
  set_item_text(dialog, j2k_decoding_rate_edit, real_text(Codec_Settings.jpeg2000_decoding_rate));
  fill_list(dialog, j2k_real_list, jpeg2000_real_kernel_names, Codec_Settings.jpeg2000_real_kernel_name);
  fill_list(dialog, j2k_integer_list, jpeg2000_integer_kernel_names, Codec_Settings.jpeg2000_integer_kernel_name);
  check_radio_button(dialog, j2k_first_decomposition_radio, j2k_first_decomposition_radio + decomposition_radios - 1,
                     Codec_Settings.jpeg2000_decomposition_radio);
  check_radio_button(dialog, j2k_first_quantisation_radio, j2k_first_quantisation_radio + quantisation_radios - 1,
                     Codec_Settings.jpeg2000_quantisation_radio);
  check_radio_button(dialog, j2k_first_progression_radio, j2k_first_progression_radio + progression_radios - 1,
                     Codec_Settings.jpeg2000_progression_radio);
  // The focus goes to the stored quantisation radio, which is why the init message returns 0.
  set_focus(dialog_item(dialog, Codec_Settings.jpeg2000_quantisation_radio));
  check_button(dialog, j2k_reversible_box, Processing_Options.reversible ? 1 : 0);
  show_reversible(dialog, Processing_Options.reversible != 0);
  check_button(dialog, j2k_tiles_box, Codec_Settings.jpeg2000_tiles ? 1 : 0);
  show_tiles(dialog, Codec_Settings.jpeg2000_tiles != 0);
  show_gsq(dialog, Codec_Settings.jpeg2000_quantisation_radio);
}

// A click on a radio of one of the three groups: true when it was one.
bool select_radio(platform::Window dialog, int id) {
  // A click checks that radio alone within its group; a quantisation click also updates the GSQ
  // edit.
  for (const auto& [first, count] : {std::pair{int(j2k_first_decomposition_radio), decomposition_radios},
                                     std::pair{int(j2k_first_quantisation_radio), quantisation_radios},
                                     std::pair{int(j2k_first_progression_radio), progression_radios}}) {
    if (id < first || id >= first + count) continue;
    platform::check_radio_button(dialog, first, first + count - 1, id);
    if (first == j2k_first_quantisation_radio) show_gsq(dialog, id);
    return true;
  }
  return false;
}

}  // namespace

// Any entry that cannot be read or is out of range gives no choice, and the dialog stays open. The
// current values go to read_real_text with each entry.
std::optional<Jpeg2000_Dialog_Choice> jpeg2000_dialog_ok(const Jpeg2000_Dialog_Entries& e, float current_rate,
                                                         float current_decoding_rate, float current_gsq_step) {
  const std::optional<float> rate = read_real_text(e.bit_rate, real_chars, current_rate);
  if (!rate) return std::nullopt;
  const std::optional<float> decoding_rate = read_real_text(e.decoding_rate, real_chars, current_decoding_rate);
  if (!decoding_rate) return std::nullopt;
  const std::optional<float> gsq_step = read_real_text(e.gsq_step, real_chars, current_gsq_step);
  if (!gsq_step) return std::nullopt;
  // Accepts levels 1..10, at most 200 layers, a GSQ step in [-1, 1] and a decoding rate in (0, bit
  // rate]. For example, rate 1.0 with decoding rate 1.5 is refused. Block and tile sizes are not
  // checked.
  if (e.levels < 1 || e.levels > 10 || e.layers > 200 || !bit_rate_in_range(*rate) || *gsq_step < -1.0f ||
      *gsq_step > 1.0f || *decoding_rate <= 0.0f || *decoding_rate > *rate)
    return std::nullopt;
  const int kernel = e.reversible ? position_in(jpeg2000_integer_kernel_names, e.kernel)
                                  : position_in(jpeg2000_real_kernel_names, e.kernel);
  // The kernel must name an entry of the list for the chosen mode.
  if (kernel == 0) return std::nullopt;
  Jpeg2000_Dialog_Choice c;
  c.levels = static_cast<std::uint8_t>(e.levels);
  c.layers = static_cast<std::uint8_t>(e.layers);
  c.block_width = static_cast<std::int32_t>(e.block_width);
  c.block_height = static_cast<std::int32_t>(e.block_height);
  c.tile_width = static_cast<std::int32_t>(e.tile_width);
  c.tile_height = static_cast<std::int32_t>(e.tile_height);
  c.bit_rate = *rate;
  c.decoding_rate = *decoding_rate;
  c.gsq_step = *gsq_step;
  c.reversible = e.reversible;
  c.tiles = e.tiles;
  c.kernel_name = e.kernel;
  c.kernel_number = static_cast<std::uint8_t>(kernel);
  // radio_position maps an id outside its group to 0, so the radio ids are rebuilt from the
  // positions, e.g. first quantisation id + 2 gives GSQ.
  c.decomposition = static_cast<std::uint8_t>(
      radio_position(e.decomposition_radio, j2k_first_decomposition_radio, decomposition_radios));
  c.quantisation = static_cast<std::uint8_t>(
      radio_position(e.quantisation_radio, j2k_first_quantisation_radio, quantisation_radios));
  c.progression =
      static_cast<std::uint8_t>(radio_position(e.progression_radio, j2k_first_progression_radio, progression_radios));
  c.decomposition_radio = j2k_first_decomposition_radio + c.decomposition;
  c.quantisation_radio = j2k_first_quantisation_radio + c.quantisation;
  c.progression_radio = j2k_first_progression_radio + c.progression;
  return c;
}

void store_jpeg2000_dialog_choice(const Jpeg2000_Dialog_Choice& c) {
  Processing_Options.levels = c.levels;
  Codec_Settings.jpeg2000_layers = c.layers;
  Codec_Settings.jpeg2000_block_width = c.block_width;
  Codec_Settings.jpeg2000_block_height = c.block_height;
  Codec_Settings.jpeg2000_tile_width = c.tile_width;
  Codec_Settings.jpeg2000_tile_height = c.tile_height;
  Codec_Settings.bit_rate = c.bit_rate;
  Codec_Settings.jpeg2000_decoding_rate = c.decoding_rate;
  Codec_Settings.jpeg2000_gsq_step = c.gsq_step;
  // The kernel name goes to the processing options and to the stored name of its own mode, so the
  // other list keeps its last choice.
  Processing_Options.kernel_name = c.kernel_name;
  // The 1-based kernel number becomes the filter type that the encoder arguments pass after
  // -Fkernels.
  Processing_Options.filter_type = c.kernel_number;
  (c.reversible ? Codec_Settings.jpeg2000_integer_kernel_name : Codec_Settings.jpeg2000_real_kernel_name) =
      c.kernel_name;
  Processing_Options.decomposition = c.decomposition;
  Codec_Settings.jpeg2000_quantisation = c.quantisation;
  Codec_Settings.jpeg2000_progression = c.progression;
  Codec_Settings.jpeg2000_decomposition_radio = c.decomposition_radio;
  Codec_Settings.jpeg2000_quantisation_radio = c.quantisation_radio;
  Codec_Settings.jpeg2000_progression_radio = c.progression_radio;
  Processing_Options.reversible = c.reversible ? 1 : 0;
  Codec_Settings.jpeg2000_tiles = c.tiles ? 1 : 0;
}

platform::Lresult jpeg2000_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                    platform::Lparam) {
  using namespace platform;
  switch (message) {
    case msg_init_dialog:
      show_settings(dialog);
      return 0;  // the focus is set
    case msg_command: {
      const int id = static_cast<int>(low_word(wparam));
      // Radio clicks are handled before the other buttons.
      if (select_radio(dialog, id)) return 1;
      switch (id) {
        case j2k_reversible_box:
          show_reversible(dialog, is_button_checked(dialog, j2k_reversible_box) == 1);
          return 1;
        case j2k_tiles_box:
          show_tiles(dialog, is_button_checked(dialog, j2k_tiles_box) == 1);
          return 1;
        case id_ok:
          if (const auto choice =
                  jpeg2000_dialog_ok(dialog_entries(dialog), Codec_Settings.bit_rate,
                                     Codec_Settings.jpeg2000_decoding_rate, Codec_Settings.jpeg2000_gsq_step)) {
            store_jpeg2000_dialog_choice(*choice);
            // Returns 1 through run_jpeg2000_dialog only after a valid choice is stored; Cancel
            // returns 0.
            end_dialog(dialog, 1);
          }
          return 1;
        case id_cancel:
          end_dialog(dialog, 0);
          return 1;
      }
      return 0;
    }
  }
  return 0;
}

int run_jpeg2000_dialog(platform::Window owner) {
  // Shows dialog resource 117 modally and returns the value given to end_dialog.
  return static_cast<int>(platform::dialog_box(resources::dialog(117), owner, jpeg2000_dlg_proc));
}

std::vector<std::string> jpeg2000_encoder_arguments() {
  std::vector<std::string> a = {"vm8_compress", "-i", Codec_Buffers.input_path, "-Flev",
                                std::to_string(Processing_Options.levels)};
  static const std::vector<std::vector<std::string>> decompositions = {{"-Fdecomp", "mallat"},
                                                                       {"-Fdecomp", "spacl"},
                                                                       {"-Fdecomp", "packet"},
                                                                       {"-Fdecomp", "2321"},
                                                                       {"-Fdecomp", "2", "-Fgen_decomp", "1320"},
                                                                       {"-Fdecomp", "1", "-Fgen_decomp", "23"},
                                                                       {"-Fdecomp", "21", "-Fgen_decomp", "13201"}};
  // Decomposition positions past the table fall back to its last entry.
  const auto& d = decompositions[std::min<std::size_t>(Processing_Options.decomposition, decompositions.size() - 1)];
  a.insert(a.end(), d.begin(), d.end());
  a.insert(a.end(), {"-Frev", Processing_Options.reversible ? "Y" : "N"});
  // Implicit, GSQ and TCQ each add their own option. Explicit (0) and any other value add only
  // -verbose.
  switch (Codec_Settings.jpeg2000_quantisation) {
    case 1:
      a.insert(a.end(), {"-Fimplicit", "Y"});
      break;
    case 2:
      a.insert(a.end(), {"-Qnz", real_argument(Codec_Settings.jpeg2000_gsq_step)});
      break;
    case 3:
      a.emplace_back("-Qtcq");
      break;
    default:
      a.emplace_back("-verbose");
  }
  a.insert(a.end(), {"-Fdir", Codec_Settings.jpeg2000_kernels_folder, "-Fkernels",
                     std::to_string(Processing_Options.filter_type)});
  static const char* const orders[] = {"L", "RL", "RP", "PC", "CP"};
  // Progression positions above 4 fall back to the last order.
  a.insert(a.end(), {"-Corder", orders[std::min<int>(Codec_Settings.jpeg2000_progression, 4)]});
  // 0 layers adds a bare -Clayers, exactly 1 adds nothing, and N of 2 or more adds "-Clayers 0.05
  // +N".
  if (Codec_Settings.jpeg2000_layers == 0)
    a.emplace_back("-Clayers");
  else if (Codec_Settings.jpeg2000_layers >= 2)
    a.insert(a.end(), {"-Clayers", "0.05", "+" + std::to_string(Codec_Settings.jpeg2000_layers)});
  a.insert(a.end(), {"-o", outside_coded_file, "-rate", real_argument(Codec_Settings.bit_rate)});
  // The tile and code-block sizes the report names, when they are not the coder's own.
  if (Codec_Settings.jpeg2000_tiles)
    a.insert(a.end(), {"-Ftiles", std::to_string(Codec_Settings.jpeg2000_tile_height),
                       std::to_string(Codec_Settings.jpeg2000_tile_width)});
  // Code blocks are named only when they differ from 64 x 64; tiles and blocks are both given
  // height first.
  if (Codec_Settings.jpeg2000_block_height != 64 || Codec_Settings.jpeg2000_block_width != 64)
    a.insert(a.end(), {"-Cblk", std::to_string(Codec_Settings.jpeg2000_block_height),
                       std::to_string(Codec_Settings.jpeg2000_block_width)});
  return a;
}

std::vector<std::string> jpeg2000_decoder_arguments(bool sixteen_bit) {
  // Truncates at the stored decoding rate, which the dialog keeps at or below the bit rate. The
  // output name must match run.reconstruction in run_jpeg2000_external.
  return {"vm8_expand",
          "-i",
          outside_coded_file,
          "-o",
          sixteen_bit ? "rec.pgx" : "rec.pgm",
          "-trunc",
          real_argument(Codec_Settings.jpeg2000_decoding_rate)};
}

std::string jpeg2000_report_head() {
  // Clamps a stored position into its name table.
  const auto pick = [](const char* const* names, int count, int k) { return names[std::clamp(k, 0, count - 1)]; };
  char line[1200];
  std::string out;
  std::snprintf(line, sizeof line, "\tJPEG2000 Compression is FINISHED !!!\n\tFilters: %s, Levels: %d\n",
                Processing_Options.kernel_name.c_str(), int(Processing_Options.levels));
  out += line;
  std::snprintf(line, sizeof line, "\tDecomposition scheme: %s\n",
                pick(decomposition_names, decomposition_radios, Processing_Options.decomposition));
  out += line;
  // A reversible run names no quantisation.
  if (Processing_Options.reversible) {
    out += "\tReversible compression\n";
  } else {
    std::snprintf(line, sizeof line, "\tIrreversible with quantization: %s\n",
                  pick(quantisation_names, quantisation_radios, Codec_Settings.jpeg2000_quantisation));
    out += line;
  }
  std::snprintf(line, sizeof line, "\tProgression: %s\n",
                pick(progression_names, progression_radios, Codec_Settings.jpeg2000_progression));
  out += line;
  if (Codec_Settings.jpeg2000_tiles) {
    std::snprintf(line, sizeof line, "\tTiles (hxw): %dx%d\n", Codec_Settings.jpeg2000_tile_height,
                  Codec_Settings.jpeg2000_tile_width);
    out += line;
  } else {
    out += "\tNo tiles\n";
  }
  std::snprintf(line, sizeof line, "\tCoding blocks (hxw): %dx%d\n\n", Codec_Settings.jpeg2000_block_height,
                Codec_Settings.jpeg2000_block_width);
  out += line;
  return out;
}

// rows and the test samples go unchanged to run_outside_coders; a non-null pixels16 selects the
// PGX output and the 16-bit decoder arguments.
int run_jpeg2000_external(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                          const std::uint16_t* pixels16) {
  const bool sixteen_bit = pixels16 != nullptr;
  Outside_Run run;
  run.input = Codec_Buffers.input_path;
  run.encoder = "vm8_compress";
  run.encoder_args = jpeg2000_encoder_arguments();
  run.decoder = "vm8_expand";
  run.decoder_args = jpeg2000_decoder_arguments(sixteen_bit);
  run.reconstruction = sixteen_bit ? "rec.pgx" : "rec.pgm";
  run.kind = Experiment_Kind::jpeg2000;
  run.head = jpeg2000_report_head();
  return run_outside_coders(owner, run, rows, pixels8, pixels16);
}
