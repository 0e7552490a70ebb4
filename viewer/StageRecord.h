// The stage record of zeq.tmp: its byte layout, and the writer and reader that use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>

#include "StageTypes.h"

// A record is the header below, then the element images and the node coordinates of the stage.
// The smallest corner comes before the largest, the opposite order to the record in memory.
namespace StageRecord {

inline constexpr std::size_t kTimeOffset = 0;           // float
inline constexpr std::size_t kNodeCountOffset = 4;      // unsigned 64-bit
inline constexpr std::size_t kElementCountOffset = 12;  // unsigned 64-bit
inline constexpr std::size_t kMinOffset = 20;           // smallest x, y, z: three doubles
inline constexpr std::size_t kMaxOffset = 44;           // largest x, y, z: three doubles
inline constexpr std::size_t kHeaderBytes = 68;
inline constexpr std::uint64_t kElementBytes = sizeof(ElementData);
inline constexpr std::uint64_t kNodeBytes = sizeof(KivPoint);

using Header = char[kHeaderBytes];

// Length of the record of a stage with these counts.
constexpr std::uint64_t Bytes(std::uint64_t szElements, std::uint64_t szNodes) {
  return kHeaderBytes + kElementBytes * szElements + kNodeBytes * szNodes;
}

// Time, counts and box of a stage into a header, and back; the arrays are not touched.
void Pack(const StageData& stage, Header& header);
void Unpack(const Header& header, StageData& stage);

// Reads the next record of the file into a page-buffer slot, whose arrays keep their sizes.
// False when the file ends early or the record holds more than the slot (a damaged file).
bool Read(std::istream& file, StageData& slot);

}  // namespace StageRecord

// Writes stage records one after the other. The records go out in whole blocks: the page cache
// takes writes that begin and end on page boundaries far more cheaply than one unaligned write
// per array. What is still held goes out when the writer ends, so the stages written stay in the
// file on every path.
class StageFileWriter {
 public:
  explicit StageFileWriter(std::ofstream& file);
  ~StageFileWriter() { flush(); }
  StageFileWriter(const StageFileWriter&) = delete;
  StageFileWriter& operator=(const StageFileWriter&) = delete;

  // Appends the record of the first counts of the stage's arrays.
  void Write(const StageData& stage);
  // Bytes handed to the writer so far: where the next record begins.
  std::uint64_t GetPosition() const { return m_szPosition; }
  // Flushes and closes the file; the system's error number of the first failed write, else 0.
  int Close();

 private:
  void append(const void* pData, std::uint64_t szBytes);
  void flush();

  static constexpr std::uint64_t kBlockBytes = std::uint64_t{256} << 10;
  std::ofstream& m_file;
  std::unique_ptr<char[]> m_pBlock;
  std::uint64_t m_szFill = 0;
  std::uint64_t m_szPosition = 0;
  int m_nError = 0;
};
