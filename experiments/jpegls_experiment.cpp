/*
 * Drives dialog 124 and the two outside JPEG-LS runs. The dialog procedure fills its edits and
 * boxes from Codec_Settings, resets and greys an edit when its box is cleared, and on OK gathers
 * Jpegls_Dialog_Entries, which jpegls_dialog_ok tests and store_jpegls_dialog_choice writes back
 * to Codec_Settings. The argument builders and the report head read those settings at run time, so
 * a run follows the last accepted OK. The two run functions differ only in the program names; each
 * fills an Outside_Run and hands it to run_outside_coders.
 */
#include "experiments/jpegls_experiment.h"

#include <cstdio>

#include "experiments/codec_state.h"
#include "experiments/outside_coders.h"
#include "platform/dialog.h"
#include "resources/resources.h"

namespace {

// The reset interval that counts as the coder's own: with it no -r argument is written and the
// report says "Default reset interval". The dialog procedure, argument builder and report test the
// literal 64, so the two must change together.
constexpr std::uint32_t default_reset = 64;
// Loss and reset are stored in int32 fields, so entries of 2^31 or more are refused rather than
// turned negative by the cast.
constexpr std::uint32_t limit = 1u << 31;

void enable_edit(platform::Window dialog, int id, bool enable) {
  platform::enable_window(platform::dialog_item(dialog, id), enable);
}

// Clearing the lossy box puts 0 in the edit before greying it, so the edit shows the loss that OK
// will store anyway.
void show_lossy(platform::Window dialog, bool on) {
  if (!on) platform::set_item_uint(dialog, jpegls_loss_edit, 0);
  enable_edit(dialog, jpegls_loss_edit, on);
}

// Clearing the box puts the default 64 back, which is what OK stores for an unticked box.
void show_reset(platform::Window dialog, bool on) {
  if (!on) platform::set_item_uint(dialog, jpegls_reset_edit, default_reset);
  enable_edit(dialog, jpegls_reset_edit, on);
}

// The values shown when unticked are the defaults of Jpegls_Dialog_Entries; OK does not store them
// while the box is clear.
void show_thresholds(platform::Window dialog, bool on) {
  if (!on) {
    platform::set_item_uint(dialog, jpegls_ta_edit, 3);
    platform::set_item_uint(dialog, jpegls_tb_edit, 7);
    platform::set_item_uint(dialog, jpegls_tc_edit, 21);
  }
  for (int id : {jpegls_ta_edit, jpegls_tb_edit, jpegls_tc_edit}) enable_edit(dialog, id, on);
}

// Only a state of exactly 1 counts as ticked; any other state reads as clear.
bool ticked(platform::Window dialog, int id) { return platform::is_button_checked(dialog, id) == 1; }

// The path as one argument that no program can take for an option.
std::string input_argument(const std::string& path) { return !path.empty() && path[0] == '-' ? "./" + path : path; }

// Argument lists are built from the settings when the run starts, and the reconstruction name must
// match the decoder's third argument.
int run_jpegls(platform::Window owner, const char* encoder, const char* decoder, std::uint16_t rows,
               const std::uint8_t* pixels8, const std::uint16_t* pixels16) {
  Outside_Run run;
  run.input = Codec_Buffers.input_path;
  run.encoder = encoder;
  run.encoder_args = jpegls_encoder_arguments();
  run.decoder = decoder;
  run.decoder_args = jpegls_decoder_arguments();
  run.reconstruction = "rec.pgm";
  run.kind = Experiment_Kind::jpegls;
  run.head = jpegls_report_head();
  return run_outside_coders(owner, run, rows, pixels8, pixels16);
}

}  // namespace

// Tests run in order. The loss and reset that will be stored (0 and 64 when their boxes are clear,
// whatever the edits hold) must be below 2^31, then ticked thresholds must keep Ta <= Tb <= Tc,
// with equal values allowed. Example: ticked 3, 7, 5 is refused since 7 > 5. Unticked thresholds
// are not tested and are copied as typed.
std::optional<Jpegls_Dialog_Choice> jpegls_dialog_ok(const Jpegls_Dialog_Entries& e) {
  Jpegls_Dialog_Choice c;
  const std::uint32_t loss = e.lossy ? e.loss : 0;
  const std::uint32_t reset = e.own_reset ? e.reset : default_reset;
  if (loss >= limit || reset >= limit) return std::nullopt;
  if (e.thresholds && !(e.ta <= e.tb && e.tb <= e.tc)) return std::nullopt;
  c.loss = static_cast<std::int32_t>(loss);
  c.reset = static_cast<std::int32_t>(reset);
  c.thresholds = e.thresholds;
  c.ta = static_cast<std::int32_t>(e.ta);
  c.tb = static_cast<std::int32_t>(e.tb);
  c.tc = static_cast<std::int32_t>(e.tc);
  return c;
}

// Thresholds are written only when ticked, so the settings keep the last ticked values for the
// next opening; the flag alone tells the argument builder whether to pass them.
void store_jpegls_dialog_choice(const Jpegls_Dialog_Choice& c) {
  Codec_Settings.jpegls_loss = c.loss;
  Codec_Settings.jpegls_reset = c.reset;
  Codec_Settings.jpegls_thresholds = c.thresholds ? 1 : 0;
  if (c.thresholds) {
    Codec_Settings.jpegls_ta = c.ta;
    Codec_Settings.jpegls_tb = c.tb;
    Codec_Settings.jpegls_tc = c.tc;
  }
}

