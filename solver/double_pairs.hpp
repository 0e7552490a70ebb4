// Pairs of doubles worked on together in the 128-bit registers that every x86-64 processor
// has: each lane is added and multiplied on its own and rounded as a single double would be,
// so a pair gives the bits of two scalar sums taken in the same order.
#pragma once

typedef double d2 __attribute__((vector_size(16)));

inline d2 load_pair(const double* p) {
  d2 x;
  __builtin_memcpy(&x, p, sizeof x);
  return x;
}
inline void store_pair(double* p, d2 x) { __builtin_memcpy(p, &x, sizeof x); }
inline d2 splat(double x) { return d2{x, x}; }
