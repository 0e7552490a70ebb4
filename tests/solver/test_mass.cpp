// Element mass matrices: member mass per direction, the lumped block, orientation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "element_fixture.hpp"
#include "mass.hpp"

namespace {

using element_fixture::Section;
using element_fixture::small_member;

// Kinetic energy of a unit rigid velocity along global axis `axis` is the member's mass,
// rho A L / 9800, whichever way the member points.
double translational_mass(const ElementMatrix& m, int axis) {
  double sum = 0.0;
  for (int i : {axis, 6 + axis})
    for (int j : {axis, 6 + axis}) sum += m(i, j);
  return sum;
}

TEST(ElementMass, MemberMassInEveryDirection) {
  const Section& sec = small_member;
  struct Case {
    const char* name;
    bool skew;
    int32_t option;
  };
  const Case cases[] = {{"consistent, aligned", false, mass_consistent},
                        {"consistent, skew", true, mass_consistent},
                        {"lumped, aligned", false, mass_lumped},
                        {"lumped, skew", true, mass_lumped}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = c.skew ? element_fixture::skew_member() : element_fixture::aligned_member(1000.0);
    ElementMatrix m;
    compute_element_mass(1, c.option, s->model, s->geom, m);
    const double total = sec.rho * sec.A * s->geom.init_length(1) / 9800.0;
    for (int axis = 1; axis <= 3; ++axis)
      EXPECT_NEAR(translational_mass(m, axis), total, 1e-14 * total) << "axis " << axis;
    // Symmetric up to rounding, measured against the largest (rotary) entry.
    double largest = 0.0;
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j) largest = std::max(largest, std::abs(m(i, j)));
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j) EXPECT_NEAR(m(i, j), m(j, i), 1e-15 * largest) << i << "," << j;
  }
}

// The mass follows the length of step 0, not the current one.
TEST(ElementMass, UsesTheInitialLength) {
  auto s = element_fixture::aligned_member(1000.0);
  s->geom.cur_length(1) = 700.0;
  ElementMatrix m;
  compute_element_mass(1, mass_lumped, s->model, s->geom, m);
  EXPECT_DOUBLE_EQ(m(1, 1) + m(7, 7), 7.85e-6 * 100.0 * 1000.0 / 9800.0);
}

TEST(ElementMass, ConsistentLocalMatrix) {
  const Section& sec = small_member;
  const double L = 1000.0;
  auto s = element_fixture::aligned_member(L);  // elem_mass equals the local matrix
  ElementMatrix m;
  compute_element_mass(1, mass_consistent, s->model, s->geom, m);
  // Formed in this order so that every run reproduces the same bits: the two bending
  // inertias enter the torsional term one at a time.
  const double c = sec.A * sec.rho * L / 4116000.0;
  const double ct = sec.Ix * sec.rho * L / 4116000.0 + sec.rho * sec.Iy * L / 4116000.0;
  struct Entry {
    int i, j;
    double value;
  };
  // Bending couplings: r2 follows the slope of u1, r1 opposes the slope of u2.
  const Entry entries[] = {
      {1, 1, 156 * c},
      {1, 5, 22 * L * c},
      {1, 7, 54 * c},
      {1, 11, -13 * L * c},
      {2, 4, -22 * L * c},
      {2, 10, 13 * L * c},
      {3, 3, 140 * c},
      {3, 9, 70 * c},
      {4, 10, -3 * L * L * c},
      {5, 7, 13 * L * c},
      {6, 6, 140 * ct},
      {6, 12, 70 * ct},
      {8, 10, 22 * L * c},
      {11, 11, 4 * L * L * c},
      {7, 11, -22 * L * c},
      {1, 2, 0.0},
      {3, 5, 0.0},
      {6, 9, 0.0},
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(m(e.i, e.j), e.value) << e.i << "," << e.j;
    EXPECT_EQ(m(e.j, e.i), m(e.i, e.j));
  }
}

TEST(ElementMass, LumpedBlocks) {
  const Section& sec = small_member;
  for (bool skew : {false, true}) {
    SCOPED_TRACE(skew ? "skew" : "aligned");
    auto s = skew ? element_fixture::skew_member() : element_fixture::aligned_member(1000.0);
    const double L = s->geom.init_length(1);
    ElementMatrix m;
    compute_element_mass(1, mass_lumped, s->model, s->geom, m);
    const double mt = sec.A * sec.rho * L / 19600.0;
    // Translations: mt times the identity at each end, whatever the orientation.
    for (int end = 0; end < 2; ++end)
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
          EXPECT_NEAR(m(6 * end + a, 6 * end + b), a == b ? mt : 0.0, 1e-15 * mt) << end << a << b;
    // No coupling between translations and rotations, nor between the ends.
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j) {
        const bool same_block = (i - 1) / 3 == (j - 1) / 3;
        if (!same_block) {
          EXPECT_NEAR(m(i, j), 0.0, 1e-15 * mt) << i << "," << j;
        }
      }
    if (!skew) {
      const double mr = L * mt * L / 12.0, mp = sec.rho * L * (sec.Ix + sec.Iy) / 19600.0;
      const double rot[3] = {mr, mr, mp};
      for (int end = 0; end < 2; ++end)
        for (int a = 1; a <= 3; ++a) EXPECT_EQ(m(6 * end + 3 + a, 6 * end + 3 + a), rot[a - 1]);
    }
  }
}

TEST(ElementMass, WorkedLumpedValue) {
  // A = 100 mm2, rho = 7.85e-6 kg/mm3, L = 1000 mm: 0.785 kg, half of it at each end.
  auto s = element_fixture::aligned_member(1000.0);
  ElementMatrix m;
  compute_element_mass(1, mass_lumped, s->model, s->geom, m);
  EXPECT_NEAR(m(1, 1), 4.0051e-5, 1e-9);
  EXPECT_DOUBLE_EQ(m(1, 1), 0.785 / 19600.0);
}

TEST(ElementMass, UnknownOptionGivesNoMass) {
  for (int32_t option : {0, 3, -1}) {
    SCOPED_TRACE(option);
    auto s = element_fixture::skew_member();
    ElementMatrix m;
    m.fill(5.0);
    compute_element_mass(1, option, s->model, s->geom, m);
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j) EXPECT_EQ(m(i, j), 0.0);
  }
}

}  // namespace
