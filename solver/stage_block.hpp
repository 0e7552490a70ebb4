// The records of one stage in post.out and eqs.out, shared by the step results and the
// initial block of the condition report.
#pragma once

#include "record_files.hpp"
#include "record_format.hpp"
#include "state.hpp"

namespace stage_records {

inline const Layout& header() {
  static const Layout l("(2I8,1X,F12.5)");
  return l;
}
inline const Layout& connections() {
  static const Layout l("(12I7)");
  return l;
}
inline const Layout& node() {
  static const Layout l("(I7,6E13.5)");
  return l;
}

// Stage header, connection records (six elements a line) and one node record per node, the
// coordinates taken from rows 1..nnode of `xyz`.
template <class Coordinates>
void write_post_block(RecordFile& post, int32_t nelem, int32_t nnode, Item time,
                      const ModelTables& model, const Coordinates& xyz) {
  post.write(header(), {nelem, nnode, time});
  // Twelve ends per write give exactly the records of one write of the whole list.
  Item ends[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::size_t count = 0;
  bool written = false;
  for (int32_t e = 1; e <= nelem; ++e) {
    ends[count++] = Item(model.elem_table(e, 1));
    ends[count++] = Item(model.elem_table(e, 2));
    if (count == 12) {
      post.write(connections(), std::span<const Item>(ends, count));
      count = 0;
      written = true;
    }
  }
  if (count > 0 || !written) post.write(connections(), std::span<const Item>(ends, count));
  for (int32_t n = 1; n <= nnode; ++n) {
    post.write(node(), {n, xyz(n, 1), xyz(n, 2), xyz(n, 3)});
  }
}

}  // namespace stage_records
