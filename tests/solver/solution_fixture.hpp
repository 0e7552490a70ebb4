// Small frame models built in code and carried through the passes of an analysis in-process.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "beam_operators.hpp"
#include "driver.hpp"
#include "equations.hpp"
#include "section_fixture.hpp"
#include "solver_test_support.hpp"

namespace solution_fixture {

using Point = std::array<double, 3>;

using section_fixture::Section;

struct Member {
  int node1, node2, ref;
};

struct Model {
  std::vector<Point> nodes;
  std::vector<Point> refs;  // reference points, numbered after the nodes
  std::vector<Member> members;
  Section section = section_fixture::frame_member;
  std::vector<std::array<int, 2>> restraints;  // node, component
  std::vector<std::pair<int, std::array<double, 6>>> loads;
  int nstep = 1, nloadsteps = 1;
  double beta = 0.25, delta = 0.5, dt = 1.0;
  int method = method_conventional, incremental_theory = theory_tlf;
  int deformation_theory = deformation_infinitesimal;
  bool elastic = true;
  int static_or_dynamic = analysis_static, structure = structure_rahmen, gravity = gravity_none;
  int mass_matrix = mass_consistent, precision = precision_high;
};

// The state that read_input and the start-up of a run would leave for this model.
inline std::unique_ptr<SolverState> prepare(const Model& m) {
  auto s = std::make_unique<SolverState>();
  RunScalars& run = s->run;
  run.nnode = static_cast<int32_t>(m.nodes.size());
  run.nelem = static_cast<int32_t>(m.members.size());
  run.nstep = m.nstep;
  run.nout = m.nstep;
  run.ndof = 6 * run.nnode;
  run.nfix = static_cast<int32_t>(m.restraints.size());
  run.neq = run.ndof - run.nfix;
  run.nmat = run.nsect = 1;
  run.nloadsteps = m.nloadsteps;
  run.nloadnodes = static_cast<int32_t>(m.loads.size());
  run.load_start_step = 1;
  run.beta = m.beta;
  run.delta = m.delta;
  run.time_increment = m.dt;
  run.method = m.method;
  run.incremental_theory = m.incremental_theory;
  run.deformation_theory = m.deformation_theory;
  run.mass_matrix = m.mass_matrix;
  run.static_or_dynamic = m.static_or_dynamic;
  run.structure = m.structure;
  run.gravity = m.gravity;
  run.precision = m.precision;

  ModelTables& t = s->model;
  int p = 1;
  for (const Point& x : m.nodes) {
    for (int a = 1; a <= 3; ++a) t.input_xyz(p, a) = x[a - 1];
    ++p;
  }
  for (const Point& x : m.refs) {
    for (int a = 1; a <= 3; ++a) t.input_xyz(p, a) = x[a - 1];
    ++p;
  }
  section_fixture::put_row(t, 1, m.section);
  const double factor = m.elastic ? 1e10 : 1.0;  // an elastic run never reaches its capacities
  for (int e = 1; e <= run.nelem; ++e) {
    const Member& mb = m.members[e - 1];
    t.elem_table(e, 1) = mb.node1;
    t.elem_table(e, 2) = mb.node2;
    t.elem_table(e, 3) = mb.ref;
    t.elem_table(e, 4) = 1;
    section_fixture::put_capacities(t, e, m.section, factor);
  }
  for (int i = 1; i <= run.nfix; ++i) {
    t.fixed_list(i, 1) = m.restraints[i - 1][0];
    t.fixed_list(i, 2) = m.restraints[i - 1][1];
  }
  for (int i = 1; i <= run.nloadnodes; ++i) {
    const int n = m.loads[i - 1].first;
    t.load_nodes(i) = n;
    for (int k = 1; k <= 6; ++k) t.nodal_load(n, k) = m.loads[i - 1].second[k - 1];
  }
  for (int n = 1; n <= run.nnode; ++n)
    for (int a = 1; a <= 3; ++a) s->sol.node_xyz(n, a) = t.input_xyz(n, a);
  init_integration_points(run.nelem, run.method, s->points);

  // The pattern writes its scratch file where it runs: a directory of its own.
  const solver_test::WorkingDir scratch;
  number_equations(run, t, s->store);
  setup_sparse_pattern(run, t, s->store, s->files);
  return s;
}

// One pass of the step loop, without the result files; then the step counter and the time.
inline void pass(SolverState& s) {
  compute_pass(s);
  s.run.istage += 1;
  s.run.time += s.run.time_increment;
}

// A straight cantilever along global x from the origin, fixed at node 1, in n elements; the
// reference points lie above the members (+z), so local axis 1 is global z and local axis 2
// is global -y. Bending in the x-z plane (a load in z) is about local axis 2 (Iy).
inline Model cantilever(double length, int elements) {
  Model m;
  for (int i = 0; i <= elements; ++i) m.nodes.push_back({length * i / elements, 0.0, 0.0});
  for (int i = 0; i < elements; ++i) {
    m.refs.push_back({length * (i + 0.5) / elements, 0.0, 500.0});
    m.members.push_back({i + 1, i + 2, elements + 2 + i});
  }
  for (int k = 1; k <= 6; ++k) m.restraints.push_back({1, k});
  return m;
}

// Total displacement of component k of node n.
inline double disp(const SolverState& s, int n, int k) { return s.sol.total_disp(dof_index(n, k)); }

}  // namespace solution_fixture
