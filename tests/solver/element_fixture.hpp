// One-member models for the element tests: coordinates, a material-section row, the frame.
#pragma once

#include <array>
#include <memory>

#include "beam_operators.hpp"
#include "geometry.hpp"

namespace element_fixture {

using Point = std::array<double, 3>;

// A steel-like row with distinct bending inertias so that the two bending planes cannot be
// confused: E [kgf/mm2], nu, sigma_y, Et, rho [kg/mm3]; A, Ix, Iy, J, Zpx, Zpy.
struct Section {
  double E = 21000.0, nu = 0.3, sigma_y = 24.0, Et = 210.0, rho = 7.85e-6;
  double A = 100.0, Ix = 2000.0, Iy = 5000.0, J = 3000.0, Zpx = 400.0, Zpy = 700.0;
};

// Element 1 from node 1 to node 2 with reference point 3; its frame and transformation formed.
inline std::unique_ptr<SolverState> one_member(const Point& i_end, const Point& j_end,
                                               const Point& ref, const Section& sec = {}) {
  auto s = std::make_unique<SolverState>();
  s->run.nelem = 1;
  s->run.nnode = 2;
  s->run.nmat = 1;
  s->run.istage = 0;
  s->run.incremental_theory = theory_tlf;
  s->run.deformation_theory = deformation_infinitesimal;
  const Point* pts[3] = {&i_end, &j_end, &ref};
  for (int p = 1; p <= 3; ++p)
    for (int a = 1; a <= 3; ++a) s->model.input_xyz(p, a) = (*pts[p - 1])[a - 1];
  s->model.elem_table(1, 1) = 1;
  s->model.elem_table(1, 2) = 2;
  s->model.elem_table(1, 3) = 3;
  s->model.elem_table(1, 4) = 1;
  const double mat[5] = {sec.E, sec.nu, sec.sigma_y, sec.Et, sec.rho};
  const double sect[6] = {sec.A, sec.Ix, sec.Iy, sec.J, sec.Zpx, sec.Zpy};
  for (int c = 1; c <= 5; ++c) s->model.mat_table(1, c) = mat[c - 1];
  for (int c = 1; c <= 6; ++c) s->model.sect_table(1, c) = sect[c - 1];
  s->model.plastic_moment_x(1) = sec.Zpx * sec.sigma_y;
  s->model.plastic_moment_y(1) = sec.Zpy * sec.sigma_y;
  s->model.plastic_axial(1) = sec.A * sec.sigma_y;
  init_integration_points(1, method_conventional, s->points);
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  return s;
}

// A member along global z whose local axes are the global ones (transformation = identity).
inline std::unique_ptr<SolverState> aligned_member(double L, const Section& sec = {}) {
  return one_member({0, 0, 0}, {0, 0, L}, {500, 0, 0}, sec);
}

// A member in general position: its transformation mixes all three global axes.
inline std::unique_ptr<SolverState> skew_member(const Section& sec = {}) {
  return one_member({100, -200, 50}, {700, 400, 350}, {0, 300, -400}, sec);
}

}  // namespace element_fixture
