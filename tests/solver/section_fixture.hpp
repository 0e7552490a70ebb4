// The material-section row of the test models, in the solver's units, and its place in the
// model tables.
#pragma once

#include "state.hpp"

namespace section_fixture {

// E, sigma_y, Et [kgf/mm2], nu and rho [kg/mm3]; A [mm2], Ix, Iy, J [mm4], Zpx, Zpy [mm3].
struct Section {
  double E, nu, sigma_y, Et, rho;
  double A, Ix, Iy, J, Zpx, Zpy;
};

// A small steel-like member for the element matrices, with distinct bending inertias so that
// the two bending planes cannot be confused, and with hardening and mass of its own.
inline constexpr Section small_member = {21000.0, 0.3,    24.0,   210.0, 7.85e-6, 100.0,
                                         2000.0,  5000.0, 3000.0, 400.0, 700.0};
// A member of the frames carried through whole passes: equal inertias, no hardening and no mass
// unless a test gives them.
inline constexpr Section frame_member = {21000.0, 0.3,   24.0,  0.0,    0.0,   1000.0,
                                         2.0e5,   2.0e5, 4.0e5, 3000.0, 3000.0};

// Row m of mat_table and sect_table.
inline void put_row(ModelTables& model, int m, const Section& s) {
  model.mat_table(m, mat_E) = s.E;
  model.mat_table(m, mat_nu) = s.nu;
  model.mat_table(m, mat_sigma_y) = s.sigma_y;
  model.mat_table(m, mat_Et) = s.Et;
  model.mat_table(m, mat_rho) = s.rho;
  model.sect_table(m, sect_A) = s.A;
  model.sect_table(m, sect_Ix) = s.Ix;
  model.sect_table(m, sect_Iy) = s.Iy;
  model.sect_table(m, sect_J) = s.J;
  model.sect_table(m, sect_Zpx) = s.Zpx;
  model.sect_table(m, sect_Zpy) = s.Zpy;
}

// The plastic capacities of element e from its row, times `factor` (an elastic analysis puts
// them out of reach).
inline void put_capacities(ModelTables& model, int e, const Section& s, double factor = 1.0) {
  model.plastic_moment_x(e) = s.Zpx * s.sigma_y * factor;
  model.plastic_moment_y(e) = s.Zpy * s.sigma_y * factor;
  model.plastic_axial(e) = s.A * s.sigma_y * factor;
}

}  // namespace section_fixture
