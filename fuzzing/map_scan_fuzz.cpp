// Map-scan decoders of the MBWT experiment: the first byte picks the type (0 normal,
// 1 Peano, 2 zerotree) and the levels, the second the sides, the third the low band's
// most frequent byte that the zerotree encoder hands over; the rest is "buf.bbb".
#include "experiments/map_scan.h"
#include "fuzzing/experiment_caller.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 3) return 0;
  const auto type = static_cast<std::uint8_t>(data[0] % 3);
  const fuzz::Mbwt_Layout layout = fuzz::mbwt_layout(static_cast<std::uint8_t>(data[0] / 3), data[1]);
  fuzz::mbwt_plane(layout);
  Mapscan_Map.low_band_mode = data[2];
  fuzz::write_file("buf.bbb", data + 3, size - 3);
  fuzz::survives([&] { mapscan_decode(static_cast<std::uint16_t>(layout.height), type); });
  return 0;
}
