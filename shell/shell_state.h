// The shell's process-wide records: the slices of the open study as the study windows
// show them, the slices of the monitor windows, the open study with its runs and pending
// results, the display settings and the study window's working state, the window handles
// and menus, and the windows of the sequence monitor. All live for the whole process and
// start with the defaults given here; nothing here is saved.
//
// Ownership of the raw pointers, as the windows hand them around:
// - `pixels16`, `pixels8` (when it is not the DIB's bits) and the pending results are
//   std::malloc'd and released with std::free by their owner;
// - `roi_mask` is the chain's mask (new[]), released with delete[];
// - a `dib` is owned by the record that holds it (released with delete), and its bits
//   go with it;
// - a study's buffers belong to `Study_State.slices`, released when its study window is
//   destroyed; a single-image study window owns the buffers of its own copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "images/current_image.h"
#include "platform/dib.h"
#include "platform/handles.h"

// One slice as a study window shows it.
struct Slice_View {
  std::int32_t compressible = 0;      // 1 for a PGM or PGX file (the JPEG2000 and JPEG-LS commands need it)
  platform::Dib* dib = nullptr;       // the slice's grey display image
  std::uint8_t* pixels8 = nullptr;    // 8-bit samples, or the DIB's bits for a 16-bit image
  std::uint16_t* pixels16 = nullptr;  // 16-bit samples, null for an 8-bit image
  std::uint8_t* dib_bits = nullptr;   // the DIB's bits
  std::int16_t width = 0;
  std::int16_t height = 0;  // every use takes its magnitude
  std::uint8_t low_bit = 0;
  std::uint8_t high_bit = 0;
  std::int32_t pixel_offset = 0;     // subtracted before window/level; the water level of a run
  float sign_offset = 0.0f;          // smallest stored value the reader took off a signed DICOM image
  std::int32_t is_series = 0;        // 1 for a slice of a study, 0 for a single image
  std::int32_t process = 0;          // Start Detection processes the slice only when 1
  Slice_View* own_block = nullptr;   // a window's own copy: the copy itself; null in Study_State.slices
  platform::Window window;           // the study window that shows the slice
  std::uint8_t* roi_mask = nullptr;  // cached brain mask of the slice's last run, or null
  // The file the slice was read from. Captions change with the Process flag and the
  // window/level; names shown to the user and folders to scan are taken from here.
  std::string source_path;
  // The folder the study's slices (or the single image) were read from: the study log and
  // the result folders of the window's commands lie there, whatever was opened since.
  std::string folder;
};

// One slice as a monitor window shows it.
struct Monitor_Slice {
  platform::Dib* dib = nullptr;       // owned by the record
  std::uint8_t* pixels8 = nullptr;    // single-image 8-bit result (owned), else the DIB's bits
  std::uint16_t* pixels16 = nullptr;  // single-image 16-bit result (owned), else null
  std::uint8_t* dib_bits = nullptr;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::uint8_t low_bit = 0;
  std::uint8_t high_bit = 0;  // also the bit count given to the image writer
  std::int32_t pixel_offset = 0;
  // A reconstruction of a signed image: the smallest value its reader took off the samples
  // (Slice_View::sign_offset), which a PGX gets back. 0 for every other result.
  float sign_offset = 0.0f;
  std::int32_t is_series = 0;
  platform::Window window;
  Monitor_Slice* own_block = nullptr;  // single image: the record itself (heap); series: null
  std::int32_t monitor_number = 0;     // the run number when the window was made
  std::int32_t stroke_sites = 0;       // bit set of the stroke sites marked last
  std::int32_t from_saved = 0;         // 1 when built from a saved result folder
  std::string folder;                  // the folder of the slices shown (Slice_View::folder)
  std::string file;                    // series: the title of the slice's own file
};

