/*
 * Sets up and runs the SPIHT experiment. The dialog procedure reads its controls into
 * Spiht_Dialog_Entries, spiht_dialog_ok turns them into a Spiht_Dialog_Choice, and
 * store_spiht_dialog_choice writes that choice into the shared Codec_Settings, Codec_Buffers and
 * Processing_Options. run_spiht reads only those globals: it encodes the slice with one of three
 * coders, measures the coded size, decodes, and shows the results report. A run therefore sees new
 * dialog values only after an accepted OK.
 */
#include "experiments/spiht_experiment.h"

#include "coding/spiht_coders.h"
#include "experiments/codec_dialog_text.h"
#include "experiments/codec_run.h"
#include "experiments/codec_state.h"
#include "experiments/results_report.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/dialog.h"
#include "platform/system.h"
#include "resources/resources.h"

namespace {

constexpr std::size_t rate_chars = 7;
constexpr std::uint8_t sp_lifting_filter = 1;  // "S+P"
constexpr std::uint8_t antonini_bank = 12;     // the "9/7 Transform"

// Ties two controls to the reversible state: the binary box is usable only for the irreversible
// transform, and the transform edit names the kernel that OK will store.
void show_reversible_state(platform::Window dialog, bool reversible) {
  platform::enable_window(platform::dialog_item(dialog, spiht_binary_box), !reversible);
  platform::set_item_text(dialog, spiht_transform_edit, spiht_transform_name(reversible));
}

}  // namespace

const char* spiht_transform_name(bool reversible) { return reversible ? "S+P Transform" : "9/7 Transform"; }

// Returns empty, which leaves the dialog open, when read_real_text yields nothing or the rate
// fails bit_rate_in_range. The reversible flag picks both the kernel name and the filter type, so
// the two always agree: reversible gives "S+P Transform" with sp_lifting_filter.
std::optional<Spiht_Dialog_Choice> spiht_dialog_ok(const Spiht_Dialog_Entries& entries, float current_rate) {
  const std::optional<float> rate = read_real_text(entries.bit_rate, rate_chars, current_rate);
  if (!rate || !bit_rate_in_range(*rate)) return std::nullopt;
  Spiht_Dialog_Choice choice;
  choice.bit_rate = *rate;
  choice.binary = entries.binary;
  choice.lossless = entries.reversible;
  choice.kernel_name = spiht_transform_name(entries.reversible);
  choice.filter_type = entries.reversible ? sp_lifting_filter : antonini_bank;
  return choice;
}

void store_spiht_dialog_choice(const Spiht_Dialog_Choice& choice) {
  Codec_Buffers.precomputed_coder_ran = 0;
  Codec_Settings.bit_rate = choice.bit_rate;
  Codec_Settings.spiht_binary = choice.binary ? 1 : 0;
  Codec_Settings.spiht_lossless = choice.lossless ? 1 : 0;
  Processing_Options.kernel_name = choice.kernel_name;
  Processing_Options.filter_type = choice.filter_type;
}

platform::Lresult spiht_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam, platform::Lparam) {
  using namespace platform;
  switch (message) {
    case msg_init_dialog: {
      const bool reversible = Codec_Settings.spiht_lossless == 1;
      set_item_text(dialog, spiht_bit_rate_edit, real_text(Codec_Settings.bit_rate));
      // The binary choice is shown back, as every other setting is.
      check_button(dialog, spiht_binary_box, Codec_Settings.spiht_binary ? 1 : 0);
      check_button(dialog, spiht_reversible_box, reversible ? 1 : 0);
      // The transform edit is display only: it is always disabled, and show_reversible_state sets
      // its text.
      enable_window(dialog_item(dialog, spiht_transform_edit), false);
      show_reversible_state(dialog, reversible);
      return 1;
    }
    case msg_command:
      switch (low_word(wparam)) {
        case spiht_reversible_box:
          show_reversible_state(dialog, is_button_checked(dialog, spiht_reversible_box) == 1);
          return 1;
        case id_ok: {
          Spiht_Dialog_Entries entries;
          entries.bit_rate = get_item_text(dialog, spiht_bit_rate_edit);
          entries.binary = is_button_checked(dialog, spiht_binary_box) == 1;
          entries.reversible = is_button_checked(dialog, spiht_reversible_box) == 1;
          // A refused choice leaves every setting untouched and keeps the dialog open. Only an
          // accepted choice is stored, and it ends the dialog with 1, which run_spiht_dialog
          // returns.
          if (const auto choice = spiht_dialog_ok(entries, Codec_Settings.bit_rate)) {
            store_spiht_dialog_choice(*choice);
            end_dialog(dialog, 1);
          }
          return 1;
        }
        case id_cancel:
          end_dialog(dialog, 0);
          return 1;
      }
      return 0;
  }
  return 0;
}

int run_spiht_dialog(platform::Window owner) {
  return static_cast<int>(platform::dialog_box(resources::dialog(115), owner, spiht_dlg_proc));
}

int run_spiht(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16,
              std::uint16_t) {
  Codec_Wavelet_Lease wavelet;
  Codec_Buffers.original8 = pixels8;
  Codec_Buffers.original16 = pixels16;
  const int eight_bit = pixels16 ? 0 : 1;
  const std::uint32_t t0 = platform::tick_count_ms();
  Codec_Buffers.precomputed = 0;
  Codec_Buffers.compare_after_decoding = 1;

  enum class Coder { integer, raw, arithmetic };
  // Lossless takes precedence over binary. With both flags at 1 the integer coder runs, because
  // reversible mode only disables the binary box and leaves its tick stored.
  const Coder coder = Codec_Settings.spiht_lossless == 1 ? Coder::integer
                      : Codec_Settings.spiht_binary == 1 ? Coder::raw
                                                         : Coder::arithmetic;
  switch (coder) {
    case Coder::integer:
      spiht_encode_int(rows, eight_bit);
      break;
    case Coder::raw:
      spiht_encode_raw(rows, eight_bit);
      break;
    case Coder::arithmetic:
      spiht_encode_ac(rows, eight_bit);
      break;
  }
  const std::uint32_t t1 = platform::tick_count_ms();

  const long long output_size = take_spiht_file_size();
  // A negative size means the coded file could not be opened, so the run returns 0 without
  // decoding or reporting.
  if (output_size < 0) return 0;

  float mse = 0.0f;
  std::uint16_t max_error = 0;
  // The integer decoder fills mse itself. The raw and arithmetic decoders give a total that is
  // divided by the pixel count, e.g. a total of 5120 over 65536 pixels gives an MSE of 0.078125.
  if (coder == Coder::integer) {
    spiht_decode_int(&mse, &max_error);
  } else {
    float sum = 0.0f;
    if (coder == Coder::raw)
      spiht_decode_raw(&sum, &max_error);
    else
      spiht_decode_ac(&sum, &max_error);
    mse = sum / static_cast<float>(Pipeline_Buffers.pixel_count);
  }
  // t0, t1 and t2 bracket encoding, then size measurement plus decoding; run_figures gets all
  // three.
  const std::uint32_t t2 = platform::tick_count_ms();

  const Results_Figures figures =
      run_figures(spiht_report_head(Processing_Options.kernel_name, Processing_Options.levels), t0, t1, t2,
                  pixels16 != nullptr, rows, output_size, mse, max_error);
  show_results_report(owner, results_report_text(Experiment_Kind::spiht, figures));
  return 1;
}