platform::Lresult jpegls_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                  platform::Lparam) {
  using namespace platform;
  switch (message) {
    // The boxes are derived from the values: lossy is ticked for a non-zero loss and the reset box
    // for a reset other than 64, so a stored reset of 64 always reopens unticked.
    case msg_init_dialog: {
      const auto& s = Codec_Settings;
      set_item_uint(dialog, jpegls_loss_edit, static_cast<std::uint32_t>(s.jpegls_loss));
      set_item_uint(dialog, jpegls_reset_edit, static_cast<std::uint32_t>(s.jpegls_reset));
      set_item_uint(dialog, jpegls_ta_edit, static_cast<std::uint32_t>(s.jpegls_ta));
      set_item_uint(dialog, jpegls_tb_edit, static_cast<std::uint32_t>(s.jpegls_tb));
      set_item_uint(dialog, jpegls_tc_edit, static_cast<std::uint32_t>(s.jpegls_tc));
      check_button(dialog, jpegls_lossy_box, s.jpegls_loss != 0 ? 1 : 0);
      check_button(dialog, jpegls_reset_box, s.jpegls_reset != 64 ? 1 : 0);
      check_button(dialog, jpegls_thresholds_box, s.jpegls_thresholds ? 1 : 0);
      enable_edit(dialog, jpegls_loss_edit, s.jpegls_loss != 0);
      enable_edit(dialog, jpegls_reset_edit, s.jpegls_reset != 64);
      for (int id : {jpegls_ta_edit, jpegls_tb_edit, jpegls_tc_edit}) enable_edit(dialog, id, s.jpegls_thresholds != 0);
      return 1;
    }
    case msg_command:
      switch (low_word(wparam)) {
        case jpegls_lossy_box:
          show_lossy(dialog, ticked(dialog, jpegls_lossy_box));
          return 1;
        case jpegls_reset_box:
          show_reset(dialog, ticked(dialog, jpegls_reset_box));
          return 1;
        case jpegls_thresholds_box:
          show_thresholds(dialog, ticked(dialog, jpegls_thresholds_box));
          return 1;
        // A refused OK leaves the dialog open with no message; the message still counts as
        // handled.
        case id_ok: {
          Jpegls_Dialog_Entries e;
          e.lossy = ticked(dialog, jpegls_lossy_box);
          e.own_reset = ticked(dialog, jpegls_reset_box);
          e.thresholds = ticked(dialog, jpegls_thresholds_box);
          e.loss = get_item_uint(dialog, jpegls_loss_edit);
          e.reset = get_item_uint(dialog, jpegls_reset_edit);
          e.ta = get_item_uint(dialog, jpegls_ta_edit);
          e.tb = get_item_uint(dialog, jpegls_tb_edit);
          e.tc = get_item_uint(dialog, jpegls_tc_edit);
          if (const auto choice = jpegls_dialog_ok(e)) {
            store_jpegls_dialog_choice(*choice);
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

// The result is the value given to end_dialog: 1 only after an accepted OK.
int run_jpegls_dialog(platform::Window owner) {
  return static_cast<int>(platform::dialog_box(resources::dialog(124), owner, jpegls_dlg_proc));
}

// Options come before the input and output in a fixed order: -r only for a reset other than 64, -e
// only for a non-zero loss, the three thresholds only when ticked. Example: loss 2, reset 64,
// thresholds off gives "jpegls", "-e2", the input, then "-o" joined to the coded file name.
std::vector<std::string> jpegls_encoder_arguments() {
  const auto& s = Codec_Settings;
  std::vector<std::string> a = {"jpegls"};
  if (s.jpegls_reset != 64) a.push_back("-r" + std::to_string(s.jpegls_reset));
  if (s.jpegls_loss != 0) a.push_back("-e" + std::to_string(s.jpegls_loss));
  if (s.jpegls_thresholds) {
    a.push_back("-Ta" + std::to_string(s.jpegls_ta));
    a.push_back("-Tb" + std::to_string(s.jpegls_tb));
    a.push_back("-Tc" + std::to_string(s.jpegls_tc));
  }
  // input_argument prefixes "./" to a path starting with '-', so the encoder cannot read it as an
  // option.
  a.push_back(input_argument(Codec_Buffers.input_path));
  a.push_back(std::string("-o") + outside_coded_file);
  return a;
}

// The decoder reads the encoder's coded file and writes "rec.pgm", the name run_jpegls gives as
// the reconstruction.
std::vector<std::string> jpegls_decoder_arguments() { return {"jpeglsd", outside_coded_file, "rec.pgm"}; }

// Three lines follow the title: loss, thresholds and reset interval, each as the setting's value
// or a default wording.
std::string jpegls_report_head() {
  const auto& s = Codec_Settings;
  char line[160];
  std::string out = "\tJPEG-LS Compression is FINISHED !!!\n";
  if (s.jpegls_loss != 0) {
    std::snprintf(line, sizeof line, "\tLossy option: max loss=%d\n", s.jpegls_loss);
    out += line;
  } else {
    out += "\tLossless option\n";
  }
  if (s.jpegls_thresholds) {
    std::snprintf(line, sizeof line, "\tTa=%d, Tb=%d, Tc=%d\n", s.jpegls_ta, s.jpegls_tb, s.jpegls_tc);
    out += line;
  } else {
    out += "\tDefault threholds\n";
  }
  if (s.jpegls_reset == 64) {
    out += "\tDefault reset interval\n";
  } else {
    std::snprintf(line, sizeof line, "\tReset interval=%d\n", s.jpegls_reset);
    out += line;
  }
  return out;
}

// The "JPEG-LS" experiment.
int run_jpegls_external_s(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                          const std::uint16_t* pixels16) {
  return run_jpegls(owner, "jpegls_s", "jpeglsd_s", rows, pixels8, pixels16);
}

// The "JPEG-LS_e" experiment.
int run_jpegls_external(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                        const std::uint16_t* pixels16) {
  return run_jpegls(owner, "jpegls", "jpeglsd", rows, pixels8, pixels16);
}
