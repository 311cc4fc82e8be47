// Image utilities kept with the DICOM reader: value window, colour to grey and back,
// resampling and the colour overlay of two grey images.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "images/dicom/dicom_image.h"
#include "images/dicom/dicom_log.h"

namespace {

// Widened to std::size_t before multiplying, so large counts do not overflow: 100 frames of
// 512×512 give 26,214,400 samples.
std::size_t pixel_total(const Dicom_Image* image) { return std::size_t(image->frames) * image->width * image->height; }

// Takes for each target pixel the source pixel under its centre. With sw 4 and dw 2, x 0 maps to
// int(0.5*4/2)=1 and x 1 to int(1.5*4/2)=3. std::min keeps rounding from passing the last row or
// column.
void zoom_nearest(const Dicom_Image* src, Dicom_Image* dst, int channels) {
  const int sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  for (int f = 0; f < src->frames; ++f)
    for (int y = 0; y < dh; ++y) {
      int sy = std::min(sh - 1, int((y + 0.5) * sh / dh));
      for (int x = 0; x < dw; ++x) {
        int sx = std::min(sw - 1, int((x + 0.5) * sw / dw));
        std::size_t from = (std::size_t(f) * sh + sy) * sw + sx, to = (std::size_t(f) * dh + y) * dw + x;
        if (channels == 3)
          std::memcpy(static_cast<std::uint8_t*>(dst->data) + to * 3,
                      static_cast<const std::uint8_t*>(src->data) + from * 3, 3);
        else
          static_cast<std::uint16_t*>(dst->data)[to] = static_cast<const std::uint16_t*>(src->data)[from];
      }
    }
}

// Maps each target centre back to source coordinates, clamps them to the image and blends the four
// neighbours. With sw 2 and dw 4, x 1 gives 1.5*2/4-0.5=0.25, so x0 is 0, x1 is 1 and the right
// neighbour has weight 0.25. Adding 0.5 before the cast rounds to nearest.
void zoom_bilinear(const Dicom_Image* src, Dicom_Image* dst, int channels) {
  const int sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  auto sample = [&](int f, int x, int y, int c) -> double {
    std::size_t i = (std::size_t(f) * sh + y) * sw + x;
    return channels == 3 ? static_cast<const std::uint8_t*>(src->data)[i * 3 + c]
                         : static_cast<const std::uint16_t*>(src->data)[i];
  };
  for (int f = 0; f < src->frames; ++f)
    for (int y = 0; y < dh; ++y) {
      double fy = std::clamp((y + 0.5) * sh / dh - 0.5, 0.0, double(sh - 1));
      int y0 = int(fy), y1 = std::min(sh - 1, y0 + 1);
      double wy = fy - y0;
      for (int x = 0; x < dw; ++x) {
        double fx = std::clamp((x + 0.5) * sw / dw - 0.5, 0.0, double(sw - 1));
        int x0 = int(fx), x1 = std::min(sw - 1, x0 + 1);
        double wx = fx - x0;
        std::size_t to = (std::size_t(f) * dh + y) * dw + x;
        for (int c = 0; c < channels; ++c) {
          double v = (1 - wy) * ((1 - wx) * sample(f, x0, y0, c) + wx * sample(f, x1, y0, c)) +
                     wy * ((1 - wx) * sample(f, x0, y1, c) + wx * sample(f, x1, y1, c));
          if (channels == 3)
            static_cast<std::uint8_t*>(dst->data)[to * 3 + c] = static_cast<std::uint8_t>(v + 0.5);
          else
            static_cast<std::uint16_t*>(dst->data)[to] = static_cast<std::uint16_t>(v + 0.5);
        }
      }
    }
}

}  // namespace

// Stretches the window from low to high linearly onto 0..65535 in place, clipping below and above.
// The full range, an empty window or a colour image is left unchanged. With low 1000 and high
// 3000, a sample of 2000 becomes 1000*65535/2000=32767; the largest product, 65535*65535, still
// fits in 32 bits.
void dicom_voi(Dicom_Image* image, std::uint16_t low, std::uint16_t high) {
  if (!image || image->rgb || !image->data) return;
  if ((low == 0 && high == 65535) || high <= low) return;
  auto* s = static_cast<std::uint16_t*>(image->data);
  for (std::size_t i = 0; i < pixel_total(image); ++i) {
    if (s[i] <= low)
      s[i] = 0;
    else if (s[i] < high)
      s[i] = static_cast<std::uint16_t>(std::uint32_t(s[i] - low) * 65535u / std::uint32_t(high - low));
    else
      s[i] = 65535;
  }
}

// Replaces RGB bytes with one 16-bit sample per pixel. The weights 77, 151 and 29 sum to 257, so
// 255,255,255 maps to 65535. A grey image returns 0 untouched; on a failed allocation the image
// keeps its data.
int dicom_gray(Dicom_Image* image) {
  if (!image || !image->data) {
    log_event(log_error, "No image given");
    return -1;
  }
  if (!image->rgb) return 0;
  const std::size_t n = pixel_total(image);
  const auto* rgb = static_cast<const std::uint8_t*>(image->data);
  auto* grey = static_cast<std::uint16_t*>(std::malloc(n ? n * 2 : 2));
  if (!grey) {
    log_event(log_error, "Error reallocating memory");
    return -2;
  }
  for (std::size_t i = 0; i < n; ++i)
    grey[i] = static_cast<std::uint16_t>(rgb[i * 3] * 77 + rgb[i * 3 + 1] * 151 + rgb[i * 3 + 2] * 29);
  std::free(image->data);
  image->data = grey;
  image->rgb = 0;
  dicom_max(image);
  return 0;
}

