// Equation numbering, the model checks it relies on, and the pattern of the sparse symmetric
// store, built row by row through the scratch file fort.70.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "records.hpp"
#include "routines.hpp"

namespace {

// ---- Scratch file fort.70: sequential binary records with 4-byte length markers ------------

constexpr const char* scratch_name = "fort.70";

// Exit statuses of scratch-file failures; a read that fails outright has one of its own.
constexpr int status_end_of_file = exit_end_of_file;
constexpr int status_open_failure = exit_open_failure;
constexpr int status_write_failure = exit_write_failure;
constexpr int status_read_failure = 39;

// Ends the run naming the operation, the file and its unit, and why: the system's reason
// (errno, read right after the failed call) or, for a fault of the file's content, `cause`.
[[noreturn]] void scratch_failure(int status, const char* operation,
                                  const std::string& cause = {}) {
  const int err = errno;
  std::string message = "cannot ";
  message += operation;
  message += " ";
  message += scratch_name;
  message += " (unit 70): ";
  message += cause.empty() ? std::strerror(err) : cause;
  fail_io(status, message);
}

void put_u32(unsigned char* out, uint32_t v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t get_u32(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
         (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

// The scratch unit. Opening keeps the old content; the first record written cuts it, so a
// run that writes no record (no nodes) leaves an earlier file whole.
class ScratchFile {
 public:
  void open() {
    fd_ = ::open(scratch_name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) scratch_failure(status_open_failure, "open");
    cut_ = false;
    writing_ = true;
    fill_ = 0;
    pos_ = 0;
  }

  // Rewinds the unit and turns it to reading from the first record.
  void rewind() {
    flush();
    if (::lseek(fd_, 0, SEEK_SET) < 0) scratch_failure(status_read_failure, "rewind");
    writing_ = false;
    fill_ = 0;
    pos_ = 0;
  }

  // One record: byte count, the values, byte count.
  void write_record(const int32_t* values, int32_t count) {
    if (!cut_) {
      // Only a regular file has old records to cut (fort.70 may stand for a device).
      struct stat info {};
      const bool regular = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
      if (regular && ::ftruncate(fd_, 0) != 0) scratch_failure(status_write_failure, "write");
      cut_ = true;
    }
    const uint32_t bytes = 4u * static_cast<uint32_t>(count);
    put_bytes(bytes);
    for (int32_t i = 0; i < count; ++i) put_bytes(static_cast<uint32_t>(values[i]));
    put_bytes(bytes);
  }

  // Reads the next record into values; its byte count must be 4 * count.
  void read_record(int32_t* values, int32_t count, int32_t row) {
    row_ = row;
    const uint32_t expected = 4u * static_cast<uint32_t>(count);
    const uint32_t head = get_bytes();
    if (head != expected) corrupt(row);
    for (int32_t i = 0; i < count; ++i) values[i] = static_cast<int32_t>(get_bytes());
    if (get_bytes() != head) corrupt(row);
  }

  void flush() {
    if (!writing_) return;
    std::size_t done = 0;
    while (done < fill_) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, fill_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = ENOSPC;  // a device that takes nothing more is full
      if (n <= 0) scratch_failure(status_write_failure, "write");
      done += static_cast<std::size_t>(n);
    }
    fill_ = 0;
  }

  void close() {
    flush();
    const int fd = fd_;
    fd_ = -1;
    // a write the system had deferred can still fail here
    if (::close(fd) != 0) scratch_failure(status_write_failure, "close");
  }

 private:
  void put_bytes(uint32_t v) {
    if (fill_ + 4 > buffer_.size()) flush();
    put_u32(buffer_.data() + fill_, v);
    fill_ += 4;
  }

  uint32_t get_bytes() {
    if (pos_ + 4 > fill_) refill();
    const uint32_t v = get_u32(buffer_.data() + pos_);
    pos_ += 4;
    return v;
  }

  void refill() {
    // Keep the unread tail, then read until four bytes are at hand or the file ends.
    const std::size_t rest = fill_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, rest);
    fill_ = rest;
    pos_ = 0;
    while (fill_ < 4) {
      const ssize_t n = ::read(fd_, buffer_.data() + fill_, buffer_.size() - fill_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) scratch_failure(status_read_failure, "read back");
      if (n == 0) {
        scratch_failure(
            status_end_of_file, "read back",
            "end-of-file during read of the pattern record of row " + std::to_string(row_));
      }
      fill_ += static_cast<std::size_t>(n);
    }
  }

  [[noreturn]] void corrupt(int32_t row) {
    scratch_failure(
        status_read_failure, "read back",
        "the pattern record of row " + std::to_string(row) + " does not match its count");
  }

  int fd_ = -1;
  bool cut_ = false;
  bool writing_ = true;
  std::array<unsigned char, 1 << 16> buffer_{};
  std::size_t fill_ = 0;  // bytes held: pending writes, or read-ahead
  std::size_t pos_ = 0;   // next unread byte of the read-ahead
  int32_t row_ = 0;       // row of the record being read back
};

ScratchFile g_scratch;

// ---- Model checks ------------------------------------------------------------------------

// A model the store cannot represent is rejected before anything is numbered, like any other
// input value outside what the tables hold.
constexpr int status_model_rejected = exit_value_rejected;

[[noreturn]] void reject(const std::string& what) {
  fail_io(status_model_rejected, "input3.txt: " + what);
}

}  // namespace

void check_model_topology(const RunScalars& run, const ModelTables& model) {
  // A negative count would number more free equations than the model has degrees of freedom.
  if (run.nfix < 0)
    reject("number of restrained degrees of freedom " + std::to_string(run.nfix) + " is negative");

  // Which degrees of freedom are restrained, and by which restraint (0: free).
  static Table<int32_t, max_dofs> restrained_by;
  restrained_by.fill(0);
  for (int32_t i = 1; i <= run.nfix; ++i) {
    const int32_t node = model.fixed_list(i, 1);
    const int32_t comp = model.fixed_list(i, 2);
    auto item = [&] {
      return "restraint " + std::to_string(i) + " (node " + std::to_string(node) +
             ", degree of freedom " + std::to_string(comp) + ")";
    };
    if (node < 1 || node > run.nnode)
      reject(item() + " names a node outside 1.." + std::to_string(run.nnode));
    if (comp < 1 || comp > 6) reject(item() + " names a degree of freedom outside 1..6");
    const int32_t d = 6 * (node - 1) + comp;
    if (restrained_by(d) != 0)
      reject(item() + " restrains the same degree of freedom as restraint " +
             std::to_string(restrained_by(d)));
    restrained_by(d) = i;
  }

  static Table<uint8_t, max_nodes> is_end_node;
  is_end_node.fill(0);
  for (int32_t e = 1; e <= run.nelem; ++e) {
    const int32_t n1 = model.elem_table(e, 1);
    const int32_t n2 = model.elem_table(e, 2);
    auto item = [&] {
      return "element " + std::to_string(e) + " (end nodes " + std::to_string(n1) + ", " +
             std::to_string(n2) + ")";
    };
    if (n1 < 1 || n1 > run.nnode || n2 < 1 || n2 > run.nnode)
      reject(item() + " names an end node outside 1.." + std::to_string(run.nnode));
    if (n1 == n2) reject(item() + " has the same node at both ends");
    is_end_node(n1) = 1;
    is_end_node(n2) = 1;
  }

  // A free degree of freedom of a node that no element touches has no stiffness at all.
  for (int32_t n = 1; n <= run.nnode; ++n) {
    if (is_end_node(n) != 0) continue;
    for (int32_t k = 1; k <= 6; ++k) {
      if (restrained_by(6 * (n - 1) + k) == 0)
        reject("node " + std::to_string(n) + " has free degree of freedom " + std::to_string(k) +
               " but is no element's end node");
    }
  }
}

void number_equations(const RunScalars& run, const ModelTables& model, SparseStore& store) {
  for (int32_t d = 1; d <= run.ndof; ++d) {
    store.dof_to_eq(d) = 0;
    store.eq_to_dof(d) = 0;
  }
  // Restrained degrees of freedom take the last equations, in the order they were listed.
  for (int32_t i = 1; i <= run.nfix; ++i) {
    const int32_t d = 6 * (model.fixed_list(i, 1) - 1) + model.fixed_list(i, 2);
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

void setup_sparse_pattern(const RunScalars& run, const ModelTables& model, SparseStore& store) {
  for (int32_t e = 1; e <= run.nelem; ++e) {
    store.elem_nodes(1, e) = model.elem_table(e, 1);
    store.elem_nodes(2, e) = model.elem_table(e, 2);
  }
  for (int32_t n = 1; n <= run.nnode; ++n) {
    for (int32_t k = 1; k <= 6; ++k) store.node_eqs(k, n) = store.dof_to_eq(6 * (n - 1) + k);
  }
  const int32_t nfix = run.ndof - run.neq;
  build_sparse_pattern(run.nelem, run.nnode, run.neq, nfix, store);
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

void build_row_pointers(int32_t neq, int32_t nfix, SparseStore& store) {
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
    output_file().write_free({"lenk =", store.lenk, "/", maxlenk});
    output_file().write_free({"maxlenk over!!"});
    stop_run();
  }
}

void build_sparse_pattern(int32_t nelem, int32_t nnode, int32_t neq, int32_t nfix,
                          SparseStore& store) {
  if (neq > maxlena || nfix > maxlenb) {
    output_file().write_free({"lena =", neq, "/", maxlena});
    output_file().write_free({"lenb =", nfix, "/", maxlenb});
    output_file().write_free({"maxlena or maxlenb over!!"});
    stop_run();
  }

  static Table<int32_t, max_nodes> adjacent_nodes;
  static Table<int32_t, 6 * max_nodes> row_columns;

  g_scratch.open();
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
      g_scratch.write_record(row_columns.data(), ncol);
    }
  }
  // On disk before the entry count can stop the run, so the file then holds every record.
  g_scratch.flush();

  build_row_pointers(neq, nfix, store);

  // Second pass: each row's list straight into its final place.
  g_scratch.rewind();
  for (int32_t u = 1; u <= nnode; ++u) {
    for (int32_t k = 1; k <= 6; ++k) {
      const int32_t r = store.node_eqs(k, u);
      const int32_t ncol = store.row_last(r) - store.row_first(r) + 1;
      int32_t* into = ncol > 0 ? &store.col_index(store.row_first(r)) : nullptr;
      g_scratch.read_record(into, ncol, r);
    }
  }
  g_scratch.close();
}
