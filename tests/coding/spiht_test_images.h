// Synthetic images and helpers shared by the SPIHT coder tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace spiht_test {

// A natural-like image: shading, soft edges and a texture whose spectrum falls
// as 1/f (random waves from 2 to 200 cycles per image), like photographs.
inline std::vector<std::uint16_t> natural_image(int width, int height, int peak, unsigned seed = 1) {
  // Seeded, so a given seed always gives the same image; changing the wave count or the order of
  // the draws changes every pixel and any fingerprint taken from them.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Wave {
    double fx, fy, phase, amplitude;
  };
  std::vector<Wave> waves;
  for (int i = 0; i < 48; ++i) {
    // u uniform in [0,1) makes f log-uniform from 2 to 200, e.g. u = 0.5 gives 20; amplitude 0.35
    // / f then gives 0.175 at f = 2 and 0.00175 at f = 200, which is the 1/f fall.
    const double f = 2.0 * std::pow(100.0, unit(random));
    const double angle = 6.283185307179586 * unit(random);
    // fx and fy split f along a random direction, so f stays the wave's cycles per image whatever
    // the angle.
    waves.push_back({f * std::cos(angle), f * std::sin(angle), 6.283185307179586 * unit(random), 0.35 / f});
  }
  // The size_t cast comes before the multiply so width x height is not computed in int.
  std::vector<std::uint16_t> image(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // u and v run over [0,1), so a wave with fx = 3 makes three whole cycles across the width.
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      double s = 0.45 + 0.2 * std::sin(6.0 * u + 1.3) * std::cos(4.0 * v);
      const double r = std::hypot(u - 0.55, v - 0.45);
      // A logistic disc: the added term is 0.075 (half of 0.15) at r = 0.2 and falls steeply on
      // either side, giving a soft edge.
      if (r < 0.25) s += 0.15 * (1.0 / (1.0 + std::exp((r - 0.2) * 80.0)));
      // A rectangle with a hard edge, unlike the soft disc.
      if (u > 0.2 && u < 0.35 && v > 0.6 && v < 0.85) s -= 0.12;
      for (const Wave& w : waves) s += w.amplitude * std::sin(6.283185307179586 * (w.fx * u + w.fy * v) + w.phase);
      // s is clamped to [0,1] before scaling, so every sample lies in 0..peak; e.g. peak 255 and s
      // = 0.5 give lround(127.5) = 128.
      image[y * width + x] = static_cast<std::uint16_t>(std::lround(std::clamp(s, 0.0, 1.0) * peak));
    }
  return image;
}

// A 12-bit head CT phantom stored as 16-bit samples: air, skull, brain, ventricles.
inline std::vector<std::uint16_t> ct_phantom(int side) {
  std::vector<std::uint16_t> image(static_cast<std::size_t>(side) * side, 0);
  // A fixed seed keeps the noise repeatable; noise is drawn only for pixels inside the brain
  // ellipse, so the sequence depends on side.
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 4.0);
  const double c = side / 2.0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = (x - c) / (side * 0.42), dy = (y - c) / (side * 0.48);
      const double r = std::hypot(dx, dy);
      double v = 0;                                                                            // air
      // Later assignments overwrite earlier ones, so the order air, bone, brain, ventricle decides
      // which region wins where they overlap.
      if (r < 1.0) v = 1900;                                                                   // bone
      if (r < 0.92) v = 1064 + 8 * std::sin(x * 0.05) + noise(random);                         // brain
      if (std::hypot((x - c * 0.9) / (side * 0.05), (y - c) / (side * 0.12)) < 1.0) v = 1030;  // ventricle
      if (std::hypot((x - c * 1.1) / (side * 0.05), (y - c) / (side * 0.12)) < 1.0) v = 1030;
      // The clamp keeps every sample within 12 bits, 0..4095.
      image[y * side + x] = static_cast<std::uint16_t>(std::clamp(v, 0.0, 4095.0));
    }
  return image;
}

// FNV-1a, 64 bits: the fingerprint the pinned streams and images are compared by.
inline std::uint64_t fnv1a(const void* data, std::size_t size) {
  std::uint64_t h = 1469598103934665603ull;
  const auto* p = static_cast<const unsigned char*>(data);
  // XOR with the byte comes before the multiply, which is what makes this the 1a variant; an empty
  // buffer returns the starting value unchanged.
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A zero error returns 999 rather than an infinity; e.g. peak 255 and mse 65.025 give 10
// log10(1000) = 30.
inline double psnr(double mse, double peak) { return mse > 0 ? 10.0 * std::log10(peak * peak / mse) : 999.0; }

inline std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  // An existing file is truncated; a failed open or write is not reported.
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Hands an image to the coders as the experiments do.
struct Coded_Image {
  int width = 0, height = 0;
  bool eight_bit = true;
  std::vector<std::uint16_t> pixels16;
  std::vector<std::uint8_t> pixels8;
  std::vector<std::uint8_t> result8;
  std::vector<std::uint16_t> result16;

  Coded_Image(std::vector<std::uint16_t> pixels, int w, int h, bool eight) : width(w), height(h), eight_bit(eight) {
    pixels16 = std::move(pixels);
    // Each 16-bit sample is converted to 8 bits by keeping its low byte, so 8-bit images must be
    // generated with a peak of at most 255.
    pixels8.assign(pixels16.begin(), pixels16.end());
    result8.assign(pixels8.size(), 0);
    result16.assign(pixels16.size(), 0);
    // The shared buffers hold raw pointers into this object's vectors, so another instance's
    // install replaces them and this one must be installed again before it is coded.
    install();
  }
  void install() {
    Codec_Buffers.original8 = pixels8.data();
    // A null 16-bit source is what selects the 8-bit path.
    Codec_Buffers.original16 = eight_bit ? nullptr : pixels16.data();
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
    Pipeline_Buffers.pixel_count = width * height;
    Pipeline_Buffers.output_image = eight_bit ? result8.data() : nullptr;
    Pipeline_Buffers.output_image16 = eight_bit ? nullptr : result16.data();
  }
  // 1 for an 8-bit image, 0 for a 16-bit one.
  int flag() const { return eight_bit ? 1 : 0; }
};

// The SPIHT experiment's "9/7 Transform" bank, owned by the test.
inline std::unique_ptr<Filter_Bank_Wavelet> use_antonini() {
  // The option is saved and restored around the selection, so only Codec_Buffers.wavelet is left
  // changed.
  const auto kept = Processing_Options.filter_type;
  Processing_Options.filter_type = 12;
  Filter_Bank_Wavelet* w = nullptr;
  select_codec_filter_bank(&w);
  Processing_Options.filter_type = kept;
  // Codec_Buffers keeps the raw pointer while the returned owner holds the object, so the owner
  // must outlive every coding run that uses the bank.
  Codec_Buffers.wavelet = w;
  return std::unique_ptr<Filter_Bank_Wavelet>(w);
}

}  // namespace spiht_test
