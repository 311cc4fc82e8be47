/*
 * Denoises and then contrast-enhances curvelet coefficients in place, scale by scale, under the
 * global Processing_Options, and writes their moduli as 8-bit PGM files. denoise takes each
 * scale's modulus range before changing anything, derives per-matrix thresholds and passes changed
 * coefficients to update_statistics. enhance bases its bounds on running_min_modulus and
 * running_max_modulus. Both rebuild a coefficient from a new modulus through polar, weighted or
 * per-part rules chosen by curvelet_mode.
 */
#include "pipeline/curvelet_enhancement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "pipeline/processing_options.h"
#include "pipeline/services.h"
#include "platform/system.h"

namespace {

using Z = Matrix_Complex;

// The coefficient of modulus |d| in the direction of z (a zero z points along +re).
Z polar(Z z, double d) {
  // atan2 keeps the quadrant: z = -3 gives theta = pi and a result of about (-d, 0).
  const double theta = std::atan2(z.imag(), z.real());
  return Z(d * std::cos(theta), d * std::sin(theta));
}

// The weighted form has the modulus |d| with non-negative parts, which folds
// every coefficient into the first quadrant; the signs of z are kept instead.
Z weighted(Z z, double d) {
  // rho is (im/re)^2, so the parts meet re^2 + im^2 = d^2 with their ratio kept: z = -3 + 4i and d
  // = 10 give rho = 16/9, re = 6 and im = 8, then -6 + 8i.
  const double rho = z.real() == 0.0 ? 0.0 : z.imag() * z.imag() / (z.real() * z.real());
  double re = std::sqrt(d * d / (rho + 1.0)), im = std::sqrt(d * d * rho / (rho + 1.0));
  // On the imaginary axis rho is 0 and would put all of d on the real part, so d goes to the
  // imaginary part instead.
  if (z.real() == 0.0 && z.imag() != 0.0) re = 0.0, im = std::fabs(d);
  return Z(z.real() < 0.0 ? -re : re, z.imag() < 0.0 ? -im : im);
}

// polar or weighted by mode (1 or 2); other modes leave z.
Z by_mode(int mode, Z z, double d) {
  if (mode == 1) return polar(z, d);
  if (mode == 2) return weighted(z, d);
  return z;
}

double sign_of(double v) { return v < 0.0 ? -1.0 : 1.0; }

// max x (|v| / max)^e with the sign of v; 0 and a zero maximum leave v.
double component_power(double v, double max, double e) {
  // v = -2, max = 4 and e = 2 give -1 * 4 * 0.5^2 = -1.
  if (v == 0.0 || max == 0.0) return v;
  return sign_of(v) * max * std::pow(std::fabs(v) / max, e);
}

// sqrt(2 ln(n ln n)), or 0 when n ln n is at most 1: n = 64 gives about 3.34, and n = 0 makes the
// product NaN, which fails the test.
double log_factor(double n) {
  const double inner = n * std::log(n);
  return inner > 1.0 ? std::sqrt(2.0 * std::log(inner)) : 0.0;
}

// Levels 5, low 1 and high 3 select scales 2 to 4; ll adds scale 0.
bool selected(int s, int low, int high, bool ll) {
  const int levels = Processing_Options.levels;
  return (s >= levels - high && s <= levels - low) || (ll && s == 0);
}

void denoise(Curvelet_Coefficients& c) {
  const auto& o = Processing_Options;
  const int method = o.denoise_method, mode = o.curvelet_mode;
  const float thr = o.denoise_threshold, flex = o.denoise_flexibility, power = o.denoise_power;
  const int scales = int(c.size());
  // Taken over every matrix of a scale before any change; a scale with no matrices keeps 0 and
  // 10000.
  std::vector<double> scale_max(scales, 0.0), scale_min(scales, 10000.0);
  for (int s = 0; s < scales; ++s)
    for (const Complex_Matrix& m : c[s]) {
      scale_max[s] = std::max(scale_max[s], m.max_modulus());
      scale_min[s] = std::min(scale_min[s], m.min_modulus());
    }
  for (int s = scales - 1; s >= 0; --s) {
    if (!selected(s, o.denoise_level_low, o.denoise_level_high, o.denoise_ll_band != 0)) continue;
    const double smin = scale_min[s], smax = scale_max[s];
    for (Complex_Matrix& m : c[s]) {
      // Read once before this matrix's loop, so its thresholds see the values it had on entry.
      const double max_re = m.max_real(), min_re = m.min_real(), max_im = m.max_imag(), min_im = m.min_imag();
      const double max_mod = m.max_modulus(), min_mod = m.min_modulus();
      double t = 0.0, t1 = 0.0, t2 = 0.0, re_t = 0.0, im_t = 0.0, re_lo = 0.0, re_hi = 0.0, im_lo = 0.0, im_hi = 0.0;
      double p = power;
      switch (method) {
        case 1: {
          const double k1 = m.extent_i(), k2 = m.extent_j();
          // Modes 2 and 3 scale the threshold by log_factor of the size or of each extent: a 32 x
          // 32 matrix in mode 2 gives a factor of about 4.21.
          t = mode == 2   ? o.curvelet_threshold * log_factor(k1 * k2)
              : mode == 3 ? o.curvelet_threshold * log_factor(k1) * log_factor(k2)
                          : double(o.curvelet_threshold);
          break;
        }
        case 2:
        case 4:
          // smin 1, smax 11 and thr 0.2 give t = 3; the part thresholds follow the same rule.
          t = smin + thr * (smax - smin);
          re_t = min_re + thr * (max_re - min_re);
          im_t = min_im + thr * (max_im - min_im);
          break;
        case 3:
          t1 = min_mod * thr;
          t2 = min_mod + flex * (max_mod - min_mod);
          // The cap keeps t1 at or below t2: min 2, max 12, thr 0.5 and flex 0.3 give t1 = 1 and
          // t2 = 5.
          if (t1 > t2) t1 = t2;
          re_lo = min_re + thr * (max_re - min_re), re_hi = min_re + flex * (max_re - min_re);
          im_lo = min_im + thr * (max_im - min_im), im_hi = min_im + flex * (max_im - min_im);
          break;
        // Low 4 and power 0.6 give exponents 0.6 at s = 0, 0.2 at s = 2 and 0 at s = 3.
        case 5:
          // With the low level at 1 the exponent has no span: the power itself.
          p = o.denoise_level_low == 1 ? power
                                       : double(o.denoise_level_low - s - 1) * power / double(o.denoise_level_low - 1);
          break;
        case 6:
          t = (smin + flex * (smax - smin)) / double(o.levels - s + 1);
          break;
        default:
          break;
      }
      for (std::int32_t i = 0; i < m.extent_i(); ++i)
        for (std::int32_t j = 0; j < m.extent_j(); ++j) {
          Z& z = m.at(i, j);
          const double a = std::abs(z);
          bool update = true;
          switch (method) {
            // Modulus power law with exponent p + 1: a = 2, max 8 and p = 1 give 0.5.
            case 0:
              if (mode == 3)
                z = Z(component_power(z.real(), max_re, p + 1.0), component_power(z.imag(), max_im, p + 1.0));
              else if (max_mod > 0.0)
                z = by_mode(mode, z, max_mod * std::pow(a / max_mod, p + 1.0));
              break;
            case 1: {
              // Soft threshold by a real factor, so the phase stays; modes above 1 enlarge the
              // divisor with s: a = 5, t = 2, s = 2 and flex 0.5 give a factor of 0.8 instead of
              // 0.6.
              const double shrunk = a - t;
              if (shrunk > 0.0) {
                const double a2 = mode <= 1 ? a : a * (1.0 + s * flex);
                z = a2 > 0.0 ? z * ((a2 - t) / a2) : Z(0.0, 0.0);
              } else {
                z = Z(0.0, 0.0);
              }
              break;
            }
            case 2:
              if (a < t) {
                z = Z(0.0, 0.0);
              } else if (mode == 3) {
                // Each part shrinks towards 0 by its own threshold, keeping its sign.
                z = Z(sign_of(z.real()) * std::max(std::fabs(z.real()) - re_t, 0.0),
                      sign_of(z.imag()) * std::max(std::fabs(z.imag()) - im_t, 0.0));
              } else {
                z = by_mode(mode, z, a - t);
              }
              break;
            case 3:
              // Only values in [t1, t2) reach update_statistics; lower ones are zeroed and higher
              // ones left alone.
              update = a >= t1 && a < t2;
              if (a < t1) {
                z = Z(0.0, 0.0);
              } else if (a < t2) {
                if (mode == 3) {
                  auto part = [](double v, double lo, double hi) -> double {
                    if (hi == lo) return v;
                    return double(float(v > 0.0 ? hi * (v - lo) / (hi - lo) : (v + lo) * hi / (hi - lo)));
                  };
                  z = Z(part(z.real(), re_lo, re_hi), part(z.imag(), im_lo, im_hi));
                } else if (t2 > t1) {
                  // Maps t1..t2 linearly onto 0..t2: t1 = 1, t2 = 5 and a = 3 give 2.5.
                  z = by_mode(mode, z, (a - t1) * t2 / (t2 - t1));
                }
              }
              break;
            case 4:
              // Garrote: values below t are zeroed and not reported, others become a - t^2 / a, so
              // 4 with t = 2 gives 3.
              if (a < t) {
                z = Z(0.0, 0.0);
                update = false;
              } else if (mode == 3) {
                auto part = [](double v, double th) { return v == 0.0 ? 0.0 : double(float(v - th * th / v)); };
                z = Z(part(z.real(), re_t), part(z.imag(), im_t));
              } else if (a > 0.0) {
                z = by_mode(mode, z, a - t * t / a);
              }
              break;
            case 5:
              if (mode == 3)
                z = Z(component_power(z.real(), max_re, p + 1.0), component_power(z.imag(), max_im, p + 1.0));
              else if (max_mod > 0.0)
                // The modulus keeps the matrix's scale, as in LocPowerLaw.
                z = by_mode(mode, z, max_mod * std::pow(a / max_mod, p + 1.0));
              break;
            case 6:
              if (a < t) z = Z(0.0, 0.0);
              break;
            default:
              update = false;
              break;
          }
          if (update) m.update_statistics(z);
        }
    }
  }
}

void enhance(Curvelet_Coefficients& c) {
  auto& o = Processing_Options;
  const int method = o.contrast_method;
  const float power = o.contrast_power;
  // Method 2 leaves the coefficients as they are; methods 1, 4 and 6 only show a warning.
  if (method == 2) return;
  if (method == 1 || method == 4 || method == 6) {
    pipeline_message_box(Owner_Window{}, "Enhance method not implemented", "Warning");
    return;
  }
  if (method == 3) {
    // Clamps the global options themselves, so the changes outlast this call: range1 0.8 with
    // range2 0.6 becomes 0.3.
    if (o.contrast_range2 > 1.0f) o.contrast_range2 = 1.0f;
    if (o.contrast_range1 > o.contrast_range2) o.contrast_range1 = o.contrast_range2 / 2.0f;
  }
  const int top = o.levels + (o.contrast_ll_band ? 1 : 0);
  for (int s = int(c.size()) - 1; s >= 0; --s) {
    if (!selected(s, o.contrast_level_low, o.contrast_level_high, o.contrast_ll_band != 0)) continue;
    // Levels 5 with the low band (top 6), low 2 and power 0.5 give exponent 1.25 at s = 5 and 0.75
    // at s = 1; other methods use power as it is.
    const double exponent =
        method == 5 ? (top == o.contrast_level_low
                           ? double(power)
                           : (1.0 - power) * double(top + s - o.levels) / double(top - o.contrast_level_low) + power)
                    : double(power);
    for (Complex_Matrix& m : c[s]) {
      const double m0 = m.running_min_modulus(), m1 = m.running_max_modulus();
      // m0 0, m1 100 and ranges 0.1 and 0.5 give lo 10 and hi 50.
      const double lo = m0 + o.contrast_range1 * (m1 - m0), hi = m0 + o.contrast_range2 * (m1 - m0);
      for (std::int32_t i = 0; i < m.extent_i(); ++i)
        for (std::int32_t j = 0; j < m.extent_j(); ++j) {
          Z& z = m.at(i, j);
          const double a = std::abs(z);
          if (a == 0.0) continue;
          // Method 3 lifts moduli below hi: lo 10, hi 50 and power 0.5 turn 5 into about 11.2 and
          // 25 into about 35.4; from hi up nothing changes.
          if (method == 0 || method == 5) {
            if (m1 > 0.0) z = polar(z, m1 * std::pow(a / m1, exponent));
          } else if (method == 3) {
            // The middle range scales the modulus and keeps the phase.
            if (a < lo)
              z *= std::pow(hi / lo, double(power));
            else if (a < hi)
              z *= std::pow(hi / a, double(power));
          }
        }
    }
  }
}

}  // namespace

