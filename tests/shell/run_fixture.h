// A started shell for the run tests: studies opened from a folder, the phantom study the
// pipeline's script writes, and what monitor windows show.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/system.h"
#include "tests/shell/shell_fixture.h"

namespace run_test {

// The samples a monitor record shows, rows cut to the image width.
inline std::vector<std::uint8_t> shown(const Monitor_Slice& slice) {
  std::vector<std::uint8_t> out;
  if (!slice.dib) return out;
  const int width = std::abs(slice.width), height = std::abs(slice.height);
  for (int y = 0; y < height; ++y)
    out.insert(out.end(), slice.dib->bits() + std::size_t(y) * slice.dib->stride(),
               slice.dib->bits() + std::size_t(y) * slice.dib->stride() + width);
  return out;
}

// A RAW file of side x side 16-bit samples (1000 + x + y) behind a header of `header`
// bytes, and the answers of dialog 101 that read it past the header.
inline std::string raw_with_header(int side, int header) {
  std::string bytes(static_cast<std::size_t>(header), '\x7f');
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int v = 1000 + x + y;
      bytes += {char(v & 0xFF), char(v >> 8)};
    }
  return bytes;
}
inline std::vector<platform::Dialog_Action> raw_header_answers(int side, int header) {
  namespace act = platform::headless::act;
  return {act::set_text(1003, std::to_string(side)), act::set_text(1004, std::to_string(side)),
          act::set_text(1012, std::to_string(header)), act::click(11), act::click(1)};
}

class Run_Fixture : public shell_test::Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    reset_processing_options();
    Pipeline_Buffers.slice_cache.release_all();
    start_folder = platform::current_folder();
  }
  void TearDown() override {
    // The probe of the result folders leaves the process in one of them.
    platform::set_current_folder(start_folder);
    Shell::TearDown();
    Pipeline_Buffers.slice_cache.release_all();
    reset_processing_options();
  }

  // Opens every slice of the folder as the study (the frame's "open study folder").
  platform::Window open_study(const std::string& folder) {
    Study_State.study_folder = folder;
    command(frame, 40117);
    const auto studies = children_of_class("MdiOpenChild");
    return studies.empty() ? platform::Window{} : studies.back();
  }

  // The open study's log and result folders go to `folder`, its slices stay where they
  // were read (the shared data is not written to).
  static void keep_results_in(const std::string& folder) {
    for (Slice_View& slice : Study_State.slices) slice.folder = folder;
  }

  // The series monitors in creation order.
  std::vector<platform::Window> series_monitors() {
    std::vector<platform::Window> out;
    for (const auto& m : Study_State.monitors)
      if (!m.empty()) out.push_back(m.front().window);
    return out;
  }

  // A 3-slice phantom head study written once by the pipeline's script; "" when python3
  // with pydicom and numpy is missing.
  static std::string phantom_study() {
    static std::unique_ptr<test_support::Temp_Dir> dir;
    static int code = -2;
    if (code == -2) {
      dir = std::make_unique<test_support::Temp_Dir>();
      const auto script = test_support::fixture_dir().parent_path() / "pipeline" / "make_phantom_study.py";
      code = platform::run_program({test_support::python(), script.string(), dir->path().string(), "3"});
    }
    return code == 0 ? dir->path().string() : std::string();
  }

  std::string start_folder;
};

}  // namespace run_test
