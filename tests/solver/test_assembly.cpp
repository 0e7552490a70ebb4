// Assembly of element matrices into the sparse symmetric store.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assembly.hpp"
#include "assembly_internal.hpp"
#include "beam_operators.hpp"
#include "geometry.hpp"
#include "mass.hpp"
#include "stiffness.hpp"
#include "store_test_support.hpp"
#include "stored_entries.hpp"

namespace {

using store_test::build_store;
using store_test::ModelTopology;

using AssemblyTest = solver_test::ScratchDirTest;
using Dense = std::map<std::pair<int32_t, int32_t>, double>;

// A deliberately unsymmetric element matrix with entries distinct per element, row and column,
// so that a transposed, misplaced or repeated entry shows. All sums stay exact.
ElementMatrix marked_matrix(int32_t e, double scale) {
  ElementMatrix m{};
  // Each entry is scale × (64e + i + w/16); since w/16 ≤ 0.75 and i + w/16 stays below 64,
  // element, row and column can be read back from any value. For example, e = 2, i = 3, w = 4 and
  // scale 1 give 128 + 3 + 0.25 = 131.25. Every value is a sum of small binary fractions, so the
  // sums in the store and in the map are exact and can be compared with EXPECT_EQ.
  for (int i = 1; i <= 12; ++i)
    for (int w = 1; w <= 12; ++w) m(i, w) = scale * (64.0 * e + i + w / 16.0);
  return m;
}

// The upper triangle in equation numbering, formed entry by entry: element entry (i, w) goes
// to (row, column) = (equation of i, equation of w) when that is on or above the diagonal.
void add_dense(const SparseStore& st, int32_t e, const ElementMatrix& m, Dense& dense) {
  // Slot 0 is unused so that eq runs 1..12 like the element matrix: 1..6 are the components of end
  // I, 7..12 those of end J, as the store's own numbering gives them.
  int32_t eq[13];
  for (int k = 1; k <= 6; ++k) {
    eq[k] = st.node_eqs(k, st.elem_nodes(1, e));
    eq[6 + k] = st.node_eqs(k, st.elem_nodes(2, e));
  }
  // An entry with eq[w] < eq[i] is dropped, not mirrored; since the matrix is unsymmetric, an
  // assembly that took the transposed entry instead would give a different value. Shared equations
  // accumulate through +=.
  for (int i = 1; i <= 12; ++i)
    for (int w = 1; w <= 12; ++w)
      if (eq[w] >= eq[i]) dense[{eq[i], eq[w]}] += m(i, w);
}

// Every stored position of rows 1..rows must hold its element sum, or exactly 0 when no element
// entry maps there. The count then catches element entries with no stored position at all.
void expect_store_equals(const SparseStore& st, int32_t rows, const Table<double, maxlenk>& values,
                         const Dense& dense, const char* what) {
  std::size_t found = 0;
  for (int32_t r = 1; r <= rows; ++r) {
    for (int32_t p = st.row_first(r); p <= st.row_last(r); ++p) {
      const auto it = dense.find({r, st.col_index(p)});
      const double expected = it == dense.end() ? 0.0 : it->second;
      if (it != dense.end()) ++found;
      EXPECT_EQ(values(p), expected) << what << " row " << r << " column " << st.col_index(p);
    }
  }
  EXPECT_EQ(found, dense.size()) << what << ": element entries that the store does not hold";
}

// The cases vary end order, restraints placed among and between the end components, and the number
// of elements meeting at one node. Each case then checks the stiffness and the mass store.
TEST_F(AssemblyTest, EveryEntryOnOrAboveTheDiagonalLandsOnceAtItsRowAndColumn) {
  struct Case {
    const char* name;
    ModelTopology model;
  };
  const Case cases[] = {
      {"one free element", {2, {{1, 2}}, {}}},
      {"end J numbered before end I", {2, {{2, 1}}, {}}},
      {"restrained end node", {2, {{1, 2}}, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}}},
      {"restraints that interleave the ends", {2, {{2, 1}}, {{2, 4}, {1, 2}, {2, 1}}}},
      {"two elements sharing one node", {3, {{1, 2}, {3, 2}}, {{1, 3}, {3, 6}}}},
      {"three elements at one node, mixed orientation",
       {4, {{2, 1}, {1, 3}, {4, 1}}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // setup_sparse_pattern writes its scratch file into the working directory, which the fixture
    // keeps fresh for each test.
    auto s = build_store(c.model);
    SparseStore& st = s->store;
    Dense stiff, mass;
    for (int32_t e = 1; e <= s->run.nelem; ++e) {
      const ElementMatrix k = marked_matrix(e, 1.0);
      // A different scale for the mass makes a swap of the two value arrays show.
      const ElementMatrix m = marked_matrix(e, -0.5);
      add_element_stiffness(e, k, st);
      add_element_mass(e, m, st);
      add_dense(st, e, k, stiff);
      add_dense(st, e, m, mass);
    }
    // The rows run to ndof, not neq, so the rows of restrained components are checked as well.
    expect_store_equals(st, s->run.ndof, st.stiff_values, stiff, "stiffness");
    expect_store_equals(st, s->run.ndof, st.mass_values, mass, "mass");
  }
}

TEST_F(AssemblyTest, ClearingTouchesOnlyTheStoredEntries) {
  // The first model has one element and one restraint; the second has two nodes and no elements.
  const ModelTopology models[] = {{2, {{1, 2}}, {{1, 1}}}, {2, {}, {}}};
  for (const auto& m : models) {
    auto s = build_store(m);
    SparseStore& st = s->store;
    const int32_t lenk = st.lenk;
    // Position lenk + 1 lies just past the stored entries; it must keep its 3.0 and 4.0 through
    // clearing.
    for (int32_t p = 1; p <= lenk + 1; ++p) {
      st.stiff_values(p) = 3.0;
      st.mass_values(p) = 4.0;
    }
    clear_stiffness(s->run.neq, s->run.nfix, st);
    for (int32_t p = 1; p <= lenk; ++p) ASSERT_EQ(st.stiff_values(p), 0.0) << p;
    EXPECT_EQ(st.stiff_values(lenk + 1), 3.0);
    // clear_stiffness must leave the mass values alone.
    EXPECT_EQ(st.mass_values(1), 4.0);
    clear_mass(s->run.neq, s->run.nfix, st);
    for (int32_t p = 1; p <= lenk; ++p) ASSERT_EQ(st.mass_values(p), 0.0) << p;
    EXPECT_EQ(st.mass_values(lenk + 1), 4.0);
  }
}

// A small frame with its element geometry formed, as at the start of step 0.
std::unique_ptr<SolverState> frame_of_three_members() {
  // Nodes 1–4 carry the frame; points 5–7 are the reference points of elements 1–3 (elem_table(e,
  // 3) = 4 + e). Element 2 runs from node 3 to node 2.
  auto s = build_store({4, {{1, 2}, {3, 2}, {2, 4}}, {{1, 1}, {1, 2}, {1, 3}, {3, 3}}});
  const double xyz[][3] = {{0, 0, 0},   {0, 0, 3000}, {4000, 0, 3000}, {0, 5000, 3000},
                           {500, 0, 0}, {4000, 0, 0}, {0, 400, 0}};
  for (int p = 1; p <= 7; ++p)
    for (int a = 1; a <= 3; ++a) s->model.input_xyz(p, a) = xyz[p - 1][a - 1];
  for (int e = 1; e <= 3; ++e) {
    s->model.elem_table(e, 3) = 4 + e;
    // Element 2 uses material-section row 2; the others use row 1.
    s->model.elem_table(e, 4) = e == 2 ? 2 : 1;
  }
  const double mat[2][5] = {{21000.0, 0.3, 24.0, 210.0, 7.85e-6},
                            {7000.0, 0.33, 20.0, 70.0, 2.7e-6}};
  const double sect[2][6] = {{100.0, 2000.0, 5000.0, 3000.0, 400.0, 700.0},
                             {80.0, 1500.0, 900.0, 1200.0, 300.0, 200.0}};
  for (int row = 1; row <= 2; ++row) {
    for (int c = 1; c <= 5; ++c) s->model.mat_table(row, c) = mat[row - 1][c - 1];
    for (int c = 1; c <= 6; ++c) s->model.sect_table(row, c) = sect[row - 1][c - 1];
  }
  s->run.nmat = 2;
  s->run.istage = 0;
  s->run.method = method_conventional;
  s->run.incremental_theory = theory_tlf;
  s->run.deformation_theory = deformation_finite;
  s->run.mass_matrix = mass_consistent;
  // The integration points are set before the geometry is formed, as in the other fixtures.
  init_integration_points(s->run.nelem, s->run.method, s->points);
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  return s;
}

TEST_F(AssemblyTest, EachStepRebuildsBothMatricesFromZeroInElementOrder) {
  for (int32_t mass_matrix : {mass_consistent, mass_lumped}) {
    SCOPED_TRACE(mass_matrix);
    auto s = frame_of_three_members();
    s->run.mass_matrix = mass_matrix;
    SparseStore& st = s->store;
    // What an earlier step's solution left in the store must not survive.
    for (int32_t p = 1; p <= st.lenk; ++p) {
      st.stiff_values(p) = 1.0e30;
      st.mass_values(p) = -1.0e30;
    }
    // Mass is assembled before stiffness, so the final check also shows whether the stiffness
    // assembly disturbs the mass values.
    assemble_mass(s->run, s->model, s->geom, s->work, st);
    assemble_stiffness(s->run, s->model, s->geom, s->points, s->work, st);

    Dense stiff, mass;
    // The reference adds the element matrices in ascending element order; comparing with EXPECT_EQ
    // therefore also requires the assembly to add in that order.
    for (int32_t e = 1; e <= s->run.nelem; ++e) {
      ElementMatrix m{}, k{};
      compute_element_mass(e, mass_matrix, s->model, s->geom, m);
      compute_element_stiffness(e, s->run, s->model, s->geom, s->points, k);
      add_dense(st, e, m, mass);
      add_dense(st, e, k, stiff);
    }
    expect_store_equals(st, s->run.ndof, st.stiff_values, stiff, "stiffness");
    expect_store_equals(st, s->run.ndof, st.mass_values, mass, "mass");
  }
}

// The element stiffness as the plain products form it: L times the sum over both points of
// 0.5 B^T (D B) and, under finite deformation, 0.5 G^T (S G), every sum from +0 in ascending
// order and all 144 entries.
ElementMatrix plain_stiffness(const SolverState& s, int32_t e) {
  ElementMatrix km{}, kg{};
  // Forms 0.5 (Oᵀ M O)(i, j): first column j of M O, then its dot product with column i of O. Each
  // sum starts from +0 in a fixed order, so the reference is reproducible to the bit.
  const auto add = [](const ElementOperator& O, const ResultantMatrix& M, ElementMatrix& K) {
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j) {
        double sum = 0.0;
        for (int k = 1; k <= 4; ++k) {
          double mo = 0.0;
          for (int l = 1; l <= 4; ++l) mo += M(k, l) * O(l, j);
          sum += O(k, i) * mo;
        }
        K(i, j) = K(i, j) + 0.5 * sum;
      }
  };
  for (int32_t pt = 1; pt <= 2; ++pt) {
    // Point 1 lies at +point_xi and point 2 at its mirror −point_xi.
    const double xi = pt == 1 ? s.points.point_xi(e) : -s.points.point_xi(e);
    ElementOperator B, G;
    ResultantMatrix D, S{};
    // elastoplastic_matrix also reports the plastic flow; the reference does not use it.
    PlasticFlow flow{};
    strain_displacement_matrix({e, pt, xi}, s.run, s.model, s.geom, s.points, B);
    elastoplastic_matrix(e, pt, s.model, s.points, D, flow);
    add(B, D, km);
    if (s.run.deformation_theory != deformation_finite) continue;
    gradient_operator(e, xi, s.run.incremental_theory, s.geom, G);
    const double Mx = s.points.point_stress(e, 1, pt), My = s.points.point_stress(e, 2, pt);
    const double N = s.points.point_stress(e, 3, pt);
    // The stress matrix is built from the point resultants: components 1 and 2 are Mx and My,
    // component 3 is N. S(4, 4) scales N by the polar gyration squared of the element's row.
    S(1, 1) = S(2, 2) = N;
    S(1, 4) = S(4, 1) = Mx;
    S(2, 4) = S(4, 2) = -My;
    S(4, 4) = polar_gyration_squared(s.model, section_row(s.model, e)) * N;
    add(G, S, kg);
  }
  ElementMatrix k;
  for (int i = 1; i <= 12; ++i)
    for (int j = 1; j <= 12; ++j) k(i, j) = s.geom.cur_length(e) * (km(i, j) + kg(i, j));
  return k;
}

// Comparing bit patterns tells −0.0 from +0.0 and lets NaN match NaN; EXPECT_EQ on the doubles
// would do neither.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// Formed at the stored entries only, each entry is the whole matrix's to the last bit, and the
// entries the store does not hold are not written.
TEST_F(AssemblyTest, ElementMatricesAtTheStoredEntriesKeepEveryBit) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int32_t deformation, theory, mass_matrix;
    void (*state)(SolverState&);
  };
  // The capacities are set to the section values (Zpx σy, Zpy σy, A σy). Stresses grow as e + pt
  // and gradients as e − pt. For example, element 2 at point 1 gets N = −1.2e3 × 3 = −3.6e3, and
  // its gradients are zero wherever e = pt.
  const auto loaded = [](SolverState& s) {
    // Negative zeros in element 1; the plastic points flow in all three resultants.
    const double stress[4] = {3.0e5, -2.1e5, -1.2e3, -0.0};
    const double gradient[4] = {1.5e-3, -0.0, 2.0e-2, -4.0e-6};
    for (int32_t e = 1; e <= 3; ++e) {
      const int32_t m = section_row(s.model, e);
      s.model.plastic_moment_x(e) =
          s.model.sect_table(m, sect_Zpx) * s.model.mat_table(m, mat_sigma_y);
      s.model.plastic_moment_y(e) =
          s.model.sect_table(m, sect_Zpy) * s.model.mat_table(m, mat_sigma_y);
      s.model.plastic_axial(e) = s.model.sect_table(m, sect_A) * s.model.mat_table(m, mat_sigma_y);
    }
    for (int32_t e = 1; e <= 3; ++e)
      for (int k = 1; k <= 4; ++k)
        for (int pt = 1; pt <= 2; ++pt) {
          s.points.point_stress(e, k, pt) = e == 1 && k == 2 ? -0.0 : stress[k - 1] * (e + pt);
          s.points.point_gradient(e, k, pt) = gradient[k - 1] * (e - pt);
        }
    s.points.plastic_state(2, 1) = state_plastic;
    s.points.plastic_state(3, 2) = state_yielded;
    s.geom.cur_length(3) = 0.97 * s.geom.cur_length(3);
  };
  // The last case passes mass option 0, which is neither consistent nor lumped.
  const Case cases[] = {
      {"elastic, infinitesimal", deformation_infinitesimal, theory_tlf, mass_consistent,
       [](SolverState&) {}},
      {"finite, total Lagrangian, loaded and plastic", deformation_finite, theory_tlf, mass_lumped,
       loaded},
      {"finite, updated Lagrangian", deformation_finite, theory_ulf, mass_consistent, loaded},
      {"a NaN resultant and an infinite gradient", deformation_finite, theory_tlf, mass_consistent,
       [](SolverState& s) {
         s.points.point_stress(1, 3, 1) = std::numeric_limits<double>::quiet_NaN();
         s.points.point_gradient(2, 4, 2) = std::numeric_limits<double>::infinity();
       }},
      {"no mass option", deformation_finite, theory_tlf, 0, [](SolverState&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = frame_of_three_members();
    // Element 3 askew, so that its matrices mix every global direction.
    const double end_j[3] = {700.0, 4600.0, 3350.0}, ref[3] = {-300.0, 400.0, -200.0};
    for (int a = 1; a <= 3; ++a) {
      s->model.input_xyz(4, a) = end_j[a - 1];
      s->model.input_xyz(7, a) = ref[a - 1];
    }
    compute_element_geometry(s->run, s->model, s->geom, s->files);
    s->run.deformation_theory = c.deformation;
    s->run.incremental_theory = c.theory;
    // The state is applied after the geometry, so its shortened length for element 3 is not
    // overwritten.
    c.state(*s);
    for (int32_t e = 1; e <= s->run.nelem; ++e) {
      SCOPED_TRACE(e);
      StoredEntries entries;
      find_stored_entries(e, s->store, entries);
      ElementMatrix k_all, m_all, k_stored, m_stored;
      // NaN-filled outputs make any entry that the stored-entry forms write outside their list
      // show.
      k_stored.fill(nan);
      m_stored.fill(nan);
      compute_element_stiffness(e, s->run, s->model, s->geom, s->points, k_all);
      compute_element_stiffness(e, s->run, s->model, s->geom, s->points, entries, k_stored);
      compute_element_mass(e, c.mass_matrix, s->model, s->geom, m_all);
      compute_element_mass(e, c.mass_matrix, s->model, s->geom, entries, m_stored);
      const ElementMatrix k_plain = plain_stiffness(*s, e);
      // entries.first[i − 1] up to entries.first[i] − 1 index the listed columns of element row i.
      bool listed[13][13] = {};
      for (int i = 1; i <= 12; ++i)
        for (int n = entries.first[i - 1]; n < entries.first[i]; ++n)
          listed[i][entries.col[n]] = true;
      for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) {
          // The full matrix must match the plain products to the bit. The entry-list forms must
          // match it at the listed entries and leave every other entry as the NaN it was filled
          // with.
          ASSERT_EQ(bits(k_all(i, j)), bits(k_plain(i, j))) << "stiffness " << i << "," << j;
          const uint64_t unwritten = bits(nan);
          ASSERT_EQ(bits(k_stored(i, j)), listed[i][j] ? bits(k_all(i, j)) : unwritten)
              << "stored stiffness " << i << "," << j;
          ASSERT_EQ(bits(m_stored(i, j)), listed[i][j] ? bits(m_all(i, j)) : unwritten)
              << "stored mass " << i << "," << j;
        }
    }
  }
}

}  // namespace
