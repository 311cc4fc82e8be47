/*
 * Checks how a Filter_Bank derives its four filters from one or two coefficient tables according
 * to kind, with each filter framed by first, centre and size, and that copies of
 * Filter_Bank_Filter and Filter_Bank are deep and survive self-assignment. Kind 0 takes one table
 * and derives the high pass from it, kind 1 reads the second table as the synthesis low pass, and
 * kind 2 reads it as the analysis high pass.
 */
#include "transforms/filter_bank.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Returns a copy of the taps, so comparisons do not depend on the filter's lifetime.
std::vector<float> taps(const Filter_Bank_Filter& f) { return f.coefficients; }

TEST(FilterBank, TwoTapOrthogonalDerivesHighPassAndCopies) {
  const float a[] = {0.6f, 0.8f};
  // Arguments: kind, then the table, its length and its first index, then the same for a second
  // table, which kind 0 does not use.
  const Filter_Bank bank(0, a, 2, 0, nullptr, 0, 0);
  EXPECT_EQ(bank.analysis_high.first, 0);
  // With first at 0 the high pass is a1, -a0 = (0.8, -0.6), and the synthesis filters equal the
  // analysis ones.
  EXPECT_EQ(taps(bank.analysis_high), (std::vector<float>{0.8f, -0.6f}));
  EXPECT_EQ(taps(bank.synthesis_low), taps(bank.analysis_low));
  EXPECT_EQ(bank.synthesis_low.first, bank.analysis_low.first);
  EXPECT_EQ(taps(bank.synthesis_high), taps(bank.analysis_high));
  EXPECT_EQ(bank.synthesis_high.first, bank.analysis_high.first);
  // Separate objects with their own taps.
  EXPECT_NE(bank.synthesis_low.coefficients.data(), bank.analysis_low.coefficients.data());
}

TEST(FilterBank, FourTapOrthogonalHighPassFrame) {
  const float h[] = {1.0f, 2.0f, 3.0f, 4.0f};
  const Filter_Bank bank(0, h, 4, 0, nullptr, 0, 0);
  // The high pass starts at 1 minus the last low-pass index, 1 - 3 = -2, and centre is -first.
  EXPECT_EQ(bank.analysis_high.first, -2);
  EXPECT_EQ(bank.analysis_high.centre, 2);
  // Tap order -2, -1, 0, 1: h3, -h2, h1, -h0.
  EXPECT_EQ(taps(bank.analysis_high), (std::vector<float>{4.0f, -3.0f, 2.0f, -1.0f}));
}

TEST(FilterBank, BiorthogonalFramesFollowTheOtherTable) {
  std::vector<float> a(9, 1.0f), b(7, 1.0f);
  const Filter_Bank bank(1, a.data(), 9, -4, b.data(), 7, -3);
  // Synthesis low has B's 7 taps from -3, analysis high starts at 1 - 3 = -2, and synthesis high
  // has A's 9 taps from 1 - 4 = -3.
  EXPECT_EQ(bank.synthesis_low.size, 7);
  EXPECT_EQ(bank.synthesis_low.first, -3);
  EXPECT_EQ(bank.analysis_high.size, 7);
  EXPECT_EQ(bank.analysis_high.first, -2);
  EXPECT_EQ(bank.synthesis_high.size, 9);
  EXPECT_EQ(bank.synthesis_high.first, -3);
  // first -3 is odd: the reversal of B starts with +; g[n] = (-1)^n b[1 - n].
  for (int n = bank.analysis_high.first; n <= bank.analysis_high.last(); ++n) {
    const float expected = (n % 2 == 0 ? 1.0f : -1.0f) * bank.synthesis_low.tap(1 - n);
    EXPECT_EQ(bank.analysis_high.tap(n), expected) << n;
  }
}

