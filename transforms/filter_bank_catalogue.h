// The fixed set of 60 wavelet filter banks and the display-name tables that
// the option and codec dialogs show. Built on first use (at start-up through
// the global reference below) and never changed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "transforms/filter_bank.h"

// Processing families of select_filter_bank.
enum Filter_Family : int { family_orthogonal = 0, family_biorthogonal = 1, family_experimental = 2 };

struct Filter_Bank_Catalogue_Record {
  static constexpr int bank_count = 60;

  Filter_Bank_Catalogue_Record();
  Filter_Bank_Catalogue_Record(const Filter_Bank_Catalogue_Record&) = delete;
  Filter_Bank_Catalogue_Record& operator=(const Filter_Bank_Catalogue_Record&) = delete;

  // Bank of codec filter number 1..59; null for any other number.
  const Filter_Bank* codec_bank(int number) const;
  // Bank of a processing family (0, 1, 2) and 1-based index; null outside the ranges.
  const Filter_Bank* family_bank(int family, int index) const;

  // In codec order; the last one (TAntonini) has no codec number.
  std::vector<Filter_Bank> banks;

  std::array<const char*, 59> codec_names{};
  std::uint8_t codec_name_count = 59;
  std::array<const char*, 27> orthogonal_names{};
  std::uint8_t orthogonal_count = 27;
  std::array<const char*, 29> biorthogonal_names{};
  std::uint8_t biorthogonal_count = 29;
  std::array<const char*, 4> experimental_names{};
  std::uint8_t experimental_count = 4;  // a pre-decomposition kernel of count + 2 means curvelets
  std::array<const char*, 24> lifting_names{};
  std::uint8_t lifting_name_count = 24;
  std::uint8_t integer_count = 24;

 private:
  // Position in `banks` of each family's index - 1.
  std::array<std::uint8_t, 27> orthogonal_banks_{};
  std::array<std::uint8_t, 29> biorthogonal_banks_{};
  std::array<std::uint8_t, 4> experimental_banks_{};
};

// Built once on first call; safe to use from other start-up code.
const Filter_Bank_Catalogue_Record& filter_bank_catalogue();

// The process-wide catalogue (bound during start-up to filter_bank_catalogue()).
extern const Filter_Bank_Catalogue_Record& Filter_Bank_Catalogue;
