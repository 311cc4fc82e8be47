/*
 * Runs reversible integer lifting, or a filter-bank wavelet, in place over the shared float work
 * image, driven by the global processing options. Each public call picks its steps from the
 * current filter type and checks that an image exists. It then builds a decomposition plan and
 * hands run_decomposition a per-line operation that truncates the samples to integers, applies the
 * chosen step and writes them back as floats. The two layouts calls share
 * Processing_Options.levels: the forward raises it by the plan's added levels and the inverse
 * subtracts them before planning, so the inverse must see the value the forward left.
 */
#include "transforms/int_lifting_2d.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "transforms/decomposition_passes.h"
#include "transforms/filter_bank_wavelet.h"
#include "transforms/integer_lifting_steps.h"

namespace {

// The step each direction chose last; a filter type outside 1..24 keeps it
// (the setting is read afresh at every call, a stale one is not an error).
Lifting_Forward_Image_Bw chosen_forward = nullptr;
Lifting_Inverse_Image_Bw chosen_inverse = nullptr;

// Both lookups use the same type, so they succeed or fail together. The pointers are the even-line
// steps, which are always called with no lone last sample.
void choose_steps() {
  const int type = Processing_Options.filter_type;
  if (auto step = lifting_filter_forward_image_bw(type)) chosen_forward = step;
  if (auto step = lifting_filter_inverse_image_bw(type)) chosen_inverse = step;
}

// Clamping first keeps huge float values inside int range before the cast. The cast then truncates
// toward zero, so -2.7 becomes -2 and 3.9 becomes 3.
int clamp_to_int(float v) { return static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f)); }

// Integer line operation over n floats in place, with buffers of the longest line.
class Integer_Lines {
 public:
  explicit Integer_Lines(int longest)
      : in_(static_cast<std::size_t>(longest)), out_(static_cast<std::size_t>(longest)) {}

  // With n = 7, m = 3: samples 0..5 are transformed and sample 6 keeps its value. The forward
  // leaves the lows in the first m places and the highs in the next m. The inverse reads them back
  // from the same places, so both directions agree on the layout.
  void operator()(float* line, int n, bool inverse) {
    for (int i = 0; i < n; ++i) in_[static_cast<std::size_t>(i)] = clamp_to_int(line[i]);
    const int m = n / 2;
    if (m > 0) {
      int* in = in_.data();
      int* out = out_.data();
      if (inverse) {
        chosen_inverse(m, in, in + m, out);
      } else {
        chosen_forward(m, in, out, out + m);
      }
      std::copy_n(out, 2 * m, in);
    }
    for (int i = 0; i < n; ++i) line[i] = static_cast<float>(in_[static_cast<std::size_t>(i)]);
  }

 private:
  std::vector<int> in_;
  std::vector<int> out_;
};

bool have_image(std::uint16_t rows) {
  return Pipeline_Buffers.work_image != nullptr && Pipeline_Buffers.width != 0 && rows != 0;
}

int longest_line(std::uint16_t rows, std::uint16_t line_length) {
  // A short line-length argument never shrinks the buffers below the image's sides.
  return std::max({int{rows}, int{Pipeline_Buffers.width}, int{line_length}});
}

// One set of line buffers and one column buffer, each of the longest length, are reused for every
// row and column the plan visits.
void run_integer(const Decomposition_Plan& plan, std::uint16_t rows, std::uint16_t line_length, bool inverse) {
  const int longest = longest_line(rows, line_length);
  Integer_Lines lines(longest);
  std::vector<float> column(static_cast<std::size_t>(longest));
  run_decomposition(plan, Pipeline_Buffers.work_image, Pipeline_Buffers.width, inverse, column.data(),
                    [&](float* line, int n) { lines(line, n, inverse); });
}

void run_wavelet(const Decomposition_Plan& plan, std::uint16_t rows, std::uint16_t line_length, bool inverse,
                 Filter_Bank_Wavelet* wavelet) {
  run_wavelet_decomposition(plan, Pipeline_Buffers.work_image, Pipeline_Buffers.width, longest_line(rows, line_length),
                            inverse, *wavelet);
}

