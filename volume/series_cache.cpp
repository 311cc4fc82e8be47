/*
 * Finds the files of a numbered series and keeps a disk cache of masks in slot files tmpN.rgv. A
 * slot file holds six little-endian int32 values (width, height, slices, low, high, name count),
 * then each name as a length and its bytes. After the names come one width*height byte plane per
 * name, 1 where the label is not label_outside, and finally the int32 offset. rgv_cache_lookup
 * tries slots 1 to 5 in order and copies one slice's plane out on a full match. rgv_cache_store
 * overwrites the slot with the oldest write time, or a missing one.
 */
#include "volume/series_cache.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

struct File_Closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File_Handle = std::unique_ptr<std::FILE, File_Closer>;

// Byte order is fixed little-endian, whatever the host.
bool read_int(std::FILE* f, std::int32_t& value) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                    static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

bool write_int(std::FILE* f, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                              static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
  return std::fwrite(b, 1, 4, f) == 4;
}

}  // namespace

int file_readable(const std::string& path) {
  File_Handle f(std::fopen(path.c_str(), "rb"));
  return f ? 1 : 0;
}

void series_file_list(const std::string& file_name, std::vector<std::string>& names, int max_count) {
  names.clear();
  std::string base, extension;
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string::npos) {
    extension = file_name;
  } else {
    base = file_name.substr(0, dot);
    extension = file_name.substr(dot + 1);
  }
  std::string digits;
  const std::size_t underscore = base.rfind('_');
  if (underscore == std::string::npos) {
    digits = base;
    base.clear();
  } else {
    digits = base.substr(underscore + 1);
    base = base.substr(0, underscore + 1);
  }
  const std::size_t width = digits.size();
  for (int n = 1; n <= max_count; ++n) {
    std::string number = std::to_string(n);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    const std::string name = base + number + "." + extension;
    if (name.size() > 1023) continue;
    if (file_readable(name)) names.push_back(name);
  }
}

// Answers -1 when the file cannot be opened and -2 when its time cannot be read. Otherwise it
// answers 0, with the time as nanoseconds since the file clock's epoch.
int file_last_write_time(const std::string& path, std::int64_t& nanoseconds) {
  if (!file_readable(path)) return -1;
  std::error_code error;
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return -2;
  nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return 0;
}

std::uint64_t file_write_stamp(const std::string& path) {
  std::int64_t ns = 0;
  if (file_last_write_time(path, ns) != 0) return 0;
  // Shifted so that any existing slot ranks after a missing one (0).
  return static_cast<std::uint64_t>(ns) - static_cast<std::uint64_t>(INT64_MIN);
}

std::string rgv_slot_path(const std::string& folder, int slot) {
  std::string prefix = folder;
  // An empty folder gives a relative path such as tmp3.rgv.
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix.push_back('/');
  return prefix + "tmp" + std::to_string(slot) + ".rgv";
}

// Answers -1 when the slot file is missing, 0 on any short read or mismatch, and 1 after copying
// the slice's plane. The stored slice count is read but not compared, and names must match in
// order.
int rgv_slot_matches(const std::string& slot_path, std::uint8_t* mask, int slice, const Rgv_Request& request) {
  File_Handle f(std::fopen(slot_path.c_str(), "rb"));
  if (!f) return -1;
  std::int32_t width, height, slices, low, high, count;
  if (!read_int(f.get(), width) || !read_int(f.get(), height) || !read_int(f.get(), slices) ||
      !read_int(f.get(), low) || !read_int(f.get(), high) || !read_int(f.get(), count))
    return 0;
  if (width != request.width || height != request.height || low != request.low || high != request.high ||
      count != static_cast<std::int32_t>(request.names.size()) || slice < 0 || slice >= count)
    return 0;
  std::string name;
  for (const std::string& wanted : request.names) {
    std::int32_t length;
    if (!read_int(f.get(), length) || length != static_cast<std::int32_t>(wanted.size())) return 0;
    name.resize(static_cast<std::size_t>(length));
    if (length > 0 && std::fread(name.data(), 1, name.size(), f.get()) != name.size()) return 0;
    if (name != wanted) return 0;
  }
  const long masks_start = std::ftell(f.get());
  const long long plane = static_cast<long long>(width) * height;
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(plane));
  // The requested slice's plane starts at masks_start + plane * slice, and the offset lies after
  // all count planes.
  if (std::fseek(f.get(), static_cast<long>(masks_start + plane * slice), SEEK_SET) != 0 ||
      std::fread(stored.data(), 1, stored.size(), f.get()) != stored.size())
    return 0;
  std::int32_t offset;
  if (std::fseek(f.get(), static_cast<long>(masks_start + plane * count), SEEK_SET) != 0 || !read_int(f.get(), offset) ||
      offset != request.offset)
    return 0;
  // The mask is written only here, so a miss leaves the caller's buffer unchanged.
  std::copy(stored.begin(), stored.end(), mask);
  return 1;
}

int rgv_cache_lookup(std::uint8_t* mask, int slice, const Rgv_Request& request) {
  for (int slot = 1; slot <= 5; ++slot) {
    const int answer = rgv_slot_matches(rgv_slot_path(request.folder, slot), mask, slice, request);
    if (answer == -1) return 0;  // slots fill in order: no later one exists
    if (answer == 1) return 1;
  }
  return 0;
}

void rgv_cache_store(const Volume_3D& volume, const Rgv_Request& request, int slot_count) {
  if (volume.labels.empty() || static_cast<int>(request.names.size()) > volume.slices) return;
  // Missing slots stamp 0, so they are chosen first. On equal stamps the lower slot number wins.
  int chosen = 1;
  std::uint64_t oldest = file_write_stamp(rgv_slot_path(request.folder, 1));
  for (int slot = 2; slot <= slot_count; ++slot) {
    const std::uint64_t stamp = file_write_stamp(rgv_slot_path(request.folder, slot));
    if (stamp < oldest) {
      oldest = stamp;
      chosen = slot;
    }
  }
  // Mode wb+ truncates the chosen slot before writing.
  File_Handle f(std::fopen(rgv_slot_path(request.folder, chosen).c_str(), "wb+"));
  if (!f) return;
  bool ok = write_int(f.get(), volume.width) && write_int(f.get(), volume.height) && write_int(f.get(), volume.slices) &&
            write_int(f.get(), request.low) && write_int(f.get(), request.high) &&
            write_int(f.get(), static_cast<std::int32_t>(request.names.size()));
  for (const std::string& name : request.names)
    ok = ok && write_int(f.get(), static_cast<std::int32_t>(name.size())) &&
         std::fwrite(name.data(), 1, name.size(), f.get()) == name.size();
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(volume.width) * volume.height);
  for (std::size_t z = 0; ok && z < request.names.size(); ++z) {
    for (int y = 0; y < volume.height; ++y)
      for (int x = 0; x < volume.width; ++x)
        plane[static_cast<std::size_t>(y) * volume.width + x] =
            volume.labels(x, y, static_cast<int>(z)) != label_outside ? 1 : 0;
    ok = std::fwrite(plane.data(), 1, plane.size(), f.get()) == plane.size();
  }
  ok = ok && write_int(f.get(), request.offset);
  if (!ok) {
    // A slot left half written would be a miss anyway; drop it.
    f.reset();
    std::remove(rgv_slot_path(request.folder, chosen).c_str());
  }
}
