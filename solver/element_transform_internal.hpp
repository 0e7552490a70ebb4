// The test that chooses between the two forms of the transformation products, for its tests:
// the program reaches it only through the products (element_transform.hpp).
#pragma once

// No entry of v[0..n) is infinite or NaN.
bool all_finite(const double* v, int n);
