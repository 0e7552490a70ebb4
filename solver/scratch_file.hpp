// The scratch unit fort.70: sequential binary records of 32-bit integers, each between two
// 4-byte byte counts, written once and read back once while the sparse pattern is built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Opening keeps the old content; the first record written cuts it, so a run that writes no
  // record (no nodes) leaves an earlier file whole.
  void open();
  // One record: byte count, the values, byte count.
  void write_record(const int32_t* values, int32_t count);
  // Puts the records written so far on disk.
  void flush();
  // Rewinds the unit and turns it to reading from the first record.
  void rewind();
  // Reads the next record into values; its byte count must be 4 * count. `row` names the
  // record in diagnostics.
  void read_record(int32_t* values, int32_t count, int32_t row);
  void close();

  static constexpr const char* name = "fort.70";

 private:
  void put_bytes(uint32_t v);
  uint32_t get_bytes();
  void refill();
  [[noreturn]] void corrupt(int32_t row);

  int fd_ = -1;
  bool cut_ = false;
  bool writing_ = true;
  std::array<unsigned char, 1 << 16> buffer_{};
  std::size_t fill_ = 0;  // bytes held: pending writes, or read-ahead
  std::size_t pos_ = 0;   // next unread byte of the read-ahead
  int32_t row_ = 0;       // row of the record being read back
};
