// The record files of a run: CR LF text files that are cut at their first record, the console,
// and the low-level writes that every file of the solver (fort.70 too) goes through.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "record_format.hpp"

// Cuts a regular file to nothing and rewinds it, so that the first record of a run replaces
// what an earlier run left (a device has nothing to cut). 0, or the system's error number.
int cut_file(int fd);
// Writes all `size` bytes, resuming after an interrupted or partial write. 0, or the system's
// error number (a write that takes nothing counts as a full device).
int write_all(int fd, const char* data, std::size_t size);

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
  // Closing on the way out of a failed run: the records go out, a late error of the system
  // is not reported (the run already has its diagnostic).
  void close_after_failure();
  const std::string& name() const { return name_; }
  bool is_open() const { return fd_ >= 0; }

  // Records of a file that is not open stay here in memory (tests read them; nothing is lost
  // when a routine writes a message outside a run).
  const std::string& pending() const { return buffer_; }
  void discard_pending() { buffer_.clear(); }

  // From hold() to release() the records stay in memory whatever their size: a block that a
  // later check of the model may still withdraw with drop_held(). Closing writes them.
  void hold() {
    held_ = true;
    held_from_ = buffer_.size();
  }
  void release();
  // Withdraws the records written since hold() while they are still held: a run that ends
  // before accepting them leaves the file as it was.
  void drop_held();

 private:
  void flush_if_large();
  [[noreturn]] void fail(const char* operation, int err);

  std::string name_;
  int fd_ = -1;
  bool cut_ = false;
  bool held_ = false;
  std::size_t held_from_ = 0;  // where the held records start in the buffer
  std::string buffer_;
};

// The console (standard output): lines ended by a plain line feed.
class Console {
 public:
  void line(std::string_view text);
  void line(const Layout& layout, std::initializer_list<Item> values);

 private:
  std::string line_;  // kept between steps: no allocation in the step loop
};
