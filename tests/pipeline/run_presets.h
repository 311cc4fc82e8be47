// The five variants of the Run chain ("segm ", "MU-SE", "MU-DE", "MU-PP",
// "MU-DD") as Start Detection runs them: the shell's preset followed by the
// multiscale choice mapping. One table serves the chain's tests and the shell.
#pragma once

#include <string>

#include "shell/option_dialogs.h"
#include "shell/presets.h"

namespace run_presets {

inline constexpr const auto& names = run_preset_names;

// chain_order: the preset runs as step `step` of a Run chain (MU-DE and MU-DD
// start from the slice cache the previous step filled); otherwise alone, as
// the menu presets run (they pre-decompose themselves).
inline void apply(int step, bool chain_order) {
  std::string name;
  if (chain_order)
    set_run_preset(step, name);
  else
    set_menu_preset(step, name);
  apply_multiscale_choice();
}

}  // namespace run_presets
