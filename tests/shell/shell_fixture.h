// A started shell, driven headless, for the window tests: the frame with its menus, and
// small studies written to a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/headless_gtest.h"
#include "platform/mdi.h"
#include "platform/system.h"
#include "platform/trace.h"
#include "platform/window.h"
#include "shell/frame_window.h"
#include "shell/monitor_window.h"
#include "shell/rating_dialogs.h"
#include "shell/shell_state.h"
#include "tests/images/dicom_builder.h"
#include "tests/support/test_support.h"

namespace shell_test {

// A 16-bit CT slice of side x side samples: value(x, y) stored with intercept -1024, as
// 12-bit unsigned samples or, `is_signed`, 16-bit two's complement ones.
inline void write_ct_slice(const std::string& path, int side, std::uint16_t (*value)(int x, int y),
                           bool is_signed = false) {
  // Every slice gets the same header, and only the pixel values and the signedness differ, so two
  // slices written with the same `value` are byte for byte alike.
  Dicom_Builder b;
  // The file meta names the Explicit VR Little Endian transfer syntax, so each element below is
  // written with its VR.
  b.preamble().meta("1.2.840.10008.1.2.1");
  b.el(0x0010, 0x0010, "PN", Dicom_Builder::text("Doe^Jane"));
  b.el(0x0028, 0x0002, "US", b.us({1}));
  b.el(0x0028, 0x0004, "CS", Dicom_Builder::text("MONOCHROME2"));
  // Rows and Columns are both `side`, cast to 16 bits, so `side` must stay below 65536.
  b.el(0x0028, 0x0010, "US", b.us({std::uint16_t(side)}));
  b.el(0x0028, 0x0011, "US", b.us({std::uint16_t(side)}));
  b.el(0x0028, 0x0100, "US", b.us({16}));
  // Bits Stored, High Bit and Pixel Representation come as a set: unsigned gives 12, 11 and 0,
  // while signed gives 16, 15 and 1. Bits Allocated stays 16 either way.
  b.el(0x0028, 0x0101, "US", b.us({std::uint16_t(is_signed ? 16 : 12)}));
  b.el(0x0028, 0x0102, "US", b.us({std::uint16_t(is_signed ? 15 : 11)}));
  b.el(0x0028, 0x0103, "US", b.us({std::uint16_t(is_signed ? 1 : 0)}));
  // Rescale intercept -1024 with slope 1: a stored 1000 reads as -24 once rescaled.
  b.el(0x0028, 0x1052, "DS", Dicom_Builder::text("-1024"));
  b.el(0x0028, 0x1053, "DS", Dicom_Builder::text("1"));
  std::vector<std::uint16_t> pixels;
  // Samples go row by row, y outer, so value(x, y) lands at index y * side + x of the pixel data.
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) pixels.push_back(value(x, y));
  b.el(0x7FE0, 0x0010, "OW", b.words(pixels));
  b.save(path);
}

inline void write_text(const std::string& path, const std::string& text) {
  // Binary mode keeps the text byte for byte, with no newline translation.
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A binary PGM of 8-bit samples.
inline void write_pgm(const std::string& path, int width, int height, std::uint8_t (*value)(int x, int y)) {
  std::ofstream out(path, std::ios::binary);
  // The header is magic, size and maxval 255, then one byte per sample, row by row.
  out << "P5\n" << width << " " << height << "\n255\n";
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.put(static_cast<char>(value(x, y)));
}

// The samples of a binary 8-bit PGM as written by the program (header "P5", size, 255).
inline std::vector<std::uint8_t> read_pgm(const std::string& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> *width >> *height >> maxval;
  // Consumes the single whitespace byte after maxval so that the read starts at the first sample.
  in.get();
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height));
  in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  // A wrong magic or a short read yields an empty vector, though width and height keep whatever
  // was parsed.
  if (magic != "P5" || !in) samples.clear();
  return samples;
}

