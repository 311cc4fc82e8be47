// Geometry of the wedges of one scale, shared by the forward and inverse
// transforms and by the grid parameters so that all three cut alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "transforms/curvelet_transform.h"

// Extents and scale count that describe a transform; see curvelet_forward.
bool curvelet_usable_parameters(int n1, int n2, int scale_count, int coarse_angle_count);

// Index i of the periodically extended spectrum folded into the centred range of n.
int curvelet_periodic_index(int i, int n);

// a(i, j) times low(i, j), or times the matching high-pass sqrt(1 - low^2), over
// the range of low (which a's range contains).
void curvelet_multiply_lowpass(Centred_Complex_Matrix& a, const Centred_Real_Matrix& low);
void curvelet_multiply_highpass(Centred_Complex_Matrix& a, const Centred_Real_Matrix& low);

// One quadrant of a scale, in the frame where the quadrant points along +x.
struct Curvelet_Quadrant {
  double l1 = 0, l2 = 0;  // extent pair turned into the quadrant, made non-negative
  double x1 = 0, x2 = 0;  // wedge widths L / d
  double r1 = 0, r2 = 0;  // half extents
};

// One wedge of a quadrant: the window's support and the size it wraps into.
struct Curvelet_Wedge {
  double xs = 0, xe = 0, ys = 0, ye = 0;
  int xn = 0, yn = 0;  // odd extents of the wrapped rectangle
  int xf = 0;          // first x of the support
  int xh = 0, yh = 0;  // xn / 2, yn / 2
  double theta_s = 0, theta_m = 0, theta_e = 0;
  double rho = 0;  // R2 / R1
};

// Quadrants in the order the entries of a scale are produced.
inline constexpr int curvelet_quadrant_order[4] = {2, 1, 0, 3};

inline Curvelet_Quadrant curvelet_quadrant(int q, double l1, double l2, int d) {
  Curvelet_Quadrant g;
  quadrant_rotate_point(q, l1, l2, g.l1, g.l2);
  g.l1 = std::fabs(g.l1);
  g.l2 = std::fabs(g.l2);
  g.x1 = g.l1 / d;
  g.x2 = g.l2 / d;
  int s1, s2, f1, f2;
  curvelet_range(g.l1, g.l2, s1, s2, f1, f2, g.r1, g.r2);
  return g;
}

inline int curvelet_odd_ceil(double v) {
  const int n = static_cast<int>(std::ceil(v));
  return n % 2 == 0 ? n + 1 : n;
}

inline Curvelet_Wedge curvelet_wedge(const Curvelet_Quadrant& g, int d, int w) {
  Curvelet_Wedge e;
  e.xs = g.r1 / 4 - (g.x1 / 2) / 4;
  e.xe = g.r1;
  e.ys = -g.r2 + (w - 0.5) * g.x2;
  e.ye = -g.r2 + (w + 1.5) * g.x2;
  e.xn = curvelet_odd_ceil(e.xe - e.xs);
  e.yn = curvelet_odd_ceil(e.ye - e.ys);
  e.xf = static_cast<int>(std::ceil(e.xs));
  e.xh = e.xn / 2;
  e.yh = e.yn / 2;
  if (w == 0) {
    e.theta_s = std::atan2(-1.0, 1.0 - 1.0 / d);
    e.theta_m = std::atan2(1.0 / d - 1.0, 1.0);
    e.theta_e = std::atan2(3.0 / d - 1.0, 1.0);
  } else if (w == d - 1) {
    e.theta_s = std::atan2((2.0 * w - 1.0) / d - 1.0, 1.0);
    e.theta_m = std::atan2((2.0 * w + 1.0) / d - 1.0, 1.0);
    e.theta_e = std::atan2(1.0, 1.0 - 1.0 / d);
  } else {
    e.theta_s = std::atan2((2.0 * w - 1.0) / d - 1.0, 1.0);
    e.theta_m = std::atan2((2.0 * w + 1.0) / d - 1.0, 1.0);
    e.theta_e = std::atan2((2.0 * w + 3.0) / d - 1.0, 1.0);
  }
  e.rho = g.r2 / g.r1;
  return e;
}

// Index v wrapped into the centred range of an odd extent n (half h = n / 2).
inline int curvelet_wrap_index(int v, int n, int h) {
  int t = v % n;
  if (t < -h) t += n;
  if (t >= n - h) t -= n;
  return t;
}

// Angular window of the wedge at frequency (x, y) of its support.
inline double curvelet_wedge_weight(const Curvelet_Quadrant& g, const Curvelet_Wedge& e, int x, int y) {
  const double theta = std::atan2(y / g.r2, x / g.r1);
  double left, right;
  if (e.theta_m > theta) {
    curvelet_window((theta - e.theta_s) / (e.theta_m - e.theta_s), left, right);
    return left;
  }
  curvelet_window((theta - e.theta_m) / (e.theta_e - e.theta_m), left, right);
  return right;
}

// Calls visit(x, y, tx, ty) for every frequency (x, y) of the wedge's support,
// column by column: (tx, ty) is where it wraps to.
template <class Visit>
void curvelet_for_each_wedge_position(const Curvelet_Quadrant& g, const Curvelet_Wedge& e, Visit&& visit) {
  const double tan_s = std::tan(e.theta_s);
  const double tan_e = std::tan(e.theta_e);
  const int ty_end = e.yn - e.yh;
  for (int x = e.xf; x < e.xe; ++x) {
    const int y_first = static_cast<int>(std::ceil(std::max(-g.r2, e.rho * x * tan_s)));
    const int y_last = static_cast<int>(std::floor(std::min(g.r2, e.rho * x * tan_e)));
    const int tx = curvelet_wrap_index(x, e.xn, e.xh);
    int ty = curvelet_wrap_index(y_first, e.yn, e.yh);
    for (int y = y_first; y <= y_last; ++y) {
      visit(x, y, tx, ty);
      if (++ty == ty_end) ty -= e.yn;
    }
  }
}

// The angular windows of a wedge's support, in the order visited above. The
// windows depend on the quadrant only through its frame, which opposite
// quadrants share, so one list serves both.
inline void curvelet_wedge_weights(const Curvelet_Quadrant& g, const Curvelet_Wedge& e, std::vector<double>& weights) {
  weights.clear();
  curvelet_for_each_wedge_position(
      g, e, [&](int x, int y, int, int) { weights.push_back(curvelet_wedge_weight(g, e, x, y)); });
}

// Calls visit(x, y, tx, ty, weight) for every frequency of the wedge's support,
// weight being its entry of `weights` (from curvelet_wedge_weights).
template <class Visit>
void curvelet_for_each_wedge_sample(const Curvelet_Quadrant& g, const Curvelet_Wedge& e,
                                    const std::vector<double>& weights, Visit&& visit) {
  std::size_t k = 0;
  curvelet_for_each_wedge_position(g, e, [&](int x, int y, int tx, int ty) { visit(x, y, tx, ty, weights[k++]); });
}
