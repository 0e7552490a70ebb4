// Element mass matrix of the cubic beam, consistent or lumped, in global axes.
#include "mass.hpp"

#include "element_transform.hpp"
#include "stored_entries.hpp"

namespace {

// Densities come in kg/mm3, lengths in mm; the mass of the equations of motion is in
// kgf.s2/mm, and 1 kgf.s2/mm = newtons_per_kgf * 1000 kg (1 N = 1 kg.m/s2, 1 m = 1000 mm).
constexpr double kg_per_mass_unit = newtons_per_kgf * 1000.0;
// The consistent matrix of the cubic beam is m L / 420 times its integer coefficients; each
// end of the lumped one takes half the member's mass.
constexpr double consistent_divisor = 420.0 * kg_per_mass_unit;
constexpr double lumped_divisor = 2.0 * kg_per_mass_unit;
// 9.8 is not exact in binary, but 1000 times it rounds to exactly 9800, so the divisors are
// exact products too.
static_assert(kg_per_mass_unit == 9800.0);
static_assert(consistent_divisor == 4116000.0 && lumped_divisor == 19600.0);

}  // namespace

void compute_element_mass(int32_t e, int32_t mass_matrix, const ModelTables& model,
                          const ElementGeometry& geom, ElementMatrix& elem_mass) {
  compute_element_mass(e, mass_matrix, model, geom, all_entries(), elem_mass);
}

void compute_element_mass(int32_t e, int32_t mass_matrix, const ModelTables& model,
                          const ElementGeometry& geom, const StoredEntries& entries,
                          ElementMatrix& elem_mass) {
  const int32_t m = section_row(model, e);
  const double rho = model.mat_table(m, mat_rho);
  const double A = model.sect_table(m, sect_A);
  const double Ix = model.sect_table(m, sect_Ix);
  const double Iy = model.sect_table(m, sect_Iy);
  const double L = geom.init_length(e);

  // Local matrix over (u1, u2, u3, r1, r2, r3) of end I, then end J.
  double M[12][12] = {};
  auto at = [&M](int row, int col) -> double& { return M[row - 1][col - 1]; };
  if (mass_matrix == mass_consistent) {
    const double c = A * rho * L / consistent_divisor;
    const double ct =
        Ix * rho * L / consistent_divisor + rho * Iy * L / consistent_divisor;  // polar inertia
    const double L2 = L * L;
    at(1, 1) = 156.0 * c;
    at(1, 5) = 22.0 * L * c;
    at(1, 7) = 54.0 * c;
    at(1, 11) = -13.0 * L * c;
    at(2, 2) = 156.0 * c;
    at(2, 4) = -22.0 * L * c;
    at(2, 8) = 54.0 * c;
    at(2, 10) = 13.0 * L * c;
    at(3, 3) = 140.0 * c;
    at(3, 9) = 70.0 * c;
    at(4, 4) = 4.0 * L2 * c;
    at(4, 8) = -13.0 * L * c;
    at(4, 10) = -3.0 * L2 * c;
    at(5, 5) = 4.0 * L2 * c;
    at(5, 7) = 13.0 * L * c;
    at(5, 11) = -3.0 * L2 * c;
    at(6, 6) = 140.0 * ct;
    at(6, 12) = 70.0 * ct;
    at(7, 7) = 156.0 * c;
    at(7, 11) = -22.0 * L * c;
    at(8, 8) = 156.0 * c;
    at(8, 10) = 22.0 * L * c;
    at(9, 9) = 140.0 * c;
    at(10, 10) = 4.0 * L2 * c;
    at(11, 11) = 4.0 * L2 * c;
    at(12, 12) = 140.0 * ct;
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j < i; ++j) at(i, j) = at(j, i);
  } else if (mass_matrix == mass_lumped) {
    // Half the member's mass at each end; bending rotations get the end mass times L^2/12.
    const double mt = A * rho * L / lumped_divisor;
    const double mr = L * mt * L / 12.0;
    const double mp = rho * L * (Ix + Iy) / lumped_divisor;
    const double diag[12] = {mt, mt, mt, mr, mr, mp, mt, mt, mt, mr, mr, mp};
    for (int i = 1; i <= 12; ++i) at(i, i) = diag[i - 1];
  }

  // T^T (M T): the local matrix turned into global axes.
  double mt_prod[12][12];
  times_transform(e, &M[0][0], 12, geom, &mt_prod[0][0]);
  transform_transposed_times(e, mt_prod, geom, entries, elem_mass);
}