// Clears width * rows bytes; a map that was never allocated is left alone.
void clear_level_map(std::uint16_t rows) {
  if (Pipeline_Buffers.level_map == nullptr) return;
  std::fill_n(Pipeline_Buffers.level_map, static_cast<std::size_t>(Pipeline_Buffers.width) * rows, std::uint8_t{0});
}

}  // namespace

// On failure the level map is zeroed so that later stages see nothing to process. On success it is
// filled only after the transform has run.
bool int_wavelet_forward(std::uint16_t rows, std::uint16_t line_length) {
  choose_steps();
  if (chosen_forward == nullptr || !have_image(rows)) {
    clear_level_map(rows);
    return false;
  }
  const int width = Pipeline_Buffers.width;
  const int levels = Processing_Options.levels;
  run_integer(plan_dyadic(width, rows, levels, false), rows, line_length, false);
  fill_dyadic_level_map(Pipeline_Buffers.level_map, width, rows, levels, false);
  return true;
}

// Unlike the forward call, this leaves the level map untouched.
bool int_wavelet_inverse(std::uint16_t rows, std::uint16_t line_length) {
  choose_steps();
  if (chosen_inverse == nullptr || !have_image(rows)) return false;
  run_integer(plan_dyadic(Pipeline_Buffers.width, rows, Processing_Options.levels, false), rows, line_length, true);
  return true;
}

// The integer steps are looked up only when the reversible path will use them.
bool int_wavelet_forward_layouts(std::uint16_t rows, std::uint16_t line_length, Filter_Bank_Wavelet* wavelet) {
  const bool reversible = Processing_Options.reversible != 0;
  if (reversible) choose_steps();
  const Decomposition_Plan plan =
      plan_decomposition(Processing_Options.decomposition, Pipeline_Buffers.width, rows, Processing_Options.levels,
                         Codec_Settings.additional_levels, Structure_Family::integer_layouts);
  if (!plan.known || !have_image(rows)) return false;
  if (reversible ? chosen_forward == nullptr : wavelet == nullptr) return false;
  if (reversible) {
    run_integer(plan, rows, line_length, false);
  } else {
    run_wavelet(plan, rows, line_length, false, wavelet);
  }
  // Reached only after a successful transform: levels 3 with two added levels becomes 5. The
  // uint8_t cast wraps above 255.
  Processing_Options.levels = static_cast<std::uint8_t>(Processing_Options.levels + plan.added_levels);
  return true;
}

bool int_wavelet_inverse_layouts(std::uint16_t rows, std::uint16_t line_length, Filter_Bank_Wavelet* wavelet) {
  const bool reversible = Processing_Options.reversible != 0;
  if (reversible) choose_steps();
  bool done = false;
  const int structure = Processing_Options.decomposition;
  // Only structures 4, 6 and 7 subtract the extra levels. For example, 5 on entry with two
  // additional levels gives 3, and std::max keeps the result from going negative.
  const int added = (structure == 4 || structure == 6 || structure == 7) ? Codec_Settings.additional_levels : 0;
  // The value read on entry includes the extra levels the forward call added.
  const int levels = std::max(0, Processing_Options.levels - added);
  const Decomposition_Plan plan = plan_decomposition(structure, Pipeline_Buffers.width, rows, levels,
                                                     Codec_Settings.additional_levels, Structure_Family::integer_layouts);
  if (plan.known && have_image(rows) && (reversible ? chosen_inverse != nullptr : wavelet != nullptr)) {
    // The reduced level count is written back only when the transform runs; on failure the raised
    // value stays.
    Processing_Options.levels = static_cast<std::uint8_t>(levels);
    if (reversible) {
      run_integer(plan, rows, line_length, true);
    } else {
      run_wavelet(plan, rows, line_length, true, wavelet);
    }
    done = true;
  }
  // On the non-reversible path the wavelet is deleted whether or not the transform ran, so the
  // caller must not use it after this call.
  if (!reversible) delete wavelet;
  return done;
}
