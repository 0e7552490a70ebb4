// Time per analysis step and conjugate-gradient iterations per second on the largest model
// the capacities allow: 1000 members, 880 nodes, 5000 free equations; the symmetric product
// alone against the row-by-row product it replaced (run with --benchmark_repetitions and
// --benchmark_enable_random_interleaving to take turns between them). compare_builds.py beside
// this file sets two builds against each other.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assembly.hpp"
#include "beam_operators.hpp"
#include "cg_solver.hpp"
#include "driver.hpp"
#include "equations.hpp"
#include "geometry.hpp"
#include "loads.hpp"
#include "node_blocks.hpp"

namespace {

namespace fs = std::filesystem;

// 40 columns of 21 storeys on a 8 x 5 plan (grid 4000 mm, storeys 3500 mm), fixed at their
// bases, tied by beams between neighbouring columns at every seventh floor until the model
// holds 1000 members; the torsion of each column head is held as well, which leaves exactly
// 5000 free equations. Wind-like loads at the column heads.
constexpr int plan_x = 8, plan_y = 5, levels = 22;  // levels: base plus 21 floors
constexpr int columns = plan_x * plan_y;

int node_of(int cx, int cy, int level) { return (cy * plan_x + cx) * levels + level + 1; }

std::unique_ptr<SolverState> make_model(int analysis, int precision, int theory = theory_tlf) {
  auto s = std::make_unique<SolverState>();
  RunScalars& run = s->run;
  ModelTables& m = s->model;
  run.nnode = columns * levels;
  run.method = method_conventional;
  run.incremental_theory = theory;
  run.deformation_theory = deformation_finite;
  run.mass_matrix = mass_consistent;
  run.static_or_dynamic = analysis;
  run.structure = structure_rahmen;
  run.gravity = gravity_none;
  run.precision = precision;
  run.beta = 0.25;
  run.delta = 0.5;
  run.time_increment = 0.01;
  run.nstep = 1000000;
  run.nout = 1;
  run.load_start_step = 1;
  run.nloadsteps = 1000000;

  // Steel H-section: E 205800 MPa, sigma_y 235.2 MPa, rho 7.85e-6 kg/mm3.
  const double mat[5] = {21000.0, 0.3, 24.0, 210.0, 7.85e-6};
  const double sect[6] = {8000.0, 2.0e8, 6.0e7, 1.0e6, 1.5e6, 5.0e5};
  for (int k = 1; k <= 5; ++k) m.mat_table(1, k) = mat[k - 1];
  for (int k = 1; k <= 6; ++k) m.sect_table(1, k) = sect[k - 1];
  run.nmat = run.nsect = 1;

  for (int cy = 0; cy < plan_y; ++cy)
    for (int cx = 0; cx < plan_x; ++cx)
      for (int level = 0; level < levels; ++level) {
        const int n = node_of(cx, cy, level);
        m.input_xyz(n, 1) = 4000.0 * cx;
        m.input_xyz(n, 2) = 4000.0 * cy;
        m.input_xyz(n, 3) = 3500.0 * level;
      }

  int e = 0;
  auto add_member = [&](int n1, int n2, double rx, double ry, double rz) {
    ++e;
    const int ref = run.nnode + e;
    m.elem_table(e, 1) = n1;
    m.elem_table(e, 2) = n2;
    m.elem_table(e, 3) = ref;
    m.elem_table(e, 4) = 1;
    m.input_xyz(ref, 1) = rx;
    m.input_xyz(ref, 2) = ry;
    m.input_xyz(ref, 3) = rz;
  };
  for (int cy = 0; cy < plan_y; ++cy)
    for (int cx = 0; cx < plan_x; ++cx)
      for (int level = 0; level + 1 < levels; ++level)
        add_member(node_of(cx, cy, level), node_of(cx, cy, level + 1), 4000.0 * cx + 1000.0,
                   4000.0 * cy, 3500.0 * level);
  for (int level = 21; level >= 1 && e < 1000; level -= 7) {
    for (int cy = 0; cy < plan_y && e < 1000; ++cy)
      for (int cx = 0; cx + 1 < plan_x && e < 1000; ++cx)
        add_member(node_of(cx, cy, level), node_of(cx + 1, cy, level), 4000.0 * cx, 4000.0 * cy,
                   3500.0 * level + 1000.0);
    for (int cy = 0; cy + 1 < plan_y && e < 1000; ++cy)
      for (int cx = 0; cx < plan_x && e < 1000; ++cx)
        add_member(node_of(cx, cy, level), node_of(cx, cy + 1, level), 4000.0 * cx, 4000.0 * cy,
                   3500.0 * level + 1000.0);
  }
  // Short struts between column heads fill up the member count.
  for (int cy = 0; cy + 1 < plan_y && e < 1000; ++cy)
    for (int cx = 0; cx + 1 < plan_x && e < 1000; ++cx)
      add_member(node_of(cx, cy, levels - 1), node_of(cx + 1, cy + 1, levels - 1), 4000.0 * cx,
                 4000.0 * cy, 3500.0 * (levels - 1) + 1000.0);
  run.nelem = e;

  int fix = 0;
  for (int c = 0; c < columns; ++c) {
    for (int k = 1; k <= 6; ++k) {
      ++fix;
      m.fixed_list(fix, 1) = c * levels + 1;
      m.fixed_list(fix, 2) = k;
    }
    ++fix;
    m.fixed_list(fix, 1) = c * levels + levels;
    m.fixed_list(fix, 2) = 6;
  }
  run.nfix = fix;
  run.ndof = 6 * run.nnode;
  run.neq = run.ndof - run.nfix;

  for (int c = 0; c < columns; ++c) {
    const int n = c * levels + levels;
    m.load_nodes(c + 1) = n;
    m.nodal_load(n, 1) = 1.0e4;
    m.nodal_load(n, 2) = 4.0e3;
  }
  run.nloadnodes = columns;

  for (int el = 1; el <= run.nelem; ++el) {
    m.plastic_moment_x(el) = sect[4] * mat[2] * 1e10;
    m.plastic_moment_y(el) = sect[5] * mat[2] * 1e10;
    m.plastic_axial(el) = sect[0] * mat[2] * 1e10;
  }
  for (int n = 1; n <= run.nnode; ++n)
    for (int a = 1; a <= 3; ++a) s->sol.node_xyz(n, a) = m.input_xyz(n, a);
  init_integration_points(run.nelem, run.method, s->points);

  // The pattern goes through a scratch file: build it away from the working directory.
  const fs::path dir = fs::temp_directory_path() / ("bench_steps_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  number_equations(run, m, s->store);
  setup_sparse_pattern(run, m, s->store, s->files);
  fs::current_path(home);
  fs::remove_all(dir);
  return s;
}

void one_pass(SolverState& s) {
  compute_pass(s);
  s.run.istage += 1;
  s.run.time += s.run.time_increment;
}

// Whole passes of the step loop (geometry, assembly, loads, solve, stress update). Under the
// updated Lagrangian formulation the frames turn with the members and a Newmark step assembles
// the mass as well.
void steps(benchmark::State& state, int analysis, int precision, int theory) {
  auto s = make_model(analysis, precision, theory);
  one_pass(*s);  // step 0
  for (auto _ : state) one_pass(*s);
  state.counters["neq"] = s->run.neq;
  state.counters["stored"] = s->store.lenk;
  state.counters["steps/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The solve alone on the system of the second step, from a zero start value.
void cg_iterations(benchmark::State& state, int analysis, int precision) {
  auto s = make_model(analysis, precision);
  one_pass(*s);
  // Form the step's system as the pass would, keeping a copy to restart every solve from.
  SolverState& t = *s;
  compute_element_geometry(t.run, t.model, t.geom, t.files);
  assemble_mass(t.run, t.model, t.geom, t.work, t.store);
  assemble_stiffness(t.run, t.model, t.geom, t.points, t.work, t.store);
  form_load_increment(t.run, t.model, t.geom, t.store, t.work);
  compute_internal_forces(t.run, t.model, t.geom, t.points, t.store, t.sol, t.work);
  if (analysis != analysis_static) {
    // The effective matrix and load of a Newmark step: K + 4 M / dt^2 at rest.
    const double f = 1.0 / (t.run.beta * t.run.time_increment * t.run.time_increment);
    for (int k = 1; k <= t.store.lenk; ++k)
      t.store.stiff_values(k) = t.store.stiff_values(k) + t.store.mass_values(k) * f;
  }
  auto values = std::make_unique<Table<double, maxlenk>>(t.store.stiff_values);
  auto rhs = std::make_unique<Table<double, max_dofs>>(t.work.step_rhs);
  auto x = std::make_unique<Table<double, maxlena>>();
  auto work = std::make_unique<CgWorkSet>();
  const FreeBlock A{*values, t.store.col_index, t.store.row_first, t.store.row_free_last,
                    t.store.free_blocks};
  const double tolerance = cg_tolerance(precision);

  auto solve = [&]() {
    *values = t.store.stiff_values;
    *rhs = t.work.step_rhs;
    x->fill(0.0);
    return cg_solve_core(A, *rhs, *x, max_cg_iter, tolerance, *work);
  };
  const CgResult first = solve();
  if (first.status != cg_converged) {
    state.SkipWithError("the solve does not converge");
    return;
  }
  const double iterations = first.iterations;

  for (auto _ : state) solve();

  // Free-free entries: a multiply-add in the gather, and one more in the scatter for every
  // entry off the diagonal; the vector passes add seven multiply-adds per equation.
  int64_t free_entries = 0;
  for (int i = 1; i <= t.run.neq; ++i)
    free_entries += t.store.row_free_last(i) - t.store.row_first(i) + 1;
  const double flops_per_iteration = 4.0 * free_entries - 2.0 * t.run.neq + 14.0 * t.run.neq;
  const double total = static_cast<double>(state.iterations());
  state.counters["iterations"] = iterations;
  state.counters["iter/s"] = benchmark::Counter(total * iterations, benchmark::Counter::kIsRate);
  state.counters["GFLOP/s"] = benchmark::Counter(total * iterations * flops_per_iteration * 1e-9,
                                                 benchmark::Counter::kIsRate);
}

// The row-by-row symmetric product that the node blocks replaced, with the two dot products
// of the iteration in a pass of their own: the yardstick for the blocked product.
double plain_product(const SparseStore& st, int32_t n, const double* p, double* q,
                     const double* r) {
  const auto a = one_based(st.stiff_values);
  const auto col = one_based(st.col_index);
  for (int32_t i = 0; i < n; ++i) q[i] = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t first = st.row_first(i);
    const int32_t last = st.row_free_last(i);
    if (first > last) continue;
    const double pi = p[i - 1];
    double sum = a[first] * p[col[first] - 1];
    for (int32_t m = first + 1; m <= last; ++m) {
      const int32_t j = col[m];
      sum += a[m] * p[j - 1];
      q[j - 1] += a[m] * pi;
    }
    q[i - 1] += sum;
  }
  double rp = 0.0, pq = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    rp += r[i] * p[i];
    pq += p[i] * q[i];
  }
  return rp / pq;
}

enum class ProductKind { plain, blocked };

// One product q = A p with r.p and p.q on the tower's stiffness, as a CG iteration does it.
void product(benchmark::State& state, ProductKind kind) {
  auto s = make_model(analysis_static, precision_high);
  one_pass(*s);
  const int32_t n = s->run.neq;
  std::vector<double> p(n), q(n), r(n);
  for (int32_t i = 0; i < n; ++i) {
    p[i] = std::sin(0.1 * i);
    r[i] = std::cos(0.1 * i);
  }
  const NodeBlocks& blocks = s->store.free_blocks;
  for (auto _ : state) {
    if (kind == ProductKind::plain) {
      benchmark::DoNotOptimize(plain_product(s->store, n, p.data(), q.data(), r.data()));
    } else {
      for (int32_t i = 0; i < n; ++i) q[i] = 0.0;
      const ProductDots d =
          blocked_product_add(blocks, s->store.stiff_values.data(), s->store.col_index.data(),
                              p.data(), q.data(), r.data());
      benchmark::DoNotOptimize(d.wv / d.vout);
    }
  }
}

// Arranging the tower's free part into node blocks, as the pattern does once for the run.
void arrangement(benchmark::State& state) {
  auto s = make_model(analysis_static, precision_high);
  auto blocks = std::make_unique<NodeBlocks>();
  for (auto _ : state)
    arrange_node_blocks(s->store.col_index.data(), s->run.neq, s->store.row_first.data(),
                        s->store.row_free_last.data(), *blocks);
  state.counters["blocks"] = blocks->block_count;
}

}  // namespace

BENCHMARK(arrangement)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(product, plain, ProductKind::plain)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(product, blocked, ProductKind::blocked)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(steps, static_high, analysis_static, precision_high, theory_tlf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(steps, newmark_high, analysis_dynamic, precision_high, theory_tlf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(steps, newmark_ulf_high, analysis_dynamic, precision_high, theory_ulf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cg_iterations, static_high, analysis_static, precision_high)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(cg_iterations, newmark_high, analysis_dynamic, precision_high)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