void curvelet_denoise_enhance(Curvelet_Coefficients& c) {
  if (Processing_Options.denoise_method != method_skipped) denoise(c);
  if (Processing_Options.contrast_method != method_skipped) enhance(c);
}

int savecoef(const Curvelet_Coefficients& c, const char* prefix) {
  // The prefix is cut to 1023 characters and cs is appended directly: out/ gives out/cs, and run
  // gives runcs.
  const std::string folder = std::string(prefix ? prefix : "").substr(0, 1023) + "cs";
  namespace fs = std::filesystem;
  std::error_code error;
  const bool existed = fs::is_directory(folder, error);
  if (!existed) {
    const fs::path parent = fs::path(folder).parent_path();
    // A missing parent only shows an error box before the file loop; a failed creation returns the
    // box's result.
    if (!parent.empty() && !fs::exists(parent, error)) {
      pipeline_message_box(Owner_Window{}, "savecoef: Path not exists", "Error");
    } else if (platform::create_folder(folder)) {
      pipeline_message_box(Owner_Window{}, folder, "savecoef: Utworzylem katalog:");
    } else {
      return pipeline_message_box(Owner_Window{}, "savecoef: Can not create directory", "Error");
    }
  }
  for (std::size_t s = 0; s < c.size(); ++s)
    for (std::size_t k = 0; k < c[s].size(); ++k) {
      const Complex_Matrix& m = c[s][k];
      const std::string path = folder + "/skala" + std::to_string(s) + "kat" + std::to_string(k) + ".pgm";
      std::FILE* file = std::fopen(path.c_str(), "w+b");
      if (!file) return pipeline_message_box(Owner_Window{}, "savecoef: Can not create file", "Error");
      std::fprintf(file, "P5\n%s %d %d\n", "# plik ze modulami wspolczynnikow curveletowych na skali i kacie :", int(s),
                   int(k));
      std::fputs(m.max_modulus() > 255.0 ? "#najwiekszy modul wspolczynnika wiekszy od 255, szarosc przeskalowana do "
                                           "zakresu 255 odcieni\n"
                                         : "#skala szarosci rozciagnieta do 255 odcieni\n",
                 file);
      // Width is extent_j and height is extent_i, so each image row holds one i.
      std::fprintf(file, "%d %d\n%d\n", int(m.extent_j()), int(m.extent_i()), 255);
      // Grey = modulus stretched so that the largest modulus present is 255.
      double largest = 0.0;
      for (std::int32_t i = 0; i < m.extent_i(); ++i)
        for (std::int32_t j = 0; j < m.extent_j(); ++j) largest = std::max(largest, std::abs(m.at(i, j)));
      std::vector<unsigned char> row(std::size_t(std::max(m.extent_j(), 0)));
      for (std::int32_t i = 0; i < m.extent_i(); ++i) {
        for (std::int32_t j = 0; j < m.extent_j(); ++j) {
          // Grey is |z| * 255 / largest, rounded half up: largest 510 and |z| = 101 give 50.5,
          // stored as 51.
          const double g = largest > 0.0 ? std::abs(m.at(i, j)) * 255.0 / largest : 0.0;
          row[std::size_t(j)] = static_cast<unsigned char>(std::clamp(std::trunc(g + 0.5), 0.0, 255.0));
        }
        std::fwrite(row.data(), 1, row.size(), file);
      }
      std::fclose(file);
    }
  return int(c.size());
}
