/*
 * Runs one image through the chain of segmentation, optional pre-decomposition, a multiscale
 * transform and its inverse, error measurement, mapping to bytes and a histogram stage, then
 * writes the run report. process_image builds a Chain, and the Chain's stage methods share the
 * work image, output image, roi mask and roi_mean in Pipeline_Buffers, all read from
 * Processing_Options. The order matters: segmentation subtracts roi_mean from the work image, and
 * the error and byte-mapping steps add it back after reconstruction. Per-thread Chain_Memory keeps
 * large buffers between slices, and Level_Map publishes a level map only while a decomposition
 * runs.
 */
#include "pipeline/processing_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "pipeline/brain_segmentation.h"
#include "pipeline/coefficient_processing.h"
#include "pipeline/gaussian_mixture.h"
#include "pipeline/histogram_stage.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "pipeline/region_growing.h"
#include "pipeline/stroke_segmentation.h"
#include "pipeline/uwt_enhancement.h"
#include "transforms/curvelet_transform.h"
#include "transforms/dwt2d.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"
#include "transforms/hex_filter_set.h"
#include "transforms/hex_transform.h"
#include "transforms/int_lifting_2d.h"
#include "transforms/transform_threads.h"

// Reset to a default record at the start of every process_image call, so it only ever describes
// the latest run.
Run_Report_Record Run_Report;

namespace {

// Text longer than 1199 characters is cut off by snprintf, so every report line fits the fixed
// buffer.
std::string format(const char* f, auto... args) {
  char text[1200];
  std::snprintf(text, sizeof text, f, args...);
  return text;
}

// Right shift that brings source samples down to 8 bits. A 12-bit source gives 4 (4095 >> 4 =
// 255), and 8 bits or fewer give 0.
int view_shift() { return std::max(0, int(Pipeline_Buffers.source_bits) - 8); }

// Pixels per piece of the per-pixel passes shared among the transform threads.
constexpr std::size_t pixel_block = 16384;

// Memory the chain needs on every slice, kept between slices (per thread) so
// that a study does not take fresh pages for each: first touches of memory
// cost more than much of the work done in it.
struct Chain_Memory {
  // Backing store for Level_Map, resized in place so its capacity is reused from slice to slice.
  std::vector<std::uint8_t> level_map;
  // Curvelet input (filled from the work image) and curvelet reconstruction (copied back into it).
  Real_Matrix image, rebuilt;
  Curvelet_Coefficients coefficients;
};

// thread_local gives each thread its own buffers, and the returned reference stays valid for that
// thread's lifetime. Two live users on one thread (two Level_Maps, say) would share the same
// vector.
Chain_Memory& chain_memory() {
  thread_local Chain_Memory memory;
  return memory;
}

// The level map of a decomposition, set into Pipeline_Buffers while it lives.
class Level_Map final {
 public:
  // assign reuses the kept capacity and zeroes n entries before the pointer is published for the
  // transform code.
  explicit Level_Map(std::size_t n) : map_(chain_memory().level_map) {
    map_.assign(n, 0);
    Pipeline_Buffers.level_map = map_.data();
  }
  // Clearing the pointer when the scope ends keeps later stages from reading a map that belongs to
  // a finished decomposition.
  ~Level_Map() { Pipeline_Buffers.level_map = nullptr; }
  // Not copyable, so exactly one object clears the shared pointer.
  Level_Map(const Level_Map&) = delete;
  Level_Map& operator=(const Level_Map&) = delete;

 private:
  std::vector<std::uint8_t>& map_;
};

// The work image as the curvelet transform's input, in the kept matrix.
Real_Matrix& matrix_of_work(int width, int height) {
  Real_Matrix& m = chain_memory().image;
  m.resize_uncleared(width, height);  // every element is written below
  // The work image is row-major width by height, so pixel (x, y) is at y * width + x.
  const float* work = Pipeline_Buffers.work_image;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) m.at(x, y) = work[std::size_t(y) * width + x];
  return m;
}

// Inverse of matrix_of_work: the matrix values are narrowed to float and written back in the same
// row-major order.
void work_of_matrix(const Real_Matrix& m, int width, int height) {
  float* work = Pipeline_Buffers.work_image;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) work[std::size_t(y) * width + x] = float(m.at(x, y));
}

