// Where each curvelet coefficient matrix sits in the frequency plane, and its size.
#include <cmath>
#include <cstdlib>

#include "transforms/curvelet_transform.h"
#include "transforms/curvelet_wedges.h"

void curvelet_coarse_parameters(int e1, int e2, std::vector<double>& step_1, std::vector<double>& step_2,
                                std::vector<double>& centre_1, std::vector<double>& centre_2,
                                std::vector<std::int32_t>& size_1, std::vector<std::int32_t>& size_2) {
  step_1.assign(1, 1.0 / e1);
  step_2.assign(1, 1.0 / e2);
  centre_1.assign(1, 0.0);
  centre_2.assign(1, 0.0);
  size_1.assign(1, e1);
  size_2.assign(1, e2);
}

void curvelet_wedge_parameters(double l1, double l2, int count, std::vector<double>& step_1,
                               std::vector<double>& step_2, std::vector<double>& centre_1,
                               std::vector<double>& centre_2, std::vector<std::int32_t>& size_1,
                               std::vector<std::int32_t>& size_2) {
  // A negative count gives empty vectors. Every slot starts at 0, so entries past 4 d stay 0 x 0
  // with step 0. For example, count 10 gives d = 2, filling 8 slots and leaving 2.
  const std::size_t entries = count > 0 ? static_cast<std::size_t>(count) : 0;
  step_1.assign(entries, 0.0);
  step_2.assign(entries, 0.0);
  centre_1.assign(entries, 0.0);
  centre_2.assign(entries, 0.0);
  size_1.assign(entries, 0);
  size_2.assign(entries, 0);
  const int d = count / 4;
  // A count below 4 makes d 0, so every entry keeps its zeros.
  if (d <= 0) return;
  std::size_t k = 0;
  for (int q : curvelet_quadrant_order) {
    const Curvelet_Quadrant g = curvelet_quadrant(q, l1, l2, d);
    // Entry k is the quadrant's position in {2, 1, 0, 3} times d plus d - 1 - w. This matches the
    // order the transforms store their coefficients.
    for (int w = d - 1; w >= 0; --w, ++k) {
      const Curvelet_Wedge e = curvelet_wedge(g, d, w);
      // The centre is half the quadrant-frame point (R1, -R2 + (w + 0.5) X2), turned back into the
      // image frame.
      quadrant_rotate_pair(q, g.r1 / 2, (-g.r2 + (w + 0.5) * g.x2) / 2, centre_1[k], centre_2[k]);
      quadrant_rotate_int_pair(q, e.xn, e.yn, size_1[k], size_2[k]);
      // The inverse quarter turn swaps the extents for quadrants 1 and 3 and can negate one of
      // them, so the absolute value restores the size.
      size_1[k] = std::abs(size_1[k]);
      size_2[k] = std::abs(size_2[k]);
      // Steps are rotated the same way so each step matches its own extent.
      quadrant_rotate_pair(q, 1.0 / e.xn, 1.0 / e.yn, step_1[k], step_2[k]);
      step_1[k] = std::fabs(step_1[k]);
      step_2[k] = std::fabs(step_2[k]);
    }
  }
}

int curvelet_parameters(int n1, int n2, int scale_count, int coarse_angle_count, int allcurvelets,
                        std::vector<std::vector<double>>& step_1, std::vector<std::vector<double>>& step_2,
                        std::vector<std::vector<double>>& centre_1, std::vector<std::vector<double>>& centre_2,
                        std::vector<std::vector<std::int32_t>>& size_1,
                        std::vector<std::vector<std::int32_t>>& size_2) {
  // Unusable parameters empty all six outputs rather than leaving stale data from an earlier call.
  if (!curvelet_usable_parameters(n1, n2, scale_count, coarse_angle_count)) {
    step_1.clear();
    step_2.clear();
    centre_1.clear();
    centre_2.clear();
    size_1.clear();
    size_2.clear();
    return -1;
  }
  const std::size_t scales = static_cast<std::size_t>(scale_count);
  step_1.resize(scales);
  step_2.resize(scales);
  centre_1.resize(scales);
  centre_2.resize(scales);
  size_1.resize(scales);
  size_2.resize(scales);
  // Each scale writes only its own slot s, so scale 0 ends as the coarsest row of every output.
  for (int s = scale_count - 1; s >= 0; --s) {
    // A scale cut into wedges gets one entry per angle. Scale 0 and the unsplit finest scale get a
    // single entry spanning their whole band.
    if (curvelet_scale_has_wedges(s, scale_count, allcurvelets)) {
      double l1, l2;
      curvelet_scale_pair(n1, n2, s, scale_count, l1, l2);
      curvelet_wedge_parameters(l1, l2, curvelet_angle_count(s, scale_count, coarse_angle_count, allcurvelets),
                                step_1[s], step_2[s], centre_1[s], centre_2[s], size_1[s], size_2[s]);
    } else {
      int e1, e2;
      curvelet_band_extents(n1, n2, s, scale_count, allcurvelets, e1, e2);
      curvelet_coarse_parameters(e1, e2, step_1[s], step_2[s], centre_1[s], centre_2[s], size_1[s], size_2[s]);
    }
  }
  return 0;
}
