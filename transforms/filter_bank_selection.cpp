/*
 * Looks up the catalogue bank named by the current processing options and stores a newly allocated
 * wavelet object over it in *out, or null when the lookup finds no bank. select_codec_filter_bank
 * also returns 1 or 0 to tell which happened.
 */
#include "transforms/filter_bank_selection.h"

#include "pipeline/processing_options.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

void store(const Filter_Bank* bank, Filter_Bank_Wavelet** out) {
  *out = bank != nullptr ? new Filter_Bank_Wavelet(*bank) : nullptr;
}

}  // namespace

void select_filter_bank(Filter_Bank_Wavelet** out) {
  store(filter_bank_catalogue().family_bank(Processing_Options.decomposition, Processing_Options.filter_type), out);
}

void select_predecomposition_filter_bank(Filter_Bank_Wavelet** out) {
  store(filter_bank_catalogue().family_bank(family_experimental, Processing_Options.predecomposition_kernel), out);
}

int select_codec_filter_bank(Filter_Bank_Wavelet** out) {
  store(filter_bank_catalogue().codec_bank(Processing_Options.filter_type), out);
  return *out != nullptr ? 1 : 0;
}