// Count, sum, mean, range over mask pixels 1, then: mask 1 previews the value
// and subtracts the mean from the work image; the other pixels get work 0 and
// (unless only_work) output 255.
void normalise_mask(const std::uint16_t* source, std::uint8_t* mask, std::size_t n, int smallest_start,
                    bool fall_back_to_reference, bool only_work) {
  const Mask_Statistics s = mask_statistics(source, mask, n, smallest_start);
  int mean = s.mean();
  // When the flag is set and the masked source sums to zero (an empty mask, for example), the
  // reference level is used in place of a mean of 0.
  if (fall_back_to_reference && s.sum == 0) mean = Pipeline_Buffers.reference_level;
  Pipeline_Buffers.roi_mean = mean;
  float* work = Pipeline_Buffers.work_image;
  std::uint8_t* out = Pipeline_Buffers.output_image;
  // The byte stretch spans the smallest to largest masked source values found above.
  const Byte_Stretch stretch(s.smallest, s.largest, std::size_t(s.count));
  // Each pixel is written independently of the others, so the blocks can run on any thread in any
  // order.
  parallel_blocks(n, pixel_block, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      if (mask[i] == 1) {
        out[i] = stretch(source[i]);
        work[i] -= float(mean);
      } else {
        work[i] = 0.0f;
        if (!only_work) out[i] = 255;
      }
    }
  });
}

// Per-call state of process_image. mask points at Pipeline_Buffers.roi_mask, and failed collects
// stage failures; process_image turns failed into report.ok and its return value.
struct Chain {
  Owner_Window owner;
  int width, height;
  std::size_t n;
  const std::uint8_t* view8;
  const std::uint16_t* source;
  std::uint16_t offset;
  bool quiet;
  // Set in process_image. It decides whether 3D region labels are flattened to 1 and whether the
  // stroke volume is seeded from the brain volume.
  bool labels_to_one;
  std::uint8_t* mask = nullptr;
  bool failed = false;

  // Region-growing labels of this slice from a series volume (made once per run) or the slice alone.
  void region_labels(std::uint8_t*& volume, int low, int high, std::uint8_t* into) {
    auto& b = Pipeline_Buffers;
    // Series mode needs volume pixels and a slice index inside 0..slice_count-1; anything else
    // grows regions on this slice alone.
    const bool series = b.volume_pixels && b.slice_count > 0 && b.slice_index >= 0 && b.slice_index < b.slice_count;
    if (series) {
      // volume is a reference to a Pipeline_Buffers pointer, so the whole volume is grown once, on
      // the first slice of a run. Later slices only copy their part, and the keeper releases it
      // with delete[].
      if (!volume) {
        volume = new std::uint8_t[std::size_t(b.slice_count) * n];
        region_grow_segment(b.volume_pixels, width, height, b.slice_count, b.reference_level, 0, low, high, volume);
      }
      // Copies the n labels of slice slice_index, e.g. slice 2 of 512x512 slices starts at offset
      // 2 * 262144.
      std::copy(volume + std::size_t(b.slice_index) * n, volume + std::size_t(b.slice_index + 1) * n, into);
    } else {
      region_grow_segment(source, width, height, 1, b.reference_level, 0, low, high, into);
    }
  }

  void brain_stage() {
    auto& o = Processing_Options;
    auto& b = Pipeline_Buffers;
    int mean = 0, count = 0, largest = 0, smallest = 0;
    // The mask arrives filled with 1. Methods outside 0..3 leave it unchanged and set roi_mean to
    // 0.
    switch (o.brain_method) {
      case 0:
        brain_segment_threshold(source, mask, mean, count, width, height);
        break;
      case 1:
        brain_segment_raytrace(source, mask, mean, count, width, height, largest, smallest);
        break;
      case 2: {
        int search = 1, seeds = 0, regions = 0;
        brain_segment_threshold_fill(source, mask, mean, count, width, height, search, 3, 30, b.reference_level, seeds,
                                     regions, largest, smallest);
        // No region found means no brain; process_image then releases the mask and returns 0.
        if (regions == 0) failed = true;
        break;
      }
      case 3: {
        const bool series = b.volume_pixels != nullptr;
        region_labels(b.volume_brain_mask, o.brain_low_threshold, o.brain_high_threshold, mask);
        std::int64_t sum = 0, pixels = 0;
        for (std::size_t i = 0; i < n; ++i)
          if (mask[i]) {
            sum += source[i], ++pixels;
            // Only in series mode with labels_to_one are nonzero labels flattened to 1. Otherwise
            // the grown label values stay in the mask.
            if (series && labels_to_one) mask[i] = 1;
          }
        // Integer mean of the source over nonzero mask pixels, or 0 for an empty mask, which
        // process_image then treats as failure.
        mean = pixels ? int(sum / pixels) : 0;
        break;
      }
      default:
        break;
    }
    // Read afterwards by stroke_stage, normalise_mask, byte mapping and error measurement.
    b.roi_mean = mean;
  }

