// Mixed-radix FFT over the factor list of each length: a self-sorting (Stockham)
// pass per factor, between the caller's strided line and one work line, so the
// result comes out in natural order without a separate permutation.
#include "experiments/fftn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr int max_factors = 11;
constexpr std::size_t line_batch = 16;
constexpr double pi = 3.141592653589793;

// The process-wide workspace: two work tables for a line's real and imaginary
// parts and the cosine and sine tables of the current length, sized in bytes so
// that both precisions share them. Kept between calls so that transforms of the
// same size allocate nothing.
struct Workspace {
  std::size_t bytes = 0;
  unsigned char* work_re = nullptr;
  unsigned char* work_im = nullptr;
  unsigned char* cosines = nullptr;
  unsigned char* sines = nullptr;
  // Which table the cosine and sine tables hold (0 length: none).
  std::size_t table_length = 0;
  int table_sign = 0;
  std::size_t table_element = 0;
  // Butterfly inputs of a general odd factor.
  double* scratch = nullptr;
  std::size_t scratch_count = 0;
};
Workspace workspace;

void release(unsigned char*& p) {
  delete[] p;
  p = nullptr;
}

bool grow_workspace(std::size_t bytes) {
  if (workspace.bytes >= bytes && workspace.work_re && workspace.work_im && workspace.cosines && workspace.sines)
    return true;
  release(workspace.work_re);
  release(workspace.work_im);
  release(workspace.cosines);
  release(workspace.sines);
  workspace.table_length = 0;
  workspace.bytes = bytes;
  workspace.work_re = new (std::nothrow) unsigned char[bytes];
  workspace.work_im = new (std::nothrow) unsigned char[bytes];
  workspace.cosines = new (std::nothrow) unsigned char[bytes];
  workspace.sines = new (std::nothrow) unsigned char[bytes];
  return workspace.work_re && workspace.work_im && workspace.cosines && workspace.sines;
}

bool grow_scratch(std::size_t count) {
  if (workspace.scratch_count >= count) return true;
  delete[] workspace.scratch;
  workspace.scratch = new (std::nothrow) double[count];
  workspace.scratch_count = workspace.scratch ? count : 0;
  return workspace.scratch != nullptr;
}

// The factors of a length in the order the passes take them: square factors (16 as
// two 4s, then odd squares) at both ends, the square-free rest in the middle.
// Returns the count, or -1 when the list would need more than max_factors entries.
int factorise(std::size_t length, std::size_t factors[max_factors]) {
  std::size_t list[4 * max_factors];  // never more than 64 factors of a 64-bit length
  int count = 0;
  std::size_t k = length;
  while (k % 16 == 0) {
    list[count++] = 4;
    k /= 16;
  }
  for (std::size_t j = 3; j * j <= k; j += 2) {
    while (k % (j * j) == 0) {
      list[count++] = j;
      k /= j * j;
    }
  }
  int square_count;
  if (k <= 4) {
    square_count = count;
    if (k != 1) list[count++] = k;
  } else {
    if (k % 4 == 0) {
      list[count++] = 2;
      k /= 4;
    }
    square_count = count;
    for (std::size_t j = 2; j <= k; j = (j == 2) ? 3 : j + 2) {
      if (k % j == 0) {
        list[count++] = j;
        k /= j;
      }
    }
  }
  for (int i = square_count - 1; i >= 0; --i) list[count++] = list[i];
  if (count > max_factors) return -1;
  std::memcpy(factors, list, sizeof(std::size_t) * static_cast<std::size_t>(count));
  return count;
}

// A line of complex values: at p[i * stride].
template <class T>
struct Line {
  T* re;
  T* im;
  std::size_t stride;
};

template <class T>
void fill_tables(std::size_t n, int sign) {
  if (workspace.table_length == n && workspace.table_sign == sign && workspace.table_element == sizeof(T)) return;
  T* c = reinterpret_cast<T*>(workspace.cosines);
  T* s = reinterpret_cast<T*>(workspace.sines);
  const double unit = (sign > 0 ? 2.0 : -2.0) * pi / static_cast<double>(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double a = unit * static_cast<double>(k);
    c[k] = static_cast<T>(std::cos(a));
    s[k] = static_cast<T>(std::sin(a));
  }
  workspace.table_length = n;
  workspace.table_sign = sign;
  workspace.table_element = sizeof(T);
}

