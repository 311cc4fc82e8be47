// Runs the option dialogs from their templates under a headless script, with fresh
// settings for every test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "pipeline/processing_options.h"
#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "shell/shell_state.h"
#include "transforms/hex_filter_set.h"

namespace option_fixture {

namespace act = platform::headless::act;
using Actions = std::vector<platform::Dialog_Action>;

class Options_Test : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { fresh(); }
  static void fresh() {
    reset_processing_options();
    reset_shell_state();
    platform::reset_windows();
    Hex_Set_List = Hex_Set_List_Record{};
  }
};

// Runs dialog `number` with its procedure through the actions; returns its result.
inline platform::Lresult run(int number, platform::Dialog_Proc procedure, Actions actions) {
  platform::headless::Session session(platform::headless::Script().dialog(number, std::move(actions)));
  return platform::dialog_box(resources::dialog(number), platform::Window{}, procedure);
}

// The actions, then OK; when OK is expected to keep the dialog open, Cancel closes it
// (result 0).
inline Actions then_ok(Actions actions, bool accepted) {
  actions.push_back(act::enter());
  if (!accepted) actions.push_back(act::escape());
  return actions;
}

inline void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace option_fixture
