/*
 * Fits a one-dimensional Gaussian mixture to 8-bit samples by expectation–maximisation over a
 * 256-bin histogram, then uses it to split a brain region. gmm_classify normalises the samples,
 * seeds the classes from an equal-population partition, iterates until the log-likelihood settles
 * and overwrites each sample with its class 1..k. gmm_segment grows the region mask, classifies
 * the masked pixels, refits class 1 with two classes and writes 255 or 30 there and 0 elsewhere,
 * changing global Processing_Options along the way.
 */
#include "pipeline/gaussian_mixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "pipeline/brain_segmentation.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"

float gaussian_pdf(float x, float mean, float sigma) {
  const float d = x - mean;
  // 6.283186 is about 2 pi: at x = mean with sigma 0.25 this gives about 1.6.
  return std::exp(-(d * d) / (2.0f * sigma * sigma)) / (std::sqrt(6.283186f) * sigma);
}

// Drops the message and exits the process with status 1.
void run_time_error(const std::string&) { std::exit(1); }

namespace {

void report(Owner_Window owner, bool quiet, const std::string& text, const std::string& caption) {
  if (quiet)
    pipeline_console(caption + ": " + text);
  else
    pipeline_message_box(owner, text, caption);
}

// Class boundaries by equal population: bins[q] < b <= bins[q + 1] is class q.
// False when no divisor up to 4095 gives a partition without failure.
bool partition(const std::array<std::int64_t, 256>& h, std::size_t count, int k, std::vector<int>& bounds) {
  // Tries d = 1, 2, ..., 2048; the smaller shares of count / (d k) leave bins for later classes.
  // Each class takes bins until its own sum reaches the share: count 1000, k 3, d 1 and ten bins
  // of 100 give bounds 3 and 7, with the last class keeping bins 8 to 255. A try fails if the bins
  // run out or a class gets nothing.
  for (std::int64_t d = 1; d <= 4095; d *= 2) {
    const std::int64_t share = std::int64_t(count) / (d * k);
    bounds.assign(k + 1, 0);
    bounds[0] = -1;
    bounds[k] = 256;
    bool failed = false;
    int bin = -1;
    for (int q = 1; q < k; ++q) {
      std::int64_t sum = 0;
      if (bin >= 255) {
        failed = true;
      } else {
        do {
          sum += h[++bin];
        } while (sum < share && bin < 255);
        if (bin >= 255 || sum == 0) failed = true;
      }
      bounds[q] = std::min(bin, 255);
    }
    if (!failed) return true;
  }
  return false;
}

}  // namespace

