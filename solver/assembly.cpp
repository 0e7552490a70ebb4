// Assembly of the global mass and tangent stiffness matrices into the sparse symmetric store.
#include <cstdint>

#include "routines.hpp"

namespace {

void clear_values(int32_t neq, int32_t nfix, const SparseStore& store,
                  Table<double, maxlenk>& values) {
  const int32_t rows = neq + nfix;
  const int32_t lenk = rows > 0 ? store.row_last(rows) : 0;
  for (int32_t p = 1; p <= lenk; ++p) values(p) = 0.0;
}

// Adds the upper triangle, in equation numbering, of one element matrix into the store.
void add_element(int32_t e, const ElementMatrix& elem, const SparseStore& store,
                 Table<double, maxlenk>& values) {
  Table<int32_t, 12> elem_eqs;
  Table<int32_t, 12> elem_eq_order;
  for (int32_t k = 1; k <= 6; ++k) {
    elem_eqs(k) = store.node_eqs(k, store.elem_nodes(1, e));
    elem_eqs(6 + k) = store.node_eqs(k, store.elem_nodes(2, e));
  }

  // Local positions in ascending equation order: pick the largest twelve times, filling from
  // the back, and mark each pick by its sign so later passes pass it over.
  for (int32_t pass = 1; pass <= 12; ++pass) {
    int32_t chosen = 0;
    int32_t largest = 0;
    for (int32_t pos = 1; pos <= 12; ++pos) {
      if (elem_eqs(pos) > largest) {
        largest = elem_eqs(pos);
        chosen = pos;
      }
    }
    if (chosen == 0) return;  // no equation numbers: nothing of this element can be stored
    elem_eq_order(13 - pass) = chosen;
    elem_eqs(chosen) = -elem_eqs(chosen);
  }
  for (int32_t pos = 1; pos <= 12; ++pos) elem_eqs(pos) = -elem_eqs(pos);

  // Row by row, one forward sweep: the element's columns come in ascending order, as the
  // row's columns do in the store, so each search goes on from the previous match.
  for (int32_t i = 1; i <= 12; ++i) {
    const int32_t r = elem_eqs(i);
    const int32_t last = store.row_last(r);
    int32_t p = store.row_first(r) - 1;
    for (int32_t j = 1; j <= 12; ++j) {
      const int32_t w = elem_eq_order(j);
      const int32_t c = elem_eqs(w);
      if (c < r) continue;  // below the diagonal: held by its transpose
      do {
        ++p;
      } while (p <= last && store.col_index(p) != c);
      if (p > last) break;  // the row ends without this column: the pattern does not hold it
      values(p) = values(p) + elem(i, w);
    }
  }
}

}  // namespace

void clear_mass(int32_t neq, int32_t nfix, SparseStore& store) {
  clear_values(neq, nfix, store, store.mass_values);
}

void clear_stiffness(int32_t neq, int32_t nfix, SparseStore& store) {
  clear_values(neq, nfix, store, store.stiff_values);
}

void add_element_mass(int32_t e, const ElementMatrix& elem_mass, SparseStore& store) {
  add_element(e, elem_mass, store, store.mass_values);
}

void add_element_stiffness(int32_t e, const ElementMatrix& elem_stiffness, SparseStore& store) {
  add_element(e, elem_stiffness, store, store.stiff_values);
}

void assemble_mass(const RunScalars& run, const ModelTables& model, const ElementGeometry& geom,
                   StepWork& work, SparseStore& store) {
  clear_mass(run.neq, run.ndof - run.neq, store);
  for (int32_t e = 1; e <= run.nelem; ++e) {
    compute_element_mass(e, run.mass_matrix, model, geom, work.elem_mass);
    add_element_mass(e, work.elem_mass, store);
  }
}

void assemble_stiffness(const RunScalars& run, const ModelTables& model,
                        const ElementGeometry& geom, const PointState& points, StepWork& work,
                        SparseStore& store) {
  clear_stiffness(run.neq, run.ndof - run.neq, store);
  for (int32_t e = 1; e <= run.nelem; ++e) {
    compute_element_stiffness(e, run, model, geom, points, work.elem_stiffness);
    add_element_stiffness(e, work.elem_stiffness, store);
  }
}