  void stroke_stage() {
    auto& o = Processing_Options;
    auto& b = Pipeline_Buffers;
    switch (o.stroke_method) {
      case 0:
        stroke_segment_linear(source, mask, b.roi_mean, width, height);
        normalise_mask(source, mask, n, 4095, false, false);
        break;
      case 1:
        stroke_segment_nonlinear(source, mask, b.roi_mean, width, height, -20, 3);
        // Unlike cases 0 and 2, this uses the reference level as the mean when the masked sum is
        // zero, and it leaves the output of pixels outside the mask untouched.
        normalise_mask(source, mask, n, 65535, true, true);
        break;
      case 2:
        stroke_segment_adaptive(source, mask, b.roi_mean, width, height);
        normalise_mask(source, mask, n, 4095, false, false);
        break;
      case 3: {
        std::vector<std::uint8_t> labels(n);
        // In series mode without labels_to_one, the stroke volume starts as a copy of the brain
        // volume. region_labels then finds it already made and copies the slice instead of growing
        // regions with the stroke limits.
        if (b.volume_pixels && !labels_to_one && !b.volume_stroke_mask && b.volume_brain_mask && b.slice_count > 0) {
          b.volume_stroke_mask = new std::uint8_t[std::size_t(b.slice_count) * n];
          std::copy(b.volume_brain_mask, b.volume_brain_mask + std::size_t(b.slice_count) * n, b.volume_stroke_mask);
        }
        region_labels(b.volume_stroke_mask, o.stroke_low_limit, o.stroke_high_limit, labels.data());
        for (std::size_t i = 0; i < n; ++i)
          if (!(labels[i] == 1 && mask[i] == 1) && mask[i] != 0) mask[i] = 2;
        const Mask_Statistics s = mask_statistics(source, mask, n);
        float* work = b.work_image;
        std::uint8_t* out = b.output_image;
        for (std::size_t i = 0; i < n; ++i) {
          if (mask[i] == 1) {
            out[i] = std::uint8_t(stretch_to_byte(source[i], s.smallest, s.largest));
            work[i] -= float(b.roi_mean);
          } else {
            work[i] = 0.0f;
            // Mask-2 pixels are shown white; the output of mask-0 pixels is not touched here.
            if (mask[i] == 2) out[i] = 255;
          }
        }
        break;
      }
      default:
        break;
    }
  }

  void predecompose() {
    auto& o = Processing_Options;
    auto& b = Pipeline_Buffers;
    // The main-run levels, angles and all-scales flag are saved, overridden with the
    // predecomposition values, then restored at the end. There is no early return in between.
    const std::uint8_t levels = o.levels, angles = o.curvelet_angles;
    const std::int32_t all = o.all_scales_curvelets;
    o.levels = std::uint8_t(o.predecomposition_levels);
    o.curvelet_angles = std::uint8_t(o.predecomposition_angles);
    o.all_scales_curvelets = o.predecomposition_ac != 0;
    // Kernel indices below experimental_count + 2 pick a filter-bank wavelet; all higher indices
    // take the curvelet path.
    if (o.predecomposition_kernel < Filter_Bank_Catalogue.experimental_count + 2) {
      Filter_Bank_Wavelet* raw = nullptr;
      select_predecomposition_filter_bank(&raw);
      // The unique_ptr takes ownership of the wavelet the selection returned, so it is deleted on
      // every path.
      std::unique_ptr<Filter_Bank_Wavelet> wavelet(raw);
      if (wavelet) {
        Level_Map map(n);
        dwt2d_forward(std::uint16_t(height), wavelet.get());
        dwt2d_inverse(std::uint16_t(height), wavelet.get(), mask, view8, source, offset);
        // Only the wavelet path stores the pre-decomposed work image for this slice. The curvelet
        // path leaves the cache as it was.
        b.slice_cache.store(b.slice_index, b.work_image, width, height);
      }
    } else {
      Curvelet_Coefficients& c = chain_memory().coefficients;
      Real_Matrix& image = matrix_of_work(width, height);
      Real_Matrix& rebuilt = chain_memory().rebuilt;
      // Both transforms must return 0. If either fails, the work image keeps its values from
      // before and failed is set.
      if (curvelet_forward(width, height, o.levels, o.curvelet_angles, o.all_scales_curvelets, image, c,
                           &o.predecomposition_threshold) == 0 &&
          curvelet_inverse(width, height, o.levels, o.curvelet_angles, o.all_scales_curvelets, c, rebuilt) == 0)
        work_of_matrix(rebuilt, width, height);
      else
        failed = true;
    }
    o.levels = levels, o.curvelet_angles = angles, o.all_scales_curvelets = all;
  }

