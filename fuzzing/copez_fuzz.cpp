// COPEZ decoder of the MBWT experiment: the first two bytes pick the layout (levels,
// sides), the rest holds the streams the decoder reads ("daneLL.dat", "daneSR.dat",
// "mapaZN.dat", "znaki.dat", "daneDO.dat", each but the last behind its length). As in
// the experiment, an encoding comes first: the decoder reads only streams an encoder
// left. The encoding is slow and only its mark counts (the streams are replaced), so it
// runs again only once a decoding has ended normally and cleared the mark.
#include <iterator>

#include "experiments/copez.h"
#include "fuzzing/experiment_caller.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 2) return 0;
  const fuzz::Mbwt_Layout layout = fuzz::mbwt_layout(data[0], data[1]);
  const auto rows = static_cast<std::uint16_t>(layout.height);
  int basic_size = 0;
  static bool encode = true;
  if (encode) {
    fuzz::mbwt_plane(layout);
    if (!fuzz::survives([&] { copez_encode(0, &basic_size, rows); })) return 0;
  }
  static const char* const read[] = {copez_stream_files[0], copez_stream_files[1], copez_stream_files[3],
                                     copez_stream_files[4], copez_stream_files[5]};
  const auto streams = fuzz::split_files(data + 2, size - 2, std::size(read));
  for (std::size_t i = 0; i < streams.size(); ++i) fuzz::write_file(read[i], streams[i]);
  fuzz::mbwt_plane(layout);
  encode = fuzz::survives([&] { copez_decode(0, &basic_size, rows); });
  return 0;
}
