// Equation numbering and the pattern of the sparse symmetric store, built row by row through
// the scratch file fort.70; the store's free block as the solves see it.
#include "equations.hpp"

#include <cstdint>
#include <string>

#include "equations_internal.hpp"
#include "exit_paths.hpp"
#include "node_blocks.hpp"
#include "stored_entries.hpp"

namespace {

// The line on standard error of a capacity stop: the capacity, what the model needs and the
// limit. The figures stand in the report too, where a run's messages are looked for later.
std::string capacity_cause(int32_t needed, int32_t limit, const char* what,
                           const RecordFile& report) {
  return message_line("the model needs " + std::to_string(needed) + " " + what +
                      ", more than the " + std::to_string(limit) +
                      " the solver holds; the report is in " + report.name());
}

}  // namespace

void number_equations(const RunScalars& run, const ModelTables& model, SparseStore& store) {
  for (int32_t d = 1; d <= run.ndof; ++d) {
    store.dof_to_eq(d) = 0;
    store.eq_to_dof(d) = 0;
  }
  // Restrained degrees of freedom take the last equations, in the order they were listed.
  for (int32_t i = 1; i <= run.nfix; ++i) {
    const int32_t d = dof_index(model.fixed_list(i, 1), model.fixed_list(i, 2));
    store.eq_to_dof(run.neq + i) = d;
    store.dof_to_eq(d) = run.neq + i;
  }
  int32_t next = 1;
  for (int32_t d = 1; d <= run.ndof; ++d) {
    if (store.dof_to_eq(d) == 0) {
      store.dof_to_eq(d) = next;
      store.eq_to_dof(next) = d;
      ++next;
    }
  }
}

void setup_sparse_pattern(const RunScalars& run, const ModelTables& model, SparseStore& store,
                          RunFiles& files) {
  for (int32_t e = 1; e <= run.nelem; ++e) {
    store.elem_nodes(1, e) = model.elem_table(e, 1);
    store.elem_nodes(2, e) = model.elem_table(e, 2);
  }
  for (int32_t n = 1; n <= run.nnode; ++n) {
    for (int32_t k = 1; k <= 6; ++k) store.node_eqs(k, n) = store.dof_to_eq(dof_index(n, k));
  }
  const int32_t nfix = run.ndof - run.neq;
  build_sparse_pattern(run.nelem, run.nnode, run.neq, nfix, store, files);
}

void collect_adjacent_nodes(int32_t node, int32_t nelem, const SparseStore& store, int32_t& count,
                            Table<int32_t, max_nodes>& adjacent_nodes) {
  count = 0;
  for (int32_t e = 1; e <= nelem; ++e) {
    if (store.elem_nodes(1, e) != node && store.elem_nodes(2, e) != node) continue;
    for (int32_t end = 1; end <= 2; ++end) {
      const int32_t v = store.elem_nodes(end, e);
      bool known = false;
      for (int32_t i = 1; i <= count; ++i) {
        if (adjacent_nodes(i) == v) {
          known = true;
          break;
        }
      }
      if (!known) {
        ++count;
        adjacent_nodes(count) = v;
      }
    }
  }
}

void sort_ascending(int32_t* list_from_1, int32_t n) {
  // Entry i of the 1-based list is list_from_1[i - 1]; no pointer before the list is formed.
  for (int32_t last = n - 1; last >= 1; --last) {
    bool exchanged = false;
    for (int32_t i = 0; i < last; ++i) {
      if (list_from_1[i + 1] < list_from_1[i]) {
        const int32_t t = list_from_1[i];
        list_from_1[i] = list_from_1[i + 1];
        list_from_1[i + 1] = t;
        exchanged = true;
      }
    }
    if (!exchanged) break;
  }
}

