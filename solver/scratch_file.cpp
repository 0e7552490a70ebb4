// The scratch unit fort.70, written and read through the same low-level writes as the record
// files; its failures end the run naming the unit.
#include "scratch_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exit_paths.hpp"
#include "record_files.hpp"

namespace {

// Ends the run naming the operation, the file and its unit, and why: the system's reason or,
// for a fault of the file's content, `cause`.
[[noreturn]] void scratch_failure(int status, const char* operation, int err,
                                  const std::string& cause = {}) {
  std::string message = "cannot ";
  message += operation;
  message += " ";
  message += ScratchFile::name;
  message += " (unit 70): ";
  message += cause.empty() ? std::strerror(err) : cause;
  fail_io(status, message);
}

const char* special_file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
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

}  // namespace

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ScratchFile::open() {
  // Without waiting: a named pipe in the file's place must be refused, not block the run.
  fd_ = ::open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) scratch_failure(exit_open_failure, "open", errno);
  // The pattern is written, rewound and read back: only a regular file keeps it. A device or
  // a pipe would swallow the records, refuse them or stall the run at its largest models.
  struct stat info {};
  if (::fstat(fd_, &info) != 0) scratch_failure(exit_open_failure, "open", errno);
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    scratch_failure(exit_open_failure, "open", 0,
                    std::string("not a regular file but ") + special_file_kind(info.st_mode) +
                        " (remove it; the run creates the file itself)");
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
    scratch_failure(exit_open_failure, "open", errno);
  cut_ = false;
  writing_ = true;
  fill_ = 0;
  pos_ = 0;
}

void ScratchFile::rewind() {
  flush();
  if (::lseek(fd_, 0, SEEK_SET) < 0) scratch_failure(exit_read_failure, "rewind", errno);
  writing_ = false;
  fill_ = 0;
  pos_ = 0;
}

void ScratchFile::write_record(const int32_t* values, int32_t count) {
  if (!cut_) {
    // Nothing has reached the file yet, so the cut also leaves it positioned at its start.
    const int err = cut_file(fd_);
    if (err != 0) scratch_failure(exit_write_failure, "write", err);
    cut_ = true;
  }
  const uint32_t bytes = 4u * static_cast<uint32_t>(count);
  put_bytes(bytes);
  for (int32_t i = 0; i < count; ++i) put_bytes(static_cast<uint32_t>(values[i]));
  put_bytes(bytes);
}

void ScratchFile::read_record(int32_t* values, int32_t count, int32_t row) {
  row_ = row;
  const uint32_t expected = 4u * static_cast<uint32_t>(count);
  const uint32_t head = get_bytes();
  if (head != expected) corrupt(row);
  for (int32_t i = 0; i < count; ++i) values[i] = static_cast<int32_t>(get_bytes());
  if (get_bytes() != head) corrupt(row);
}

void ScratchFile::flush() {
  if (!writing_) return;
  const int err = write_all(fd_, reinterpret_cast<const char*>(buffer_.data()), fill_);
  if (err != 0) scratch_failure(exit_write_failure, "write", err);
  fill_ = 0;
}

void ScratchFile::close() {
  flush();
  const int fd = fd_;
  fd_ = -1;
  // a write the system had deferred can still fail here
  if (::close(fd) != 0) scratch_failure(exit_write_failure, "close", errno);
}

void ScratchFile::put_bytes(uint32_t v) {
  if (fill_ + 4 > buffer_.size()) flush();
  put_u32(buffer_.data() + fill_, v);
  fill_ += 4;
}

uint32_t ScratchFile::get_bytes() {
  if (pos_ + 4 > fill_) refill();
  const uint32_t v = get_u32(buffer_.data() + pos_);
  pos_ += 4;
  return v;
}

void ScratchFile::refill() {
  // Keep the unread tail, then read until four bytes are at hand or the file ends.
  const std::size_t rest = fill_ - pos_;
  std::memmove(buffer_.data(), buffer_.data() + pos_, rest);
  fill_ = rest;
  pos_ = 0;
  while (fill_ < 4) {
    const ssize_t n = ::read(fd_, buffer_.data() + fill_, buffer_.size() - fill_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) scratch_failure(exit_read_failure, "read back", errno);
    if (n == 0) {
      scratch_failure(
          exit_end_of_file, "read back", 0,
          "end-of-file during read of the pattern record of row " + std::to_string(row_));
    }
    fill_ += static_cast<std::size_t>(n);
  }
}

void ScratchFile::corrupt(int32_t row) {
  scratch_failure(exit_read_failure, "read back", 0,
                  "the pattern record of row " + std::to_string(row) + " does not match its count");
}
