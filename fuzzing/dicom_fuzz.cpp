// DICOM readers: the input as a ".dcm" file, read by dicom_read (every image), by the image
// loader (open_image_file: the first image, turned grey and drawn) and by the small one-pass
// reader.
#include "fuzzing/fuzz_support.h"
#include "images/current_image.h"
#include "images/dicom/dicom_file_reader.h"
#include "images/dicom/dicom_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  fuzz::write_file("input.dcm", data, size);
  Dicom_Image* images = nullptr;
  int count = 0;
  if (dicom_read("input.dcm", &images, &count, 1) == 0) {
    // Every sample of every image is touched: a short buffer shows under the sanitizers.
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) {
      const std::size_t bytes =
          std::size_t(images[i].frames) * images[i].width * images[i].height * (images[i].rgb ? 3 : 2);
      for (std::size_t k = 0; k < bytes; ++k) sum += static_cast<const std::uint8_t*>(images[i].data)[k];
    }
    volatile unsigned sink = sum;
    (void)sink;
  }
  dicom_free(images, count);
  Current_Image.volume_slice = 0;
  fuzz::survives([] { open_image_file("input.dcm"); });
  fuzz::release_current_image();
  Dicom_File_Reader one_pass;
  one_pass.open_and_read("input.dcm");
  return 0;
}