void build_row_pointers(int32_t neq, int32_t nfix, SparseStore& store, RecordFile& output) {
  const int32_t rows = neq + nfix;
  // On entry row_last and row_free_last hold each row's column count and free-column count.
  store.row_first(1) = 1;
  for (int32_t r = 1; r <= rows - 1; ++r)
    store.row_first(r + 1) = store.row_first(r) + store.row_last(r);
  for (int32_t r = 1; r <= rows; ++r) {
    store.row_free_last(r) = store.row_first(r) + store.row_free_last(r) - 1;
    store.row_last(r) = store.row_first(r) + store.row_last(r) - 1;
  }
  store.lenk = rows > 0 ? store.row_last(rows) : 0;
  if (store.lenk > maxlenk) {
    output.write_free({"lenk =", store.lenk, "/", maxlenk});
    output.write_free({"maxlenk over!!"});
    stop_run(exit_capacity_stop,
             capacity_cause(store.lenk, maxlenk, "stored matrix entries", output));
  }
}

void build_sparse_pattern(int32_t nelem, int32_t nnode, int32_t neq, int32_t nfix,
                          SparseStore& store, RunFiles& files) {
  if (neq > maxlena || nfix > maxlenb) {
    files.output.write_free({"lena =", neq, "/", maxlena});
    files.output.write_free({"lenb =", nfix, "/", maxlenb});
    files.output.write_free({"maxlena or maxlenb over!!"});
    std::string cause;
    if (neq > maxlena) cause += capacity_cause(neq, maxlena, "free equations", files.output);
    if (nfix > maxlenb)
      cause += capacity_cause(nfix, maxlenb, "restrained equations", files.output);
    stop_run(exit_capacity_stop, cause);
  }

  Table<int32_t, max_nodes>& adjacent_nodes = store.adjacent_nodes;
  Table<int32_t, 6 * max_nodes>& row_columns = store.row_columns;
  ScratchFile& scratch = files.scratch;
  scratch.open();
  // First pass: each row's columns go to the scratch file as soon as they are known; only the
  // two counts stay, because a row's place in the store is known only when every count is in.
  for (int32_t u = 1; u <= nnode; ++u) {
    int32_t count = 0;
    collect_adjacent_nodes(u, nelem, store, count, adjacent_nodes);
    for (int32_t k = 1; k <= 6; ++k) {
      const int32_t r = store.node_eqs(k, u);
      int32_t ncol = 0;
      int32_t nfree = 0;
      for (int32_t a = 1; a <= count; ++a) {
        for (int32_t j = 1; j <= 6; ++j) {
          const int32_t c = store.node_eqs(j, adjacent_nodes(a));
          if (c >= r) {
            ++ncol;
            row_columns(ncol) = c;
            if (c <= neq) ++nfree;
          }
        }
      }
      sort_ascending(row_columns.data(), ncol);
      store.row_last(r) = ncol;
      store.row_free_last(r) = nfree;
      scratch.write_record(row_columns.data(), ncol);
    }
  }
  // On disk before the entry count can stop the run, so the file then holds every record.
  scratch.flush();

  build_row_pointers(neq, nfix, store, files.output);

  // Second pass: each row's list straight into its final place.
  scratch.rewind();
  for (int32_t u = 1; u <= nnode; ++u) {
    for (int32_t k = 1; k <= 6; ++k) {
      const int32_t r = store.node_eqs(k, u);
      const int32_t ncol = store.row_last(r) - store.row_first(r) + 1;
      int32_t* into = ncol > 0 ? &store.col_index(store.row_first(r)) : nullptr;
      scratch.read_record(into, ncol, r);
    }
  }
  scratch.close();

  // The solves work the free part node by node, and the assembly each element's stored
  // entries: both are fixed with the pattern.
  arrange_free_block(neq, store);
  arrange_element_entries(nelem, store);
}

FreeBlock free_block(SparseStore& store) {
  return FreeBlock{store.stiff_values, store.col_index, store.row_first, store.row_free_last,
                   store.free_blocks};
}

void arrange_free_block(int32_t neq, SparseStore& store) {
  arrange_node_blocks(store.col_index.data(), neq, store.row_first.data(),
                      store.row_free_last.data(), store.free_blocks);
}
