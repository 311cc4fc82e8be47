// One object of a CT slice series segmented in three dimensions (a dark tissue region
// grown from a seed in the middle slice), its mask returned for one slice, results kept
// in the slot cache; and the single-slice growths of dark regions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "volume/seed_search.h"
#include "volume/series_cache.h"
#include "volume/volume_3d.h"

// How a series growth reaches its files: the folder of the result cache, a reader of one
// slice file into width x height 16-bit samples (x + y * width; false when the file cannot
// be read or has another size) and where an unreadable file (its name) or a name outside
// its series is reported.
struct Series_Access {
  std::string cache_folder;
  std::function<bool(const std::string& path, int width, int height, std::vector<std::uint16_t>& pixels)> read_slice;
  std::function<void(const std::string& message)> report;
};

// The program's own access: the cache in the program folder, files read with
// open_image_file (the requested file ends as the current image), reports in the message
// box "ERR".
Series_Access series_access_of_program();

// Fills mask (width x height bytes, 1 in the region) for the slice `file_name` of its
// series, or with a null file name for the single image in pixels. False, with the mask
// untouched and the reason reported, when the name is not among its series' files or a
// series file cannot be read: the series is refused rather than grown with a hole.
bool volume_region_grow(int width, int height, const std::uint16_t* pixels, std::uint8_t* mask, int offset, int low,
                        int high, const char* file_name, const Series_Access& access);

// In-place window filter of image (j, i at j + i * width): each element of the inner
// rectangle becomes the weighted sum of its window, written back at once so later
// windows see it; the rest becomes 0; values are truncated toward zero.
void box_filter_2d(int width, int height, int* image, int kernel_width, int kernel_height, const double* weights);
// The same sums taken from an unchanged copy of the image; only the inner rectangle is
// written back, the rest of the image keeps its values.
void box_filter_2d_copy(int width, int height, int* image, int kernel_width, int kernel_height, const double* weights);

// Rank 0: the largest value (its last position in raster order); rank r: the r-th
// distinct value below it (its first position), or the largest when fewer exist.
int find_peak_position(const int* image, int width, int height, int* x, int* y, int rank);

void find_series_seed(Volume_3D& volume, int low, int high, int* x, int* y, int* z, int attempt);
void centre_seed(const Volume_3D& volume, int* x, int* y, int* z);
int count_labelled_voxels(const Volume_3D& volume);
// Grows the tissue around the histogram's peak in 0 .. 99 in three dimensions (label -3),
// then each slice through the caller's window (label -2). A volume without any value in
// 0 .. 99 grows nothing.
void grow_from_tissue_peak(Volume_3D& volume, int low, int high, int x, int y, int z);

// Front growth from one seed in its slice, then over slice 0: labels -2.
void grow_fixed_front(Volume_3D& volume, double a, double b, int x, int y, int z, int width, int height);
void grow_adaptive_front(Volume_3D& volume, double a, double b, int x, int y, int z, int width, int height);

// Single-slice growths on the pixels smoothed with the 5 x 5 box filter.
void region_grow_slice(int width, int height, const std::uint16_t* pixels, std::uint8_t* mask, int offset, int low,
                       int high);
void region_grow_dark_fixed(int width, int height, const std::uint16_t* pixels, const std::uint8_t* region_mask,
                            int offset, double below, double above, std::uint8_t* result, std::int16_t shift);
void region_grow_dark_stats(int width, int height, const std::uint16_t* pixels, const std::uint8_t* region_mask,
                            int offset, double below, double above, std::uint8_t* result, std::int16_t shift);
void region_grow_dark_homogeneous(int width, int height, const std::uint16_t* pixels, const std::uint8_t* region_mask,
                                  int offset, double below, double above, std::uint8_t* result, std::int16_t shift);
void find_dark_seed(int width, int height, const std::uint16_t* pixels, const std::uint8_t* region_mask, int offset,
                    double below, double above, std::uint8_t* result, std::int16_t shift);
