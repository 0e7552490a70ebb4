// Text records of the solver's files: Fortran-style layouts, free-form records, CR LF files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// One value of a record: an integer, a double, a single-precision real or a text.
struct Item {
  enum class Kind : uint8_t { integer, real, single, text };
  Kind kind;
  int64_t i = 0;
  double d = 0.0;
  std::string_view s{};

  Item(int v) : kind(Kind::integer), i(v) {}
  Item(long v) : kind(Kind::integer), i(v) {}
  Item(long long v) : kind(Kind::integer), i(v) {}
  Item(double v) : kind(Kind::real), d(v) {}
  Item(float v) : kind(Kind::single), d(v) {}
  Item(const char* v) : kind(Kind::text), s(v) {}
  Item(std::string_view v) : kind(Kind::text), s(v) {}
};

// A fixed-width layout such as "(I7,6E13.5)", parsed once and reused for every record.
class Layout {
 public:
  explicit Layout(std::string_view format);
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // Appends the records that the values produce under this layout to out, each ended by
  // CR LF (a list that outlasts the layout starts it again on a new record).
  void format(std::span<const Item> values, std::string& out) const;

  struct Impl;

 private:
  Impl* impl_;
};

// Appends one free-form record (12-column integers, 24-column doubles, 15-column singles,
// texts preceded by a blank when first or after a number) ended by CR LF.
void format_free(std::span<const Item> values, std::string& out);

// A text file of records. Opening never cuts the file; the first record written cuts it.
// Any failure ends the run through fail_io naming the file.
class RecordFile {
 public:
  explicit RecordFile(std::string name);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void open();  // creates the file when absent, keeps its content
  void write(const Layout& layout, std::initializer_list<Item> values);
  void write(const Layout& layout, std::span<const Item> values);
  void write_free(std::initializer_list<Item> values);
  void write_free(std::span<const Item> values);
  void flush();
  void close();
  const std::string& name() const { return name_; }
  bool is_open() const { return fd_ >= 0; }

  // Records of a file that is not open stay here in memory (tests read them; nothing is lost
  // when a routine writes a message outside a run).
  const std::string& pending() const { return buffer_; }
  void discard_pending() { buffer_.clear(); }

  // From hold() to release() the records stay in memory whatever their size: a block that a
  // later check of the model may still withdraw with discard_pending(). Closing writes them.
  void hold() { held_ = true; }
  void release();

 private:
  std::string name_;
  int fd_ = -1;
  bool cut_ = false;
  bool held_ = false;
  std::string buffer_;
};

// The three result files of a run, opened by prepare_analysis.
RecordFile& output_file();  // output.txt
RecordFile& post_file();    // post.out
RecordFile& eqs_file();     // eqs.out

// Writes pending records of every open file and closes them; used by every way out.
void close_all_files();

// Exit statuses of the failures that end a run (0 is a normal end or one of the solver's stops).
inline constexpr int exit_end_of_file = 24;     // the input ends inside a read
inline constexpr int exit_file_not_found = 29;  // input3.txt is missing
inline constexpr int exit_open_failure = 30;    // a file cannot be opened
inline constexpr int exit_write_failure = 38;   // a record cannot be written
inline constexpr int exit_bad_number = 64;      // a value is not a number of its kind
inline constexpr int exit_value_rejected = 65;  // a count or number outside what the tables hold

// Writes one line to the console (standard output), ended by a line feed.
void console_line(std::string_view text);
void console_line(const Layout& layout, std::initializer_list<Item> values);

// Ends the run after an input or output failure: the diagnostic on standard error, the
// files closed, the given non-zero exit status.
[[noreturn]] void fail_io(int exit_status, const std::string& message);
// Null in framesolver. A harness that reads many inputs in one process sets it: fail_io then
// hands it the status and the diagnostic first, and it must not return (it throws).
inline void (*fail_io_handler)(int exit_status, const std::string& message) = nullptr;

// Ends the run after one of the solver's own stops (capacity, non-convergence): exit status 0.
[[noreturn]] void stop_run();
