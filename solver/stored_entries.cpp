// The entries of each element matrix that the sparse store holds, from the equations of the
// element's end nodes.
#include "stored_entries.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

StoredEntries every_entry() {
  StoredEntries all{};
  for (int i = 1; i <= 12; ++i) {
    all.first[i] = static_cast<uint8_t>(12 * i);
    for (int w = 1; w <= 12; ++w) all.col[12 * (i - 1) + w - 1] = static_cast<uint8_t>(w);
  }
  return all;
}

}  // namespace

void find_stored_entries(int32_t e, const SparseStore& store, StoredEntries& entries) {
  Table<int32_t, 12>& elem_eqs = entries.eqs;
  Table<int32_t, 12>& elem_eq_order = entries.eq_order;
  std::fill(std::begin(entries.first), std::end(entries.first), uint8_t{0});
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

  // Below the diagonal an entry is held by its transpose.
  int n = 0;
  for (int32_t i = 1; i <= 12; ++i) {
    for (int32_t j = 1; j <= 12; ++j) {
      const int32_t w = elem_eq_order(j);
      if (elem_eqs(w) >= elem_eqs(i)) entries.col[n++] = static_cast<uint8_t>(w);
    }
    entries.first[i] = static_cast<uint8_t>(n);
  }
}

void arrange_element_entries(int32_t nelem, SparseStore& store) {
  for (int32_t e = 1; e <= nelem; ++e) find_stored_entries(e, store, store.elem_entries(e));
}

const StoredEntries& all_entries() {
  static const StoredEntries all = every_entry();
  return all;
}
