// Assembly of the global mass and tangent stiffness matrices into the sparse symmetric store.
#include "assembly.hpp"

#include <cstdint>

#include "assembly_internal.hpp"
#include "mass.hpp"
#include "stiffness.hpp"
#include "stored_entries.hpp"

namespace {

void clear_values(int32_t neq, int32_t nfix, const SparseStore& store,
                  Table<double, maxlenk>& values) {
  const int32_t rows = neq + nfix;
  const int32_t lenk = rows > 0 ? store.row_last(rows) : 0;
  for (int32_t p = 1; p <= lenk; ++p) values(p) = 0.0;
}

// Adds the listed entries of one element matrix into the store, row by row in one forward
// sweep: a row's entries come in ascending equation order, as the row's columns do in the
// store, so each search goes on from the previous match.
void add_element(const StoredEntries& entries, const ElementMatrix& elem, const SparseStore& store,
                 Table<double, maxlenk>& values) {
  for (int i = 1; i <= 12; ++i) {
    const int32_t r = entries.eqs(i);
    const int32_t last = store.row_last(r);
    int32_t p = store.row_first(r) - 1;
    for (int n = entries.first[i - 1]; n < entries.first[i]; ++n) {
      const int w = entries.col[n];
      const int32_t c = entries.eqs(w);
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
  StoredEntries entries;
  find_stored_entries(e, store, entries);
  add_element(entries, elem_mass, store, store.mass_values);
}

void add_element_stiffness(int32_t e, const ElementMatrix& elem_stiffness, SparseStore& store) {
  StoredEntries entries;
  find_stored_entries(e, store, entries);
  add_element(entries, elem_stiffness, store, store.stiff_values);
}

void assemble_mass(const RunScalars& run, const ModelTables& model, const ElementGeometry& geom,
                   StepWork& work, SparseStore& store) {
  clear_mass(run.neq, run.ndof - run.neq, store);
  for (int32_t e = 1; e <= run.nelem; ++e) {
    const StoredEntries& entries = store.elem_entries(e);
    compute_element_mass(e, run.mass_matrix, model, geom, entries, work.elem_mass);
    add_element(entries, work.elem_mass, store, store.mass_values);
  }
}

void assemble_stiffness(const RunScalars& run, const ModelTables& model,
                        const ElementGeometry& geom, const PointState& points, StepWork& work,
                        SparseStore& store) {
  clear_stiffness(run.neq, run.ndof - run.neq, store);
  for (int32_t e = 1; e <= run.nelem; ++e) {
    const StoredEntries& entries = store.elem_entries(e);
    compute_element_stiffness(e, run, model, geom, points, entries, work.elem_stiffness);
    add_element(entries, work.elem_stiffness, store, store.stiff_values);
  }
}