  // Decomposition, coefficient processing and reconstruction.
  void multiscale() {
    auto& o = Processing_Options;
    auto& b = Pipeline_Buffers;
    const auto rows = std::uint16_t(height);
    // The hexagonal transform takes precedence over every other choice. A null transform marks the
    // run as failed.
    if (o.hexagonal) {
      Hex_Filter_Set set;
      hex_load_filter_set(o.kernel_name, set);
      std::unique_ptr<Hex_Transform> hex = hex_forward(width, height, b.work_image, o.levels, set);
      if (!hex) {
        failed = true;
        return;
      }
      Level_Map map(n);
      // Decomposition 255 skips coefficient processing but still rebuilds the work image from the
      // transform.
      if (o.decomposition != 255) process_dwt_coefficients(height, source, mask, hex.get());
      hex->hex_inverse(b.work_image);
      return;
    }
    if (o.kernel_2d == 3) {
      Curvelet_Coefficients& c = chain_memory().coefficients;
      Real_Matrix& image = matrix_of_work(width, height);
      Real_Matrix& rebuilt = chain_memory().rebuilt;
      if (curvelet_forward(width, height, o.levels, o.curvelet_angles, o.all_scales_curvelets, image, c,
                           &o.curvelet_threshold) != 0 ||
          curvelet_inverse(width, height, o.levels, o.curvelet_angles, o.all_scales_curvelets, c, rebuilt) != 0) {
        failed = true;
        return;
      }
      work_of_matrix(rebuilt, width, height);
      b.slice_cache.store(b.slice_index, b.work_image, width, height);
      return;
    }
    // Decompositions 4 and 255 have no separable filter-bank transform, so the work image passes
    // on unchanged.
    if (o.decomposition == 4 || o.decomposition == 255) return;
    // Line length for the integer lifting is the larger side, e.g. 512 for a 512x256 image.
    const auto line = std::uint16_t(std::max(width, height));
    if (o.reversible) {
      Level_Map map(n);
      if (!int_wavelet_forward(rows, line)) {
        failed = true;
        return;
      }
      process_dwt_coefficients(height, source, mask, nullptr);
      int_wavelet_inverse(rows, line);
      return;
    }
    // Decomposition 3 with reversible off has no transform here, so the work image is left as it
    // is.
    if (o.decomposition > 2) return;
    Filter_Bank_Wavelet* raw = nullptr;
    select_filter_bank(&raw);
    std::unique_ptr<Filter_Bank_Wavelet> wavelet(raw);
    if (!wavelet) {
      failed = true;
      return;
    }
    // The undecimated path needs no Level_Map: extra_enhance_uwt takes the place of
    // process_dwt_coefficients.
    if (o.uwt) {
      uwt2d_forward(rows, wavelet.get());
      extra_enhance_uwt(height, mask);
      uwt2d_inverse(rows, wavelet.get(), mask, view8, source, offset);
    } else {
      Level_Map map(n);
      dwt2d_forward(rows, wavelet.get());
      process_dwt_coefficients(height, source, mask, nullptr);
      dwt2d_inverse(rows, wavelet.get(), mask, view8, source, offset);
    }
  }

  void map_to_bytes() {
    const auto& o = Processing_Options;
    const auto& b = Pipeline_Buffers;
    const float* work = b.work_image;
    std::uint8_t* out = b.output_image;
    if (o.brain_segmentation || o.stroke_segmentation || o.segmentation_on) {
      int largest = 0, smallest = 255;
      // Rebuilt value relative to the reference level: offset + work + 0.5 + roi_mean, truncated.
      // For example offset 0, work 3.6, roi_mean 40 and reference 20 give trunc(44.1) - 20 = 24.
      auto value = [&](std::size_t i) {
        return std::int16_t(std::int32_t(std::trunc(offset + work[i] + 0.5f + float(b.roi_mean))) - b.reference_level);
      };
      // Per-pixel passes over fixed blocks on the transform threads; the
      // range of each block is merged after (whole numbers: any order).
      const std::size_t blocks = (n + pixel_block - 1) / pixel_block;
      // Each block starts with high 0 and low 255, so the merged range always reaches at least 0
      // and at most 255. Values from -50 to -5, for example, give smallest -50 and largest 0.
      std::vector<std::pair<int, int>> ranges(blocks, {0, 255});
      parallel_blocks(n, pixel_block, [&](std::size_t first, std::size_t end) {
        // Each block writes only its own entry, indexed by first / pixel_block, so the threads
        // share no counters.
        auto& [high, low] = ranges[first / pixel_block];
        for (std::size_t i = first; i < end; ++i)
          if (mask[i]) {
            const int v = value(i);
            if (v > high) high = v;
            if (v < low) low = v;
          }
      });
      for (const auto& [high, low] : ranges) largest = std::max(largest, high), smallest = std::min(smallest, low);
      const Byte_Stretch stretch(smallest, largest, n);
      parallel_blocks(n, pixel_block, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
          if (mask[i])
            out[i] = stretch(std::int32_t(std::trunc(offset + work[i] + 0.5f + float(b.roi_mean - b.reference_level))));
      });
    } else {
      const int shift = view_shift();
      parallel_blocks(n, pixel_block, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
          if (mask[i]) out[i] = std::uint8_t(std::int16_t(std::int32_t(std::trunc(offset + work[i] + 0.5f))) >> shift);
      });
    }
  }

  void histogram_stage() {
    const auto& o = Processing_Options;
    std::uint8_t* out = Pipeline_Buffers.output_image;
    if (o.adaptive_histogram == 1) {
      // The CLAHE range is taken over the whole output image, mask or not.
      unsigned largest = 0, smallest = 255;
      for (std::size_t i = 0; i < n; ++i) largest = std::max<unsigned>(largest, out[i]), smallest = std::min<unsigned>(smallest, out[i]);
      const int regions = std::max(1, o.clahe_regions);
      // Each side is rounded up to a multiple of the region count, e.g. width 500 with 8 regions
      // gives 504.
      const int w2 = (width + regions - 1) / regions * regions, h2 = (height + regions - 1) / regions * regions;
      if (w2 != width || h2 != height) {
        std::vector<std::uint8_t> padded(std::size_t(w2) * h2);
        for (int y = 0; y < h2; ++y)
          for (int x = 0; x < w2; ++x)
            padded[std::size_t(y) * w2 + x] = out[std::size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)];
        clahe_u8(padded.data(), w2, h2, smallest, largest, regions, regions, o.clahe_bins, o.clahe_clip);
        for (int y = 0; y < height; ++y)
          std::copy_n(&padded[std::size_t(y) * w2], width, out + std::size_t(y) * width);
      } else {
        clahe_u8(out, width, height, smallest, largest, regions, regions, o.clahe_bins, o.clahe_clip);
      }
    }
    // Modes 2 and 3 skip both global equalisation and the refill outside the mask here.
    if (o.adaptive_histogram == 0 || o.adaptive_histogram == 1) {
      if (o.histogram_equalization) equalize_output_in_mask(height, mask);
      const int shift = view_shift();
      parallel_blocks(n, pixel_block, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i)
          if (mask[i] == 0) out[i] = std::uint8_t(source[i] >> shift);
      });
    }
  }
};