// The open study (one at a time). Its slice count is Pipeline_Buffers.slice_count
// (0 for a single image).
struct Study_State_Record {
  // The folder of the file chosen last, without a trailing separator. A study's commands
  // take the folder of its own slices (Slice_View::folder, Monitor_Slice::folder).
  std::string study_folder;
  std::string open_path;   // full path chosen in the frame's open dialog
  std::string open_title;  // file title of open_path
  std::vector<std::string> slice_files;
  // Windows hold pointers into this vector: it is resized only while no study window is open.
  std::vector<Slice_View> slices;
  std::int32_t slice_index = 0;  // the slice every study window and series monitor shows
  std::int32_t scan_status = 0;
  std::int32_t run_number = 0;
  // One vector per series monitor window, in creation order. Windows hold pointers to the
  // elements; appending or removing a vector moves no element of another.
  std::vector<std::vector<Monitor_Slice>> monitors;
  std::vector<std::uint16_t*> pending16;  // per-slice results waiting for the next monitor window
  std::vector<std::uint8_t*> pending8;
  std::int32_t pending_is_series = 0;
  std::int32_t preset_step = -1;  // Run chain: -1 idle, 0..4 the chain's presets, 5 or 6 a single preset
  // The study windows whose Run chain completed since they were opened. A study or image
  // opened anew is not among them: its Run opens its saved results or processes it.
  std::vector<platform::Window> processed;
  std::int32_t drop_cached_masks = 0;
  std::int32_t run_after_open = 0;
  std::uint32_t run_start = 0;
  std::vector<std::string> saved_files;
  std::vector<Monitor_Slice> saved_slices;
  std::int32_t comparison_pending = 0;
  std::int32_t accuracy_pending = 0;
};

// Display settings and the working state of the study window procedure. The window
// width and level are the loader's Display_Window_Level, so that a newly loaded image is
// drawn with the settings the windows show.
struct Display_State_Record {
  std::int32_t& window_width = Display_Window_Level.window_width;  // 90; kept in 2..256 by the mouse
  float& window_level = Display_Window_Level.window_level;         // centre plus 128; 158.0
  std::int32_t wl_mouse = 1;       // left drag changes window/level (1) or moves the zoom centre (0)
  std::int32_t original_size = 1;  // 1:1 view
  std::int32_t zoom = 0;           // zoom x2 mode
  std::int32_t zoom_drawn = 0;     // the last paint used the zoom view
  std::int32_t zoom_centre_x = 0;
  std::int32_t zoom_centre_y = 0;
  std::int32_t button_down = 0;
  std::int32_t anchor_x = 0, anchor_y = 0;
  std::int32_t last_x = 0, last_y = 0;
  std::uint8_t result_low_bit = 0;  // bit window of the next monitor window
  std::uint8_t result_high_bit = 0;
  std::int16_t image_width = 0;  // image size of the active child, for its scroll ranges
  std::int16_t image_height = 0;
  Slice_View* current_view = nullptr;  // the record the study window procedure works on
  platform::Menu popup_menu;
  std::string title_text;  // the active study window's file path, a run's slice path, a chosen file name
  std::string file_title;  // file name of the active study window's file
};

struct Shell_Windows_Record {
  platform::Window frame;
  platform::Window mdi_client;
  platform::Menu menu_init, menu_open, menu_recon, menu_rect;
  platform::Menu window_menu_init, window_menu_open, window_menu_rect;  // all null
  std::string program_folder;                                           // with its trailing separator
  std::uint32_t child_style = 0x70000;                                  // minimise box | maximise box | thick frame
};

// The windows of the sequence monitor, one entry per file of its folder (the tables grow
// with the folder).
struct Sequence_Monitor_Record {
  std::vector<platform::Window> study_windows;       // file i at i
  std::vector<platform::Window> histogram_windows;   // file i at i + 1 (index 0 holds no window)
  std::vector<platform::Window> multiscale_windows;  // file i at i
  std::int32_t position = 0;                         // taken modulo count at each use
  std::int32_t count = 0;
};

extern Study_State_Record Study_State;
extern Display_State_Record Display_State;
extern Shell_Windows_Record Shell_Windows;
extern Sequence_Monitor_Record Sequence_Monitor;

// The product title of every caption and warning box, and the frame's class name.
inline constexpr const char* product_title = "Kestrova 1.0";

// Fills the record from Current_Image, taking over its display image (Current_Image.dib
// is left empty; the pixel buffers now belong to the record's owner).
void fill_slice_view(Slice_View& view, int is_series);

// Releases what a study slice or a single image's copy owns: its 16-bit samples, or its
// 8-bit samples unless they are the DIB's bits, its mask and its DIB. The record is
// cleared of them.
void release_slice_view(Slice_View& view);

// Releases the pending results of a series run and empties both vectors.
void release_pending_results();

// Whether the study window's Run chain completed since the window was opened; marking
// it again, or clearing it, changes that window alone.
bool study_processed(platform::Window study);
void mark_study_processed(platform::Window study, bool processed);

// Back to the defaults (tests and fresh starts). Frees nothing: windows own the buffers.
void reset_shell_state();
