/*
 * Checks that the select_* functions read the global Processing_Options, write a newly made
 * Filter_Bank_Wavelet or nullptr through their out pointer, and that the object's filters point
 * into the expected catalogue bank. bank_under recovers that bank by address, and TearDown resets
 * the options so one test's settings do not reach the next.
 */
#include "transforms/filter_bank_selection.h"

#include <gtest/gtest.h>

#include <memory>

#include "pipeline/processing_options.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

class FilterBankSelection : public testing::Test {
 protected:
  void TearDown() override { reset_processing_options(); }
};

// Placeholder for "whatever *out held before": the selectors overwrite it.
Filter_Bank_Wavelet* const stale = reinterpret_cast<Filter_Bank_Wavelet*>(0x10);

const Filter_Bank* bank_under(const Filter_Bank_Wavelet* w) {
  if (w == nullptr) return nullptr;
  const auto& cat = filter_bank_catalogue();
  for (const Filter_Bank& b : cat.banks) {
    // Matched by the address of analysis_low; the other three filters and the extension must then
    // come from that same bank.
    if (w->analysis_low == &b.analysis_low) {
      EXPECT_EQ(w->analysis_high, &b.analysis_high);
      EXPECT_EQ(w->synthesis_low, &b.synthesis_low);
      EXPECT_EQ(w->synthesis_high, &b.synthesis_high);
      EXPECT_EQ(w->extension, b.kind);
      return &b;
    }
  }
  ADD_FAILURE() << "object over no catalogue bank";
  return nullptr;
}

TEST_F(FilterBankSelection, FamilyAndIndex) {
  const auto& cat = filter_bank_catalogue();
  struct Case {
    int family, index;
    const Filter_Bank* bank;
  } cases[] = {
      {0, 1, cat.codec_bank(44)},  {0, 27, cat.codec_bank(50)}, {1, 28, cat.codec_bank(1)},
      {1, 1, cat.codec_bank(12)},  {2, 4, &cat.banks[59]},      {2, 1, cat.codec_bank(41)},
      {0, 0, nullptr},             {0, 28, nullptr},            {1, 30, nullptr},
      {2, 5, nullptr},             {3, 11, nullptr},            {4, 1, nullptr},
      {255, 1, nullptr},
  };
  for (const Case& c : cases) {
    Processing_Options.decomposition = static_cast<std::uint8_t>(c.family);
    Processing_Options.filter_type = static_cast<std::uint8_t>(c.index);
    Filter_Bank_Wavelet* w = stale;
    select_filter_bank(&w);
    // Owns the result, which may be nullptr, so each object made is deleted at the end of its
    // iteration.
    std::unique_ptr<Filter_Bank_Wavelet> owned(w);
    EXPECT_EQ(bank_under(w), c.bank) << c.family << "/" << c.index;
  }
}

TEST_F(FilterBankSelection, PredecompositionKernel) {
  const auto& cat = filter_bank_catalogue();
  for (int k = 0; k <= 6; ++k) {
    Processing_Options.predecomposition_kernel = static_cast<std::uint8_t>(k);
    Filter_Bank_Wavelet* w = stale;
    select_predecomposition_filter_bank(&w);
    std::unique_ptr<Filter_Bank_Wavelet> owned(w);
    // Kernels 1 to 4 map to family 2's banks, while 0, 5 and 6 expect no object.
    EXPECT_EQ(bank_under(w), k >= 1 && k <= 4 ? cat.family_bank(2, k) : nullptr) << k;
  }
}

TEST_F(FilterBankSelection, CodecNumber) {
  const auto& cat = filter_bank_catalogue();
  for (int t = 0; t <= 61; ++t) {
    Processing_Options.filter_type = static_cast<std::uint8_t>(t);
    Filter_Bank_Wavelet* w = stale;
    const int made = select_codec_filter_bank(&w);
    std::unique_ptr<Filter_Bank_Wavelet> owned(w);
    EXPECT_EQ(bank_under(w), cat.codec_bank(t)) << t;
    // The return is nonzero exactly for codec numbers 1 to 59.
    EXPECT_EQ(made != 0, t >= 1 && t <= 59) << t;
  }
}

TEST_F(FilterBankSelection, EachCallMakesItsOwnObject) {
  Processing_Options.filter_type = 44;
  Filter_Bank_Wavelet* first = nullptr;
  Filter_Bank_Wavelet* second = nullptr;
  select_codec_filter_bank(&first);
  select_codec_filter_bank(&second);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  delete first;
  const float in[] = {1.0f, 3.0f};
  float out[2];
  second->forward_1d(in, out, 2, 1);
  // Both low-pass taps are 0.70710677, so the first output is each input times that tap, summed.
  EXPECT_EQ(out[0], 1.0f * 0.70710677f + 3.0f * 0.70710677f);
  delete second;
  // Deleting the objects leaves the catalogue bank with its two taps.
  EXPECT_EQ(filter_bank_catalogue().codec_bank(44)->analysis_low.coefficients.size(), 2u);
}

}  // namespace