// Builds the report strings from the options alone; no image data is read.
void build_texts(Run_Report_Record& r) {
  const auto& o = Processing_Options;
  const char* kernel = o.kernel_name.c_str();
  const int levels = o.levels;
  if (!o.multiscale_on) {
    r.multiscale = "No multiscale decomposition";
  } else if (o.kernel_kind == 1) {
    const char* family[] = {"Orthogonal", "Biorthogonal", "Experimental"};
    // decomposition 0..2 indexes the family names, and 3 is the integer lifting.
    if (o.decomposition <= 2)
      r.multiscale = format(o.uwt ? "%s UWT 1D kernel %s levels %d" : "%s 1D kernel %s levels %d",
                            family[o.decomposition], kernel, levels);
    else if (o.decomposition == 3)
      r.multiscale = format("Integer 1D kernel %s levels %d", kernel, levels);
    else
      r.multiscale = "Lifting 1D kernel not implemented";
  } else if (o.kernel_kind == 2 && o.hexagonal) {
    r.multiscale = format("HEX 2D kernel %s levels %d", kernel, levels);
  } else if (o.kernel_kind == 2 && o.kernel_2d == 3) {
    r.multiscale = format("Curvelets angles %d threshold %.2f levels %d", int(o.curvelet_angles),
                          double(o.curvelet_threshold), levels);
  } else if (o.kernel_kind == 2) {
    r.multiscale = "2D kernel not implemented";
  } else {
    r.multiscale = format(o.reversible ? "DyadicRev kernel %s levels %d" : "Dyadic kernel %s levels %d", kernel, levels);
  }

  if (!o.segmentation_on) {
    r.segmentation = "No segmentation";
  } else if (!o.brain_segmentation && !o.stroke_segmentation) {
    r.segmentation = "GMM segmentation";
  } else {
    r.segmentation.clear();
    const char* brain[] = {"Brain thresholding low %d high %d", "Brain raytracing low %d high\t%d",
                           "Brain regiongrowing low %d high %d", "Brain regiongrowing (3D) low %d high %d"};
    // Methods above 3 add no brain text, and the stroke text is appended after any brain text.
    if (o.brain_segmentation && o.brain_method <= 3)
      r.segmentation = format(brain[o.brain_method], o.brain_low_threshold, o.brain_high_threshold);
    const char* stroke[] = {" Stroke linearthreshold low %d high %d flex %.2f", " Stroke nonlinear low %d high %d flex %.2f",
                            " Stroke adaptive low %d high %d flex %.2f", " Stroke regiongrowing low %d high %d flex %.2f"};
    if (o.stroke_segmentation && o.stroke_method <= 3)
      r.segmentation += format(stroke[o.stroke_method], o.stroke_low_limit, o.stroke_high_limit,
                               double(o.stroke_flexible));
  }
  // Appended to whatever segmentation text was built, including "No segmentation".
  if (r.reference_cleared) r.segmentation += " (reference level 0: brain and stroke segmentation switched off)";

  const int dl = o.denoise_level_low, dh = o.denoise_level_high;
  const double p = o.denoise_power, t = o.denoise_threshold, f = o.denoise_flexibility;
  switch (o.denoise_method) {
    case 0: r.denoising = format("LowLev %d HighLev %d LocPowerLaw power %.2f", dl, dh, p); break;
    case 1: r.denoising = format("LowLev %d HighLev %d ContextPowerLaw power %.2f context %d", dl, dh, p, o.denoise_context_size); break;
    case 2: r.denoising = format("LowLev %d HighLev %d SoftThresholding threshold %.2f", dl, dh, t); break;
    case 3: r.denoising = format("LowLev %d HighLev %d SemiSoftThresholding threshold %.2f flexibility %.2f", dl, dh, t, f); break;
    case 4: r.denoising = format("LowLev %d HighLev %d Garrot threshold %.2f flexibility %.2f", dl, dh, t, f); break;
    case 5: r.denoising = format("LowLev %d HighLev %d Adaptive power %.2f threshold %.2f", dl, dh, p, t); break;
    case 6: r.denoising = format("LowLev %d HighLev %d Flexible flexibility %.2f", dl, dh, f); break;
    default: r.denoising = "No denoising"; break;
  }
  const int cl = o.contrast_level_low, ch = o.contrast_level_high;
  const double cp = o.contrast_power, r1 = o.contrast_range1, r2 = o.contrast_range2, r3 = o.contrast_range3;
  switch (o.contrast_method) {
    case 0: r.contrast = format("LowLev %d HighLev %d LocPowerLaw power %.2f", cl, ch, cp); break;
    case 1: r.contrast = format("LowLev %d HighLev %d ContextPowerLaw power %.2f context %d", cl, ch, cp, o.contrast_context_size); break;
    case 2: r.contrast = format("LowLev %d HighLev %d LowEnh power %.2f range1 %.2f range2 %.2f range3 %.2f", cl, ch, cp, r1, r2, r3); break;
    case 3: r.contrast = format("LowLev %d HighLev %d MiddleEnh power %.2f range1 %.2f range2 %.2f range3 %.2f", cl, ch, cp, r1, r2, r3); break;
    case 4: r.contrast = format("LowLev %d HighLev %d HighEnh power %.2f range1 %.2f range2 %.2f range3 %.2f", cl, ch, cp, r1, r2, r3); break;
    case 5: r.contrast = format("LowLev %d HighLev %d Adaptive power %.2f power2 %.2f", cl, ch, cp, double(o.contrast_power2)); break;
    case 6: r.contrast = format("LowLev %d HighLev %d MultiScaleAHE power %.2f", cl, ch, cp); break;
    default: r.contrast = "No contrast enhancement"; break;
  }
  const char* adaptive[] = {"CLAHE", "AHE", "PAHE"};
  const int a = o.adaptive_histogram;
  // Modes 1..3 index the names at a - 1; any other mode reports only whether global equalisation
  // is on.
  if (a >= 1 && a <= 3)
    r.visualisation = format(o.histogram_equalization ? "GlobalHistEqual & %s contex %d out %d clip %.2f"
                                                      : "%s contex %d out %d clip %.2f",
                             adaptive[a - 1], o.clahe_regions, o.clahe_bins, double(o.clahe_clip));
  else
    r.visualisation = o.histogram_equalization ? "GlobalHistEqual" : "No histogram corrections";
}

}  // namespace

