// A synthetic head CT slice: air outside, a skull ring at bone density, brain at
// water + 30..40 inside it and an optional darker lesion; 12-bit unsigned samples
// with the usual CT offset (raw = HU + 1024, so water is 1024).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace ct_phantom {

inline constexpr int water = 1024;

struct Phantom {
  int width = 0, height = 0;
  std::vector<std::uint16_t> pixels;
  std::vector<std::uint8_t> brain, skull, lesion;  // 1 where the pixel belongs
  std::size_t at(int x, int y) const { return std::size_t(y) * width + x; }
};

struct Options {
  int size = 512;
  double lesion_hu = 2.0;     // lesion density; brain is 30..40
  double lesion_radius = 32;  // 0: no lesion
  double noise_hu = 1.5;      // standard deviation of the noise
  bool uniform_brain = false; // brain at exactly 35 HU, no noise inside it
  unsigned seed = 12345;
};

// Deterministic normal deviates (Box-Muller over a 64-bit LCG).
class Noise {
 public:
  explicit Noise(unsigned seed) : state_(seed * 6364136223846793005ull + 1442695040888963407ull) {}
  double next() {
    const double u1 = (double(step() >> 11) + 1.0) / 9007199254740993.0;
    const double u2 = double(step() >> 11) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
  }

 private:
  std::uint64_t step() { return state_ = state_ * 6364136223846793005ull + 1442695040888963407ull; }
  std::uint64_t state_;
};

inline Phantom make(const Options& o = {}) {
  Phantom p;
  p.width = p.height = o.size;
  const std::size_t n = std::size_t(o.size) * o.size;
  p.pixels.assign(n, 0);
  p.brain.assign(n, 0);
  p.skull.assign(n, 0);
  p.lesion.assign(n, 0);
  Noise noise(o.seed);
  const double s = o.size / 512.0;
  const double cx = o.size / 2.0, cy = o.size / 2.0;
  const double outer_a = 200 * s, outer_b = 235 * s, inner_a = 184 * s, inner_b = 219 * s;
  const double lx = cx + 50 * s, ly = cy - 40 * s, lr = o.lesion_radius * s;
  for (int y = 0; y < o.size; ++y)
    for (int x = 0; x < o.size; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double outer = dx * dx / (outer_a * outer_a) + dy * dy / (outer_b * outer_b);
      const double inner = dx * dx / (inner_a * inner_a) + dy * dy / (inner_b * inner_b);
      double hu;
      const std::size_t i = p.at(x, y);
      if (inner <= 1.0) {
        p.brain[i] = 1;
        hu = o.uniform_brain ? 35.0 : 35.0 + 5.0 * std::sin(x * 0.02) * std::cos(y * 0.017);
        if (lr > 0 && (x - lx) * (x - lx) + (y - ly) * (y - ly) <= lr * lr) {
          p.lesion[i] = 1;
          hu = o.lesion_hu;
        }
        if (!o.uniform_brain) hu += o.noise_hu * noise.next();
      } else if (outer <= 1.0) {
        p.skull[i] = 1;
        hu = 1400.0 + 30.0 * noise.next();
      } else {
        hu = -1000.0 + 5.0 * noise.next();
      }
      const double raw = std::round(hu + water);
      p.pixels[i] = std::uint16_t(raw < 0 ? 0 : raw > 4095 ? 4095 : raw);
    }
  return p;
}

}  // namespace ct_phantom
