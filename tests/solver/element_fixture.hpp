// One-member models for the element tests: coordinates, a material-section row, the frame.
#pragma once

#include <array>
#include <memory>

#include "beam_operators.hpp"
#include "geometry.hpp"
#include "section_fixture.hpp"

namespace element_fixture {

using Point = std::array<double, 3>;

using section_fixture::Section;
using section_fixture::small_member;

// Element 1 from node 1 to node 2 with reference point 3; its frame and transformation formed.
inline std::unique_ptr<SolverState> one_member(const Point& i_end, const Point& j_end,
                                               const Point& ref,
                                               const Section& sec = small_member) {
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
  section_fixture::put_row(s->model, 1, sec);
  section_fixture::put_capacities(s->model, 1, sec);
  init_integration_points(1, method_conventional, s->points);
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  return s;
}

// A member along global z whose local axes are the global ones (transformation = identity).
inline std::unique_ptr<SolverState> aligned_member(double L, const Section& sec = small_member) {
  return one_member({0, 0, 0}, {0, 0, L}, {500, 0, 0}, sec);
}

// A member in general position: its transformation mixes all three global axes.
inline std::unique_ptr<SolverState> skew_member(const Section& sec = small_member) {
  return one_member({100, -200, 50}, {700, 400, 350}, {0, 300, -400}, sec);
}

}  // namespace element_fixture