std::int64_t measure_errors_in_mask(const std::uint8_t*, const std::uint16_t* source, std::uint16_t height,
                                    double& sum, int& largest, std::uint16_t offset, const std::uint8_t* mask) {
  const std::size_t n = std::size_t(Pipeline_Buffers.width) * height;
  const float* work = Pipeline_Buffers.work_image;
  const float mean = float(Pipeline_Buffers.roi_mean);
  // Error of the reconstruction with roi_mean added back, against the source read as a signed
  // 16-bit value.
  auto error_at = [&](std::size_t i) {
    const int r = int(std::trunc(offset + work[i] + 0.5f + mean));
    return std::abs(r - int(std::int16_t(source[i])));
  };
  // Squares of errors up to 2^20 summed as whole numbers over fixed blocks on
  // the transform threads: while the total stays below 2^53 every sum in the
  // order of the pixels is exact too, so both give the same double.
  constexpr int exact_error = 1 << 20;
  struct Part {
    std::uint64_t squares = 0;
    std::int64_t measured = 0;
    int largest = 0;
  };
  const std::size_t blocks = (n + pixel_block - 1) / pixel_block;
  std::vector<Part> parts(blocks);
  parallel_blocks(n, pixel_block, [&](std::size_t first, std::size_t end) {
    Part& p = parts[first / pixel_block];
    for (std::size_t i = first; i < end; ++i) {
      if (mask[i] != 1) continue;
      const int e = error_at(i);
      // Capping each error at 2^20 keeps every square at or below 2^40, so the per-block sums
      // cannot overflow 64 bits. For example, 1000 pixels with error 3 add 9000.
      p.squares += std::uint64_t(std::min(e, exact_error)) * std::uint64_t(std::min(e, exact_error));
      p.largest = std::max(p.largest, e);
      ++p.measured;
    }
  });
  std::uint64_t squares = 0;
  std::int64_t measured = 0;
  // The starting largest value comes from the caller and is carried into the result.
  int top = largest;
  for (const Part& p : parts) squares += p.squares, measured += p.measured, top = std::max(top, p.largest);
  // The block sums are used only when the caller's sum starts at zero and no error reaches the
  // cap. Otherwise the pixels are measured again one by one, added onto the incoming sum.
  if (sum == 0.0 && top < exact_error && squares < (std::uint64_t(1) << 53)) {
    sum = double(squares);
    largest = top;
    return measured;
  }
  // The count restarts, because this pass replaces the blocked count rather than adding to it.
  measured = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (mask[i] != 1) continue;
    const int e = error_at(i);
    sum += double(e) * double(e);
    largest = std::max(largest, e);
    ++measured;
  }
  return measured;
}