TEST(FilterBank, KindTwoTableIsTheAnalysisHighPass) {
  const float a[] = {1, 2, 3, 4, 5, 6};
  const float b[] = {7, 8, 9, 10, 11, 12};
  const Filter_Bank bank(2, a, 6, -2, b, 6, -2);
  EXPECT_EQ(taps(bank.analysis_high), (std::vector<float>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(bank.analysis_high.first, -2);
  EXPECT_EQ(bank.synthesis_low.first, -2);
  EXPECT_EQ(bank.synthesis_high.first, -2);
  // With kind 2 both synthesis filters are the tables with alternating signs starting positive:
  // synthesis low from B, synthesis high from A.
  EXPECT_EQ(taps(bank.synthesis_low), (std::vector<float>{7, -8, 9, -10, 11, -12}));
  EXPECT_EQ(taps(bank.synthesis_high), (std::vector<float>{1, -2, 3, -4, 5, -6}));
}

TEST(FilterBank, StartingSignFollowsParityOfNegativeFirst) {
  const float a[] = {1, 1, 1};
  // first -1 is odd: the alternating reversal starts with +.
  const Filter_Bank odd(0, a, 3, -1, nullptr, 0, 0);
  // With first -1 the high pass starts at 0, where the sign is positive; with first -2 it starts
  // at 1, where the sign is negative.
  EXPECT_EQ(taps(odd.analysis_high), (std::vector<float>{1, -1, 1}));
  EXPECT_EQ(odd.analysis_high.first, 0);
  const Filter_Bank even(0, a, 3, -2, nullptr, 0, 0);
  EXPECT_EQ(taps(even.analysis_high), (std::vector<float>{-1, 1, -1}));
  // Kind 2: u starts at -1 for an odd first A.
  const float b[] = {1, 1, 1};
  const Filter_Bank kind2(2, a, 3, -1, b, 3, -1);
  EXPECT_EQ(taps(kind2.synthesis_high), (std::vector<float>{-1, 1, -1}));
}

TEST(FilterBank, NullValuesGiveZeroTaps) {
  // Null values give five zero taps, with centre = -first = 2.
  const Filter_Bank_Filter f(5, -2, nullptr);
  EXPECT_EQ(f.size, 5);
  EXPECT_EQ(f.centre, 2);
  EXPECT_EQ(taps(f), std::vector<float>(5, 0.0f));
}

TEST(FilterBank, CopiesAreDeepAndSelfCopySafe) {
  const float v[] = {1.5f, -2.5f, 3.5f};
  auto source = std::make_unique<Filter_Bank_Filter>(3, -1, v);
  Filter_Bank_Filter copy;
  copy.copy_from(*source);
  Filter_Bank_Filter constructed(*source);
  // Freeing the source after both copies shows that each copy owns its taps.
  source.reset();
  EXPECT_EQ(taps(copy), (std::vector<float>{1.5f, -2.5f, 3.5f}));
  EXPECT_EQ(copy.first, -1);
  EXPECT_EQ(taps(constructed), taps(copy));

  // A self-copy through copy_from, and an assignment through an alias, must leave taps and size
  // unchanged.
  copy.copy_from(copy);
  EXPECT_EQ(taps(copy), (std::vector<float>{1.5f, -2.5f, 3.5f}));
  Filter_Bank_Filter& alias = copy;
  copy = alias;
  EXPECT_EQ(taps(copy), (std::vector<float>{1.5f, -2.5f, 3.5f}));
  EXPECT_EQ(copy.size, 3);

  const float a[] = {0.6f, 0.8f};
  auto bank = std::make_unique<Filter_Bank>(0, a, 2, 0, nullptr, 0, 0);
  Filter_Bank bank_copy(*bank);
  // The bank copy outlives the original, and self-assignment keeps its kind and taps.
  bank.reset();
  EXPECT_EQ(taps(bank_copy.analysis_high), (std::vector<float>{0.8f, -0.6f}));
  Filter_Bank& bank_alias = bank_copy;
  bank_copy = bank_alias;
  bank_copy.copy_from(bank_copy);
  EXPECT_EQ(taps(bank_copy.synthesis_high), (std::vector<float>{0.8f, -0.6f}));
  EXPECT_EQ(bank_copy.kind, 0);
}

}  // namespace