int gmm_classify(std::uint8_t* samples, std::size_t count, Owner_Window owner, bool quiet, Gmm_Fit* fit) {
  // An empty list has nothing to classify.
  if (count == 0 || !samples) return 0;
  const int k = std::clamp(Processing_Options.gmm_classes, 1, gmm_max_classes);
  std::vector<float> x;
  try {
    x.resize(count);
  } catch (const std::bad_alloc&) {
    run_time_error("Allocation failure in vector().");
  }
  float smallest = 4000.0f, largest = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    x[i] = samples[i];
    if (x[i] < smallest) smallest = x[i];
    if (x[i] > largest) largest = x[i];
  }
  // All-equal samples have no range to normalise: the slice stays unclassified.
  if (largest <= smallest) {
    report(owner, quiet, "Pathological case in histogram. Stopping.\n", "Error");
    return 0;
  }
  std::array<std::int64_t, 256> h{};
  for (auto& v : x) {
    // x keeps the normalised value, which the final labelling uses: samples 10..60 map 35 to
    // 127.5, which is counted in bin 127.
    v = (v - smallest) * 255.0f / (largest - smallest);
    const int b = int(v);
    if (b >= 0 && b <= 255) ++h[b];
  }

  std::vector<int> bounds;
  if (!partition(h, count, k, bounds)) {
    report(owner, quiet, "Pathological case in histogram. Stopping.\n", "Error");
    return 0;
  }
  std::vector<float> mean(k), sigma(k), weight(k);
  for (int q = 0; q < k; ++q) {
    std::int64_t n = 0;
    double first = 0.0;
    for (int b = bounds[q] + 1; b <= bounds[q + 1] && b < 256; ++b) {
      n += h[b];
      first += double(b) * double(h[b]);
    }
    if (n == 0) {
      report(owner, quiet, "BIC: -99999900.0\n", "Error");
      return 0;
    }
    mean[q] = float(first / double(n));
    double second = 0.0;
    for (int b = bounds[q] + 1; b <= bounds[q + 1] && b < 256; ++b)
      second += (b - mean[q]) * (b - mean[q]) * double(h[b]);
    const float s = n > 1 ? float(std::sqrt(second / double(n - 1))) : 0.0f;
    // A class whose samples all share one bin gets 0.25, so its density stays finite.
    sigma[q] = s == 0.0f ? 0.25f : s;
    weight[q] = 1.0f / float(k);
  }

  // 50000 samples give 0.5; the cap is 1.
  const float epsilon = std::min(float(count) * 0.00001f, 1.0f);
  {
    char line[64];
    std::snprintf(line, sizeof line, "Convergence criterion  %f \n", epsilon);
    pipeline_console(line);
  }

  // p holds weighted densities and r holds responsibilities at b * k + q; s is the mixture density
  // of bin b.
  std::vector<float> p(256 * std::size_t(k)), r(256 * std::size_t(k)), s(256);
  auto densities = [&] {
    for (int b = 0; b < 256; ++b) {
      float sum = 0.0f;
      for (int q = 0; q < k; ++q) {
        p[b * k + q] = gaussian_pdf(float(b), mean[q], sigma[q]) * weight[q];
        sum += p[b * k + q];
      }
      s[b] = sum;
    }
  };
  float likelihood_old = 0.0f, likelihood = 1.0f;
  int t = 0;
  densities();
  // t == 0 forces a first pass; there is no iteration cap.
  while (t == 0 || std::fabs(likelihood - likelihood_old) > epsilon) {
    ++t;
    for (int b = 0; b < 256; ++b)
      for (int q = 0; q < k; ++q) r[b * k + q] = s[b] > 0.0f ? p[b * k + q] / s[b] : 0.0f;
    if (t % 1000 == 0) report(owner, quiet, "Another 1000 iterations...\n", "Info");
    float total = 0.0f;
    for (int q = 0; q < k; ++q) {
      float responsibility = 0.0f;
      for (int b = 0; b < 256; ++b) responsibility += r[b * k + q] * float(h[b]);
      weight[q] = responsibility / float(count);
      total += weight[q];
    }
    // Bins with s = 0 add no responsibility, so the weights are renormalised.
    for (int q = 0; q < k; ++q) weight[q] /= total;
    for (int q = 0; q < k; ++q) {
      float num = 0.0f, den = 0.0f;
      for (int b = 0; b < 256; ++b) {
        num += r[b * k + q] * float(b) * float(h[b]);
        den += r[b * k + q] * float(h[b]);
      }
      // A class that no bin supports any more keeps its place and width.
      if (den <= 0.0f) continue;
      mean[q] = num / den;
      float spread = 0.0f;
      for (int b = 0; b < 256; ++b) spread += (b - mean[q]) * (b - mean[q]) * float(h[b]) * r[b * k + q];
      sigma[q] = std::max(std::sqrt(spread / den), 0.25f);
    }
    densities();
    likelihood_old = likelihood;
    likelihood = 0.0f;
    for (int b = 0; b < 256; ++b)
      if (s[b] > 0.0f) likelihood += float(h[b]) * std::log(s[b]);
  }

  // Labels use the continuous x[i], not its bin. If every density underflows, sum is 0, each v is
  // NaN, no comparison succeeds and the sample gets class 1.
  for (std::size_t i = 0; i < count; ++i) {
    float sum = 0.0f;
    for (int q = 0; q < k; ++q) sum += gaussian_pdf(x[i], mean[q], sigma[q]) * weight[q];
    int best = 0;
    float best_value = -1.0f;
    for (int q = 0; q < k; ++q) {
      const float v = gaussian_pdf(x[i], mean[q], sigma[q]) * weight[q] / sum;
      if (v > best_value) best_value = v, best = q;
    }
    samples[i] = std::uint8_t(best + 1);
  }
  if (fit) {
    fit->mean = mean;
    fit->sigma = sigma;
    fit->weight = weight;
    fit->iterations = t;
  }
  return k;
}