class Shell : public ::testing::Test {
 protected:
  // Each global record is reset before `start_shell`, so the shell starts from its defaults
  // whatever the previous test left behind.
  void SetUp() override {
    platform::reset_windows();
    reset_shell_state();
    reset_observer_rating();
    Pipeline_Buffers.slice_count = 0;
    Current_Image = Current_Image_Record{};
    // Exit requests are recorded in `exit_codes` instead of ending the test process.
    platform::set_exit_hook([this](int code) { exit_codes.push_back(code); });
    frame = start_shell();
    client = Shell_Windows.mdi_client;
  }
  void TearDown() override {
    platform::reset_windows();
    // The shell is ended before its state is reset, and pending results are released before
    // `reset_shell_state` clears them.
    end_shell();
    release_pending_results();
    reset_shell_state();
    reset_observer_rating();
    Pipeline_Buffers.slice_count = 0;
    // The output buffers are malloc'd (`single_monitor_16` puts its own here), so they are freed
    // and nulled so the next test starts without them.
    std::free(Pipeline_Buffers.output_image);
    std::free(Pipeline_Buffers.output_image16);
    Pipeline_Buffers.output_image = nullptr;
    Pipeline_Buffers.output_image16 = nullptr;
    Current_Image = Current_Image_Record{};
    platform::set_exit_hook({});
  }

  platform::Lresult command(platform::Window w, int number) {
    // The command number goes in the low word of wParam with a zero high word, and the handler's
    // return value is passed back.
    return platform::send_message(w, platform::msg_command, platform::make_wparam(unsigned(number), 0), 0);
  }
  platform::Window active_child() {
    return platform::window_from(platform::send_message(client, platform::msg_mdi_get_active));
  }
  std::vector<platform::Window> children_of_class(const std::string& name) {
    std::vector<platform::Window> out;
    // Only direct children of the MDI client are searched.
    for (platform::Window w : platform::children_of(client))
      if (platform::class_name_of(w) == name) out.push_back(w);
    return out;
  }

  // A study of CT slices named as given, each `side` pixels square, in `dir`.
  void write_study(const test_support::Temp_Dir& dir, const std::vector<std::string>& names, int side = 8) {
    for (const auto& name : names)
      write_ct_slice(dir.file(name), side, [](int x, int y) { return std::uint16_t(1000 + 10 * x + y); });
  }

  // A series monitor over the open study with 8-bit results value(i, x, y).
  platform::Window series_monitor(const std::string& title, std::uint8_t (*value)(int slice, int x, int y)) {
    for (std::size_t i = 0; i < Study_State.slices.size(); ++i) {
      // Height can be negative for a top-down image, so both sizes are taken as absolute values.
      const int w = std::abs(Study_State.slices[i].width), h = std::abs(Study_State.slices[i].height);
      auto* r = static_cast<std::uint8_t*>(std::malloc(std::size_t(w) * std::size_t(h) + 1));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) r[y * w + x] = value(int(i), x, y);
      // The buffers stay in `pending8`, which TearDown hands to `release_pending_results`.
      Study_State.pending8.push_back(r);
    }
    Study_State.pending_is_series = 1;
    Display_State.result_low_bit = 0;
    Display_State.result_high_bit = 8;
    // `open_monitor_window` reads the pending buffers and bit range, so they must be set first,
    // and the run number is counted only afterwards.
    const platform::Window w = open_monitor_window(title);
    ++Study_State.run_number;
    return w;
  }

  // A single-image monitor of width x height 16-bit results (i * 16), as a run on one
  // image of `folder` leaves it.
  platform::Window single_monitor_16(int width, int height, const std::string& folder = {}) {
    Current_Image.width = static_cast<std::int16_t>(width);
    // The height is stored negative, the same sign the shell's slices use for top-down rows.
    Current_Image.height = static_cast<std::int16_t>(-height);
    Current_Image.image_present = 1;
    auto* r = static_cast<std::uint16_t*>(std::malloc(sizeof(std::uint16_t) * std::size_t(width * height)));
    // Sample i is i * 16, so bits 4 and up hold i itself: i = 5 stores 80, and 80 >> 4 = 5.
    for (int i = 0; i < width * height; ++i) r[i] = std::uint16_t(i * 16);
    // TearDown frees this buffer.
    Pipeline_Buffers.output_image16 = r;
    Study_State.pending_is_series = 0;
    Display_State.result_low_bit = 4;
    Display_State.result_high_bit = 12;
    return open_monitor_window("Reconstruction 1 : one.pgm", folder);
  }

  platform::Window frame, client;
  std::vector<int> exit_codes;
};

}  // namespace shell_test