std::int64_t difference_image(const std::uint8_t* view8, const std::uint16_t*, std::uint16_t height, double& sum,
                              int& largest, std::uint16_t offset) {
  const std::size_t n = std::size_t(Pipeline_Buffers.width) * height;
  const float* work = Pipeline_Buffers.work_image;
  std::uint8_t* out = Pipeline_Buffers.output_image;
  for (std::size_t i = 0; i < n; ++i) {
    // The reconstruction is clamped to 0..255 so it compares with the 8-bit view on the same
    // scale.
    const int r = std::clamp(int(std::trunc(offset + work[i] + 0.5f)), 0, 255);
    const int e = std::abs(r - int(view8[i]));
    out[i] = std::uint8_t(e);
    sum += double(e) * double(e);
    largest = std::max(largest, e);
  }
  // Every pixel is measured, mask or not.
  return std::int64_t(n);
}

int process_image(Owner_Window owner, std::uint16_t height, const std::uint8_t* view8, const std::uint16_t* source,
                  std::uint16_t offset, int quiet) {
  auto& o = Processing_Options;
  auto& b = Pipeline_Buffers;
  // The report is reset before the argument checks, so a rejected call reports ok false with empty
  // texts.
  Run_Report = Run_Report_Record{};
  Run_Report_Record& report = Run_Report;
  const std::uint32_t start = pipeline_tick_count();
  if (!source || !b.work_image || !b.output_image || b.width == 0 || height == 0) {
    report.ok = false;
    return 0;
  }
  // labels_to_one starts true here and is recomputed on the next line.
  Chain chain{owner, b.width, height, std::size_t(b.width) * height, view8, source, offset, quiet != 0, true};
  // false only when the brain and stroke thresholds match and the integer part of stroke_flexible
  // equals brain_trace.
  chain.labels_to_one = !(o.brain_low_threshold == o.stroke_low_limit && o.brain_high_threshold == o.stroke_high_limit &&
                          int(o.stroke_flexible) == int(o.brain_trace));
  b.roi_mean = 0;
  // A reference level of 0 switches brain and stroke segmentation off in the options themselves.
  if (b.reference_level == 0) {
    // The settings keep this for later runs; the report says that it happened.
    report.reference_cleared = o.brain_segmentation || o.stroke_segmentation;
    o.brain_segmentation = 0;
    o.stroke_segmentation = 0;
  }
  const std::size_t n = chain.n;

  // A mask kept for this slice is reused as it stands: segmentation is skipped and only the
  // normalising pass runs.
  if (b.roi_mask) {
    chain.mask = b.roi_mask;
    normalise_mask(source, chain.mask, n, 4095, false, false);
  } else {
    // The new mask is owned through Pipeline_Buffers.roi_mask and released with delete[] by its
    // keeper, or by drop_mask below.
    b.roi_mask = chain.mask = new std::uint8_t[n];
    std::fill(chain.mask, chain.mask + n, std::uint8_t(1));
    auto drop_mask = [&] {
      delete[] b.roi_mask;
      b.roi_mask = nullptr;
    };
    // The brain stage runs whenever stroke segmentation is on too, since stroke_stage works inside
    // the brain mask and its roi_mean.
    if (o.brain_segmentation || o.stroke_segmentation) {
      chain.brain_stage();
      if (!chain.failed && std::none_of(chain.mask, chain.mask + n, [](std::uint8_t m) { return m != 0; }))
        chain.failed = true;  // no brain at all, whichever method looked
      if (chain.failed) {
        // No seed window or an empty brain: nothing to process, and an all-zero
        // mask is not kept (it would turn every later run of the slice white).
        drop_mask();
        report.ok = false;
        build_texts(report);
        return 0;
      }
      if (o.stroke_segmentation) {
        chain.stroke_stage();
      } else {
        // Brain only: mask-1 pixels lose the mean and all others are zeroed. The output is filled
        // later.
        for (std::size_t i = 0; i < n; ++i) b.work_image[i] = chain.mask[i] == 1 ? b.work_image[i] - float(b.roi_mean) : 0.0f;
      }
    } else if (!o.segmentation_on) {
      // No segmentation: the mask stays all 1 and the output starts as the full 8-bit preview of
      // the source.
      for (std::size_t i = 0; i < n; ++i) b.output_image[i] = std::uint8_t(source[i] >> view_shift());
    } else {
      const bool classified = gmm_segment(owner, height, source, chain.quiet);
      // An all-zero mask after the mixture model is released and ends the run. A failed
      // classification with some mask left still runs on, but returns 0.
      if (std::none_of(chain.mask, chain.mask + n, [](std::uint8_t m) { return m != 0; })) {
        drop_mask();
        chain.mask = nullptr;
      }
      if (!classified) chain.failed = true;
      if (!chain.mask) {
        report.ok = false;
        build_texts(report);
        return 0;
      }
    }
  }

  if (o.predecomposition) chain.predecompose();
  // The cache load comes after predecompose, which may itself have stored this slice.
  if (o.use_slice_cache) b.slice_cache.load(b.slice_index, b.work_image, chain.width, chain.height);

  double error_sum = 0.0;
  int largest_error = 0;
  std::int64_t measured = 0;
  // Peak is 2^bits - 1 with bits clamped to 8..16, e.g. 4095 for a 12-bit source. The difference
  // view compares 8-bit values, so it uses 255.
  int peak = (1 << std::clamp<int>(b.source_bits, 8, 16)) - 1;
  if (o.multiscale_on) {
    chain.multiscale();
    if (o.extra_difference_view) {
      measured = difference_image(view8, source, height, error_sum, largest_error, offset);
      peak = 255;
    } else {
      measured = measure_errors_in_mask(view8, source, height, error_sum, largest_error, offset, chain.mask);
    }
    chain.map_to_bytes();
  }
  // Runs even without a multiscale transform, so pixels outside the mask always get the source
  // preview in modes 0 and 1.
  chain.histogram_stage();

  report.elapsed_ms = pipeline_tick_count() - start;
  report.error_sum = error_sum;
  report.largest_error = largest_error;
  report.measured_pixels = measured;
  report.peak = peak;
  report.ok = !chain.failed;
  build_texts(report);
  // The mean square error is taken over the pixels measured (the brain mask, or
  // every pixel for the difference view) and the PSNR against the source's peak.
  const double mse = measured ? error_sum / double(measured) : 0.0;
  report.text = format("PROCESSING OPTIONS \n\tMultiscale: %s\n\tSegmentation: %s\n\tDenoising: %s\n\tContrastEnh: "
                       "%s\n\tVisualization: %s\n\n",
                       report.multiscale.c_str(), report.segmentation.c_str(), report.denoising.c_str(),
                       report.contrast.c_str(), report.visualisation.c_str());
  report.text += format("OUTPUT CHARAKTERISTICS \n\tProcessing Time: %d ms\n", int(report.elapsed_ms));
  report.text += format("\tMean Square Error:  %.3f\n", mse);
  report.text += format("\tMaximum Error:  %d\n", largest_error);
  report.text += format("\tMeasured Pixels:  %lld\n", static_cast<long long>(measured));
  // Left out when the error sum is zero, since the MSE would then be 0. For example, peak 4095
  // with MSE 4 gives 10 * log10(4095^2 / 4), about 66.22.
  if (error_sum != 0.0)
    report.text += format("\tPeak Signal to Noise Ratio: %.3f (peak %d)\n",
                          10.0 * std::log10(double(peak) * double(peak) / mse), peak);
  // Quiet runs show no box; the report stays in Run_Report.
  if (!quiet) pipeline_message_box(owner, report.text, "RESULTS");
  // A chain that failed after the checks still returns 0, even though the report text was written.
  return chain.failed ? 0 : 1;
}

// Same as process_image with quiet 0, so the "RESULTS" box is always shown.
int process_image_and_report(Owner_Window owner, std::uint16_t height, const std::uint8_t* view8,
                             const std::uint16_t* source, std::uint16_t offset) {
  return process_image(owner, height, view8, source, offset, 0);
}