bool gmm_segment(Owner_Window owner, int height, const std::uint16_t* source, bool quiet) {
  const int width = Pipeline_Buffers.width;
  const int reference = Pipeline_Buffers.reference_level;
  std::uint8_t* mask = Pipeline_Buffers.roi_mask;
  std::uint8_t* out = Pipeline_Buffers.output_image;
  const std::size_t n = std::size_t(width) * height;
  if (!mask || !out || !source) return false;
  char text[128];
  if (!quiet) pipeline_message_box(Owner_Window{}, std::to_string(reference), "woda w GMM");

  Seed_Growth growth;
  growth.first_growth_margin = 1;
  growth.second_growth_factor = 1.5;
  int search = 1, seeds = 0;
  grow_seed_regions(source, mask, width, height, reference, Processing_Options.brain_low_threshold,
                    Processing_Options.brain_high_threshold, growth, search, seeds);
  const Mask_Statistics stats = mask_statistics(source, mask, n);
  Pipeline_Buffers.roi_mean = stats.mean();
  std::snprintf(text, sizeof text, "xmnin %d, xmax %d ,meanroi %d", stats.smallest, stats.largest, stats.mean());
  if (!quiet) pipeline_message_box(Owner_Window{}, text, "do gmma");

  Processing_Options.histogram_equalization = 0;
  auto at = [&](int x, int y) { return std::size_t(y) * width + x; };
  std::vector<std::uint8_t> classes;
  // Pixels are visited column by column with row-major indices; the later loops keep this order so
  // that classes[k] meets its own pixel.
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      if (mask[at(x, y)] == 1) classes.push_back(std::uint8_t(source[at(x, y)] - stats.smallest));
  const int found = gmm_classify(classes.data(), classes.size(), owner, quiet);
  // These options, like histogram_equalization above, stay changed after return whatever the
  // outcome; only gmm_classes is restored later.
  Processing_Options.predecomposition = 0;
  Processing_Options.multiscale_on = 0;
  if (found == 0) {
    std::fill(out, out + n, std::uint8_t(0));
    return false;
  }

  std::size_t k = 0;
  std::vector<std::uint8_t> sulci;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const std::size_t i = at(x, y);
      if (mask[i] == 1) {
        out[i] = classes[k];
        if (classes[k] == 1) sulci.push_back(std::uint8_t(source[i] - stats.smallest));
        ++k;
      } else {
        out[i] = 0;
      }
    }
  if (!quiet) pipeline_message_box(Owner_Window{}, "Kategoria bruzd", "0");
  const int classes_before = Processing_Options.gmm_classes;
  Processing_Options.gmm_classes = 2;
  // With no class-1 pixels the list is empty, 0 classes come back and the output is cleared.
  const int split = gmm_classify(sulci.data(), sulci.size(), owner, quiet);
  Processing_Options.gmm_classes = classes_before;
  if (split == 0) {
    std::fill(out, out + n, std::uint8_t(0));
    return false;
  }
  k = 0;
  std::size_t j = 0;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const std::size_t i = at(x, y);
      // && skips k++ outside the region; split class 1 becomes 255, class 2 becomes 30, and the
      // other first-fit classes become 0.
      if (mask[i] == 1 && classes[k++] == 1)
        out[i] = sulci[j++] == 1 ? 255 : 30;
      else
        out[i] = 0;
    }
  return true;
}