// One self-sorting pass of factor f over a line whose remaining length is nn and
// whose finished factors multiply to ss: x -> y.
template <class T>
void stockham_pass(const Line<T>& x, const Line<T>& y, std::size_t n, std::size_t nn, std::size_t ss, std::size_t f,
                   int sign) {
  const T* c = reinterpret_cast<const T*>(workspace.cosines);
  const T* s = reinterpret_cast<const T*>(workspace.sines);
  const std::size_t m = nn / f;
  const std::size_t rot_step = n / nn;  // table step of the rotation exp(2 pi i / nn)
  const std::size_t xs = x.stride, ys = y.stride;
  for (std::size_t p = 0; p < m; ++p) {
    for (std::size_t q = 0; q < ss; ++q) {
      const std::size_t in = q + ss * p;
      const std::size_t out = q + ss * f * p;
      if (f == 2) {
        const std::size_t i0 = in * xs, i1 = (in + ss * m) * xs;
        const T ar = x.re[i0], ai = x.im[i0], br = x.re[i1], bi = x.im[i1];
        y.re[out * ys] = ar + br;
        y.im[out * ys] = ai + bi;
        const T dr = ar - br, di = ai - bi;
        const std::size_t k = p * rot_step;
        const std::size_t o1 = (out + ss) * ys;
        if (k == 0) {
          y.re[o1] = dr;
          y.im[o1] = di;
        } else {
          y.re[o1] = dr * c[k] - di * s[k];
          y.im[o1] = dr * s[k] + di * c[k];
        }
      } else if (f == 4) {
        const std::size_t step = ss * m * xs;
        const std::size_t i0 = in * xs;
        const T r0 = x.re[i0], m0 = x.im[i0];
        const T r1 = x.re[i0 + step], m1 = x.im[i0 + step];
        const T r2 = x.re[i0 + 2 * step], m2 = x.im[i0 + 2 * step];
        const T r3 = x.re[i0 + 3 * step], m3 = x.im[i0 + 3 * step];
        const T t0r = r0 + r2, t0i = m0 + m2, t1r = r0 - r2, t1i = m0 - m2;
        const T t2r = r1 + r3, t2i = m1 + m3, t3r = r1 - r3, t3i = m1 - m3;
        // W t3 with W = +i for a positive sign, -i for a negative one.
        const T wr = sign > 0 ? -t3i : t3i, wi = sign > 0 ? t3r : -t3r;
        T outr[4] = {t0r + t2r, t1r + wr, t0r - t2r, t1r - wr};
        T outi[4] = {t0i + t2i, t1i + wi, t0i - t2i, t1i - wi};
        y.re[out * ys] = outr[0];
        y.im[out * ys] = outi[0];
        for (std::size_t b = 1; b < 4; ++b) {
          const std::size_t k = p * b * rot_step;
          const std::size_t o = (out + ss * b) * ys;
          if (k == 0) {
            y.re[o] = outr[b];
            y.im[o] = outi[b];
          } else {
            y.re[o] = outr[b] * c[k] - outi[b] * s[k];
            y.im[o] = outr[b] * s[k] + outi[b] * c[k];
          }
        }
      } else {
        double* vr = workspace.scratch;
        double* vi = workspace.scratch + f;
        for (std::size_t a = 0; a < f; ++a) {
          const std::size_t i = (in + ss * m * a) * xs;
          vr[a] = x.re[i];
          vi[a] = x.im[i];
        }
        const std::size_t unit = n / f;  // table step of exp(2 pi i / f)
        for (std::size_t b = 0; b < f; ++b) {
          double sr = vr[0], si = vi[0];
          std::size_t e = 0;  // a * b modulo f
          for (std::size_t a = 1; a < f; ++a) {
            e += b;
            if (e >= f) e -= f;
            const double wc = c[e * unit], ws = s[e * unit];
            sr += vr[a] * wc - vi[a] * ws;
            si += vr[a] * ws + vi[a] * wc;
          }
          const std::size_t k = p * b * rot_step;
          const std::size_t o = (out + ss * b) * ys;
          if (k == 0) {
            y.re[o] = static_cast<T>(sr);
            y.im[o] = static_cast<T>(si);
          } else {
            y.re[o] = static_cast<T>(sr * c[k] - si * s[k]);
            y.im[o] = static_cast<T>(sr * s[k] + si * c[k]);
          }
        }
      }
    }
  }
}

