// The files of a numbered slice series, and the cache of grown results in five slot
// files "tmp<n>.rgv" of the program folder.
//
// Slot layout (32-bit signed little-endian integers): width, height, slices, low, high,
// name count n, n records (length, then the name's bytes), n masks of width x height
// bytes (1 in the region), then the pixel offset of the run. A slot matches a request
// only with the same size, window, offset and file list; a slot of another size, a
// truncated slot or one without the offset is a miss.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "volume/volume_3d.h"

// Existing files of the series that `file_name` belongs to (base_<number>.<extension>,
// numbers 1 .. max_count written with at least as many digits as the given one), in
// number order.
void series_file_list(const std::string& file_name, std::vector<std::string>& names, int max_count);

// 1 when the file opens for binary reading.
int file_readable(const std::string& path);

// Last-write time in nanoseconds since the epoch: 0, -1 when the file cannot be opened,
// -2 when its time cannot be read.
int file_last_write_time(const std::string& path, std::int64_t& nanoseconds);

// The slot's age for eviction: its last-write time, 0 when unreadable or missing. Finer
// than the file system's coarse stamps so that slots written in one session differ.
std::uint64_t file_write_stamp(const std::string& path);

struct Rgv_Request {
  std::string folder;  // the program folder
  int width = 0, height = 0;
  int offset = 0, low = 0, high = 0;
  std::vector<std::string> names;
};

std::string rgv_slot_path(const std::string& folder, int slot);

// -1 when the slot cannot be opened, 0 when it holds another result (or is damaged),
// 1 with the mask of list entry `slice` in `mask` (width x height bytes).
int rgv_slot_matches(const std::string& slot_path, std::uint8_t* mask, int slice, const Rgv_Request& request);
// 1 when one of the slots 1 .. 5 holds the result of this request.
int rgv_cache_lookup(std::uint8_t* mask, int slice, const Rgv_Request& request);
// Writes the volume's result (labels not -1) into the oldest of slot_count slots; the
// first missing slot goes first.
void rgv_cache_store(const Volume_3D& volume, const Rgv_Request& request, int slot_count);
