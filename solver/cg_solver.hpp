// The tolerance table, shared by the static and Newmark solves, and a 1-based view of a table.
#pragma once

#include <cstdint>

#include "routines.hpp"

// A view of a table's storage indexed from 1, for the tight loops over the store.
template <class T>
struct OneBased {
  T* base;
  T& operator[](int32_t i) const { return base[i - 1]; }
};
template <class T>
OneBased(T*) -> OneBased<T>;

// Relative residual tolerance of a solve for a precision code.
double cg_tolerance(int32_t precision);