template <class T>
int radix_pass(T re[], T im[], std::size_t total, std::size_t length, std::size_t span, int sign, int factor_capacity,
               const char* name) {
  if (length < 2) return 0;
  auto fail = [name](bool too_many) {
    if (too_many) std::fprintf(stderr, "Error: %s() - exceeded number of factors\n", name);
    std::fprintf(stderr, "Error: %s() - insufficient memory.\n", name);
    fft_free_workspace();
    return -1;
  };
  if (sign == 0 || span < length || span % length != 0 || total % span != 0) return fail(false);
  // Factored before the workspace grows: a length that cannot be done takes no memory.
  std::size_t factors[max_factors];
  const int count = factorise(length, factors);
  if (count < 0) return fail(true);
  const std::size_t s = static_cast<std::size_t>(sign < 0 ? -sign : sign);
  const std::size_t lines = span / length;  // lines per block, one element apart
  // Lines of a slower dimension are gathered a batch at a time into two halves of the
  // work tables, so that each pass runs over contiguous memory.
  const std::size_t batch = lines > 1 || s > 1 ? std::min<std::size_t>(lines, line_batch) : 0;
  std::size_t capacity = factor_capacity > 0 ? static_cast<std::size_t>(factor_capacity) : 0;
  if (capacity < length) capacity = length;
  if (batch) capacity = std::max(capacity, 2 * batch * length);
  if (!grow_workspace(capacity * sizeof(T))) return fail(false);
  std::size_t largest = 0;
  for (int i = 0; i < count; ++i)
    if (factors[i] > largest) largest = factors[i];
  if (!grow_scratch(2 * largest)) return fail(false);
  fill_tables<T>(length, sign);

  T* const work_re = reinterpret_cast<T*>(workspace.work_re);
  T* const work_im = reinterpret_cast<T*>(workspace.work_im);
  // Runs the passes over x with y as the other buffer; returns where the result is.
  auto run = [&](Line<T> x, Line<T> y) {
    std::size_t nn = length, ss = 1;
    for (int i = 0; i < count; ++i) {
      stockham_pass(x, y, length, nn, ss, factors[i], sign);
      nn /= factors[i];
      ss *= factors[i];
      std::swap(x, y);
    }
    return x;
  };
  const std::size_t stride = lines * s;
  for (std::size_t block = 0; block < total; block += span) {
    if (!batch) {
      // One contiguous line: it is its own first buffer.
      const Line<T> data{re + block * s, im + block * s, 1};
      const Line<T> out = run(data, Line<T>{work_re, work_im, 1});
      if (out.re == work_re) {
        std::copy(work_re, work_re + length, data.re);
        std::copy(work_im, work_im + length, data.im);
      }
      continue;
    }
    for (std::size_t first = 0; first < lines; first += batch) {
      const std::size_t n_lines = std::min(batch, lines - first);
      const std::size_t base = (block + first) * s;
      for (std::size_t k = 0; k < length; ++k)
        for (std::size_t b = 0; b < n_lines; ++b) {
          work_re[b * length + k] = re[base + b * s + k * stride];
          work_im[b * length + k] = im[base + b * s + k * stride];
        }
      Line<T> outs[line_batch];
      for (std::size_t b = 0; b < n_lines; ++b) {
        T* const other_re = work_re + (batch + b) * length;
        T* const other_im = work_im + (batch + b) * length;
        outs[b] = run(Line<T>{work_re + b * length, work_im + b * length, 1}, Line<T>{other_re, other_im, 1});
      }
      for (std::size_t k = 0; k < length; ++k)
        for (std::size_t b = 0; b < n_lines; ++b) {
          re[base + b * s + k * stride] = outs[b].re[k];
          im[base + b * s + k * stride] = outs[b].im[k];
        }
    }
  }
  return 0;
}

template <class T>
int transform(int ndim, const int dims[], T re[], T im[], int sign, double scaling, const char* name,
              int (*pass)(T*, T*, std::size_t, std::size_t, std::size_t, int, int, int)) {
  if (ndim == 0 || dims[0] == 0) {
    ndim = 0;
    while (dims[ndim] != 0) ++ndim;
  }
  std::size_t total = 1;
  int largest = 1;
  for (int d = 0; d < ndim; ++d) {
    if (dims[d] <= 0 || sign == 0) {
      std::fprintf(stderr, "Error: %s() - dimension error\n", name);
      fft_free_workspace();
      return -1;
    }
    total *= static_cast<std::size_t>(dims[d]);
    if (dims[d] > largest) largest = dims[d];
  }
  std::size_t span = 1;
  for (int d = 0; d < ndim; ++d) {
    span *= static_cast<std::size_t>(dims[d]);
    const int result = pass(re, im, total, static_cast<std::size_t>(dims[d]), span, sign, largest, largest);
    if (result != 0) return result;
  }
  if (scaling != 0.0 && scaling != 1.0) {
    const std::size_t s = static_cast<std::size_t>(sign < 0 ? -sign : sign);
    double divisor = scaling;
    if (scaling < 0.0) divisor = scaling < -1.0 ? std::sqrt(static_cast<double>(total)) : static_cast<double>(total);
    const double factor = 1.0 / divisor;
    // Every one of the N elements, stride apart.
    for (std::size_t k = 0; k < total; ++k) {
      re[k * s] = static_cast<T>(re[k * s] * factor);
      im[k * s] = static_cast<T>(im[k * s] * factor);
    }
  }
  return 0;
}

}  // namespace

int fftradix(double re[], double im[], std::size_t total, std::size_t length, std::size_t span, int sign,
             int factor_capacity, int) {
  return radix_pass(re, im, total, length, span, sign, factor_capacity, "fftradix");
}

int fftradixf(float re[], float im[], std::size_t total, std::size_t length, std::size_t span, int sign,
              int factor_capacity, int) {
  return radix_pass(re, im, total, length, span, sign, factor_capacity, "fftradixf");
}

int fftn(int ndim, const int dims[], double re[], double im[], int sign, double scaling) {
  return transform<double>(ndim, dims, re, im, sign, scaling, "fftn", fftradix);
}

int fftnf(int ndim, const int dims[], float re[], float im[], int sign, double scaling) {
  return transform<float>(ndim, dims, re, im, sign, scaling, "fftnf", fftradixf);
}

void fft_free_workspace() {
  release(workspace.work_re);
  release(workspace.work_im);
  release(workspace.cosines);
  release(workspace.sines);
  delete[] workspace.scratch;
  workspace.scratch = nullptr;
  workspace.scratch_count = 0;
  workspace.bytes = 0;
  workspace.table_length = 0;
}
