// Dequantisers of the MBWT experiment: the first byte picks the method (0 CTSUQ, 1 UTQ,
// 2 thresholdUTQ, 3 deadzoneUTQ, 4 new) and the levels, the second the sides; the rest
// holds the coefficient byte plane (cut or filled with zeros to the sides), "bi.out"
// (the escape flags) and "bib.out" (the escape words), each but the last behind its
// length. The files are opened, read and closed as the experiment does.
#include <algorithm>
#include <vector>

#include "experiments/mbwt_quantisers.h"
#include "fuzzing/experiment_caller.h"
#include "fuzzing/fuzz_support.h"
#include "pipeline/pipeline_buffers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 2) return 0;
  const int method = data[0] % 5;
  const fuzz::Mbwt_Layout layout = fuzz::mbwt_layout(static_cast<std::uint8_t>(data[0] / 5), data[1]);
  std::vector<std::uint8_t>& plane = fuzz::mbwt_plane(layout);
  const auto files = fuzz::split_files(data + 2, size - 2, 3);
  std::copy_n(files[0].begin(), std::min(files[0].size(), plane.size()), plane.begin());
  static std::vector<float> coefficients;
  coefficients.assign(plane.size(), 0.0f);
  Pipeline_Buffers.work_image = coefficients.data();
  fuzz::write_file(mbwt_flags_file, files[1]);
  fuzz::write_file(mbwt_spare_file, fuzz::Bytes{});
  fuzz::write_file(mbwt_words_file, files[2]);
  fuzz::survives([&] {
    mbwt_open_bit_files_for_input();
    mbwt_dequantise(method, static_cast<std::uint16_t>(layout.height));
  });
  mbwt_close_bit_files();
  return 0;
}
