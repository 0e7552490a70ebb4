// Products with an element's transformation: the direction-cosine blocks only, where every
// factor is finite.
#include "element_transform.hpp"

#include <cstdint>

#include "double_pairs.hpp"
#include "element_transform_internal.hpp"

namespace {

typedef int64_t i2 __attribute__((vector_size(16)));

}  // namespace

bool all_finite(const double* v, int n) {
  // x - x is 0 for a finite x and NaN for an infinity or a NaN, which equals nothing.
  i2 finite = {-1, -1};
  int k = 0;
  for (; k + 2 <= n; k += 2) {
    const d2 z = load_pair(v + k) - load_pair(v + k);
    finite &= (i2)(z == z);
  }
  bool all = (finite[0] & finite[1]) != 0;
  for (; k < n; ++k) all = all && v[k] - v[k] == 0.0;
  return all;
}

void times_transform(int32_t e, const double* a, int rows, const ElementGeometry& geom,
                     double* out) {
  const double* T = &geom.elem_transform(e, 1, 1);  // row by row, twelve to a row
  if (!all_finite(a, 12 * rows)) {
    for (int r = 0; r < 12 * rows; r += 12)
      for (int j = 0; j < 12; ++j) {
        double sum = 0.0;
        for (int m = 0; m < 12; ++m) sum += a[r + m] * T[12 * m + j];
        out[r + j] = sum;
      }
    return;
  }
  // Column j of T has its direction cosines in the three rows of its own block b only: the
  // sum over m of a(3b + m) T(3b + m, j), the first two columns of the block in one pair.
  for (int b = 0; b < 12; b += 3) {
    const double* t0 = T + 12 * b + b;
    const double* t1 = t0 + 12;
    const double* t2 = t1 + 12;
    const d2 t01[3] = {load_pair(t0), load_pair(t1), load_pair(t2)};
    for (int r = 0; r < 12 * rows; r += 12) {
      const double a0 = a[r + b], a1 = a[r + b + 1], a2 = a[r + b + 2];
      d2 pair = d2{0.0, 0.0} + splat(a0) * t01[0];
      pair = pair + splat(a1) * t01[1];
      pair = pair + splat(a2) * t01[2];
      store_pair(out + r + b, pair);
      double last = 0.0;
      last += a0 * t0[2];
      last += a1 * t1[2];
      last += a2 * t2[2];
      out[r + b + 2] = last;
    }
  }
}

void transform_transposed_times(int32_t e, const double (&x)[12][12], const ElementGeometry& geom,
                                const StoredEntries& entries, ElementMatrix& out) {
  // Column i of T has its direction cosines in the rows of i's own block; the other rows of x
  // meet zeros of T.
  const bool finite = all_finite(&x[0][0], 144);
  for (int i = 1; i <= 12; ++i) {
    const int first = finite ? 3 * ((i - 1) / 3) + 1 : 1;
    const int last = finite ? first + 2 : 12;
    for (int n = entries.first[i - 1]; n < entries.first[i]; ++n) {
      const int j = entries.col[n];
      double sum = 0.0;
      for (int k = first; k <= last; ++k) sum += geom.elem_transform(e, k, i) * x[k - 1][j - 1];
      out(i, j) = sum;
    }
  }
}
