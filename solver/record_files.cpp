// The record files of a run: cutting at the first record, interrupted writes, the console.
#include "record_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "exit_paths.hpp"

// A descriptor that fstat cannot inspect, or that is not a regular file, is left as it is and
// counts as success; for a regular file both the truncation and the rewind to offset 0 must
// succeed.
int cut_file(int fd) {
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (regular && (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)) return errno;
  return 0;
}

int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 would repeat forever, so it ends the loop as ENOSPC; any other
    // negative result returns its errno.
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {
// 1 << 20 is 1,048,576 bytes: a buffer that reaches this size goes to the file, unless it is held.
constexpr std::size_t flush_threshold = 1 << 20;
}  // namespace

RecordFile::RecordFile(std::string name) : name_(std::move(name)) {}

RecordFile::~RecordFile() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordFile::fail(const char* operation, int err) {
  fail_io(exit_write_failure,
          std::string("cannot ") + operation + " " + name_ + ": " + std::strerror(err));
}

void RecordFile::open() {
  if (fd_ >= 0) return;
  // There is no O_TRUNC, so the old content stays until the first flush cuts it.
  fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    fail_io(exit_open_failure, "cannot open " + name_ + ": " + std::strerror(errno));
  }
  // Each open starts uncut, so a file that is closed and opened again is cut again by its next
  // flush.
  cut_ = false;
}

void RecordFile::write(const Layout& layout, std::initializer_list<Item> values) {
  write(layout, std::span<const Item>(values.begin(), values.size()));
}

void RecordFile::write(const Layout& layout, std::span<const Item> values) {
  layout.format(values, buffer_);
  flush_if_large();
}

void RecordFile::write_free(std::initializer_list<Item> values) {
  write_free(std::span<const Item>(values.begin(), values.size()));
}

void RecordFile::write_free(std::span<const Item> values) {
  format_free(values, buffer_);
  flush_if_large();
}

void RecordFile::flush_if_large() {
  if (buffer_.size() >= flush_threshold && !held_) flush();
}

void RecordFile::release() {
  held_ = false;
  // A released block that is still under the threshold waits for a later write, flush or close.
  if (buffer_.size() >= flush_threshold) flush();
}

void RecordFile::drop_held() {
  if (!held_) return;
  held_ = false;
  // The check keeps resize from padding the buffer when a flush or close has emptied it since
  // hold().
  if (held_from_ < buffer_.size()) buffer_.resize(held_from_);
}

void RecordFile::flush() {
  // While no file is open the records stay in buffer_, where pending() shows them.
  if (fd_ < 0 || buffer_.empty()) return;
  if (!cut_) {
    const int err = cut_file(fd_);
    if (err != 0) {
      // Clearing before fail leaves close_after_failure nothing to write, so it does not try the
      // cut a second time.
      buffer_.clear();
      fail("write", err);
    }
    cut_ = true;
  }
  const int err = write_all(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  if (err != 0) fail("write", err);
}

void RecordFile::close() {
  if (fd_ < 0) return;
  flush();
  const int fd = fd_;
  // fd_ is reset before close, so a failure path that reaches close_after_failure or the
  // destructor does not close the descriptor again.
  fd_ = -1;
  // a write the system had deferred can still fail here
  if (::close(fd) != 0) fail("close", errno);
}

void RecordFile::close_after_failure() {
  if (fd_ < 0) return;
  flush();
  const int fd = fd_;
  fd_ = -1;
  ::close(fd);
}

void Console::line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void Console::line(const Layout& layout, std::initializer_list<Item> values) {
  line_.clear();
  layout.format(std::span<const Item>(values.begin(), values.size()), line_);
  // the console takes plain line feeds
  std::size_t kept = 0;
  for (std::size_t i = 0; i < line_.size(); ++i) {
    // A CR is dropped only when an LF follows it: "12\r\n" becomes "12\n", with kept = 3.
    if (line_[i] == '\r' && i + 1 < line_.size() && line_[i + 1] == '\n') continue;
    line_[kept++] = line_[i];
  }
  std::fwrite(line_.data(), 1, kept, stdout);
}