// Passes all frames to the quantiser as one image, width wide and height*frames tall. Each output
// byte is then widened into a 16-bit grey sample, so values are 0..255. On any failure image->data
// is left unchanged.
int dicom_color(Dicom_Image* image, int a, int b, Color_Quantiser quantiser) {
  if (!image) {
    log_event(log_error, "No image given");
    return -1;
  }
  if (!image->rgb) {
    log_event(log_error, "No RGB image given");
    return -1;
  }
  if (!quantiser) {
    log_event(log_error, "Missing color quantization function");
    return -2;
  }
  const std::size_t n = pixel_total(image);
  auto* indexed = static_cast<std::uint8_t*>(std::malloc(n ? n : 1));
  if (!indexed) {
    log_event(log_error, "Error allocation 8bits memory");
    return -3;
  }
  quantiser(static_cast<const std::uint8_t*>(image->data), indexed, image->width, image->height * image->frames, a, b);
  auto* grey = static_cast<std::uint16_t*>(std::malloc(n ? n * 2 : 2));
  if (!grey) {
    std::free(indexed);
    log_event(log_error, "Error reallocating memory");
    return -4;
  }
  for (std::size_t i = 0; i < n; ++i) grey[i] = indexed[i];
  std::free(indexed);
  std::free(image->data);
  image->data = grey;
  image->rgb = 0;
  return 0;
}

// Returns a new image that the caller releases with dicom_free, carrying over names, date, time,
// rescale and sign offset. Equal sizes are copied byte for byte. Mode 0, or a target no larger in
// either direction, uses nearest neighbour; bilinear is used only when enlarging.
Dicom_Image* dicom_zoom(const Dicom_Image* image, int width, int height, int mode) {
  if (!image || !image->data || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) {
    log_event(log_error, "No image given");
    return nullptr;
  }
  Dicom_Image* out = dicom_new(image->rgb, image->frames, std::uint16_t(width), std::uint16_t(height));
  if (!out) return nullptr;
  std::memcpy(out->patient_name, image->patient_name, sizeof out->patient_name);
  std::memcpy(out->study_date, image->study_date, sizeof out->study_date);
  std::memcpy(out->study_time, image->study_time, sizeof out->study_time);
  out->rescale_intercept = image->rescale_intercept;
  out->rescale_slope = image->rescale_slope;
  out->sign_offset = image->sign_offset;
  const int channels = image->rgb ? 3 : 1;
  if (width == image->width && height == image->height) {
    std::memcpy(out->data, image->data, pixel_total(image) * (channels == 3 ? 3 : 2));
  } else if (mode == 0 || (width <= image->width && height <= image->height)) {
    zoom_nearest(image, out, channels);
  } else {
    zoom_bilinear(image, out, channels);
  }
  return out;
}

// The second image is resized to the grey size. Each grey sample becomes the HSV value, and the
// second's sample sets the hue, from 43690 for 0 down to 0 for 65535. Where the second is 0,
// saturation is 0 and the pixel stays grey. A width of 512 gives band 16 and an output 544 wide.
Dicom_Image* dicom_merge(const Dicom_Image* grey, const Dicom_Image* second, std::uint16_t saturation) {
  if (!grey || !second || !grey->data || !second->data) {
    log_event(log_error, "Image missing");
    return nullptr;
  }
  if (grey->rgb || second->rgb) {
    log_event(log_error, "Wrong image type");
    return nullptr;
  }
  if (grey->frames != second->frames) {
    log_event(log_error, "Wrong number of frames");
    return nullptr;
  }
  Dicom_Image* resized = dicom_zoom(second, grey->width, grey->height, 1);
  if (!resized) return nullptr;
  const int w = grey->width, h = grey->height, band = w / 32, out_w = w + 2 * band;
  if (out_w > 0xFFFF) {
    dicom_free(resized, 1);
    return nullptr;
  }
  Dicom_Image* out = dicom_new(-1, grey->frames, std::uint16_t(out_w), std::uint16_t(h));
  if (!out) {
    dicom_free(resized, 1);
    return nullptr;
  }
  const auto* g = static_cast<const std::uint16_t*>(grey->data);
  const auto* s = static_cast<const std::uint16_t*>(resized->data);
  auto* o = static_cast<std::uint8_t*>(out->data);
  for (int f = 0; f < grey->frames; ++f)
    for (int y = 0; y < h; ++y) {
      std::size_t in_row = (std::size_t(f) * h + y) * w, out_row = (std::size_t(f) * h + y) * out_w;
      for (int x = 0; x < w; ++x) {
        std::uint16_t v2 = s[in_row + x];
        hsv_to_rgb(static_cast<std::uint16_t>((65535u - v2) * 2u / 3u), v2 ? saturation : 0, g[in_row + x],
                   o + (out_row + x) * 3);
      }
      // A black gap, then the hue scale of the second image's values, highest at the top.
      std::uint16_t level = static_cast<std::uint16_t>(h > 1 ? 65535u * unsigned(h - 1 - y) / unsigned(h - 1) : 65535u);
      // The last band columns of each row hold a scale. level runs from 65535 on the top row to 0
      // on the bottom and uses the image's hue formula.
      for (int x = w + band; x < out_w; ++x)
        hsv_to_rgb(static_cast<std::uint16_t>((65535u - level) * 2u / 3u), saturation, 65535, o + (out_row + x) * 3);
    }
  dicom_free(resized, 1);
  return out;
}
