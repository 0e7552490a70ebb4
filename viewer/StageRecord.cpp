// The stage record of zeq.tmp: packing, the block writer of the conversion and the page reader.
#include "StageRecord.h"

#include <cerrno>
#include <cstring>

namespace StageRecord {

// The fields take 4 + 8 + 8 + 24 + 24 = 68 bytes, the whole header with no gap; memcpy stores the
// counts at the unaligned offsets 4 and 12 without an aligned store.
void Pack(const StageData& stage, Header& header) {
  std::memcpy(header + kTimeOffset, &stage.m_fTime, 4);
  std::memcpy(header + kNodeCountOffset, &stage.m_szNodeCount, 8);
  std::memcpy(header + kElementCountOffset, &stage.m_szElementCount, 8);
  std::memcpy(header + kMinOffset, stage.m_ptMin.m_r, 24);
  std::memcpy(header + kMaxOffset, stage.m_ptMax.m_r, 24);
}

void Unpack(const Header& header, StageData& stage) {
  std::memcpy(&stage.m_fTime, header + kTimeOffset, 4);
  std::memcpy(&stage.m_szNodeCount, header + kNodeCountOffset, 8);
  std::memcpy(&stage.m_szElementCount, header + kElementCountOffset, 8);
  std::memcpy(stage.m_ptMin.m_r, header + kMinOffset, 24);
  std::memcpy(stage.m_ptMax.m_r, header + kMaxOffset, 24);
}

bool Read(std::istream& file, StageData& slot) {
  Header header;
  if (!file.read(header, kHeaderBytes)) return false;
  StageData head;  // the counts are checked before the slot takes them
  Unpack(header, head);
  // A record that does not fit its slot means a damaged stage file: never read past the slot.
  if (head.m_szNodeCount > slot.m_vNode.size() || head.m_szElementCount > slot.m_vElement.size())
    return false;
  slot.m_fTime = head.m_fTime;
  slot.m_szNodeCount = head.m_szNodeCount;
  slot.m_szElementCount = head.m_szElementCount;
  slot.m_ptMin = head.m_ptMin;
  slot.m_ptMax = head.m_ptMax;
  // Elements come before nodes, the order Write appends them. A slot of 1000 elements whose header
  // names 1200 was refused above, so neither read runs past its array.
  return file.read(reinterpret_cast<char*>(slot.m_vElement.data()),
                   static_cast<std::streamsize>(kElementBytes * slot.m_szElementCount)) &&
         file.read(reinterpret_cast<char*>(slot.m_vNode.data()),
                   static_cast<std::streamsize>(kNodeBytes * slot.m_szNodeCount));
}

}  // namespace StageRecord

StageFileWriter::StageFileWriter(std::ofstream& file)
    : m_file(file), m_pBlock(new char[kBlockBytes]) {}

void StageFileWriter::Write(const StageData& stage) {
  StageRecord::Header header;
  StageRecord::Pack(stage, header);
  append(header, StageRecord::kHeaderBytes);
  append(stage.m_vElement.data(), StageRecord::kElementBytes * stage.m_szElementCount);
  append(stage.m_vNode.data(), StageRecord::kNodeBytes * stage.m_szNodeCount);
}

// errno is cleared first so that a number left by an earlier call is not blamed on the close. EIO
// stands in when the stream fails without one, and a write error already held is kept.
int StageFileWriter::Close() {
  flush();
  errno = 0;
  m_file.close();
  if (m_file.fail() && m_nError == 0) m_nError = errno != 0 ? errno : EIO;
  return m_nError;
}

void StageFileWriter::append(const void* pData, std::uint64_t szBytes) {
  // The position counts bytes handed over, not bytes yet written. Example: with 250 KiB held, a 10
  // KiB append fills the block with 6 KiB, which goes out, and leaves 4 KiB held.
  m_szPosition += szBytes;
  const char* p = static_cast<const char*>(pData);
  while (szBytes > 0) {
    const std::uint64_t szPart =
        szBytes < kBlockBytes - m_szFill ? szBytes : kBlockBytes - m_szFill;
    std::memcpy(m_pBlock.get() + m_szFill, p, szPart);
    m_szFill += szPart;
    p += szPart;
    szBytes -= szPart;
    if (m_szFill == kBlockBytes) flush();
  }
}

void StageFileWriter::flush() {
  if (m_szFill > 0 && !m_file.write(m_pBlock.get(), static_cast<std::streamsize>(m_szFill)) &&
      m_nError == 0)
    m_nError = errno != 0 ? errno : EIO;
  // The block is emptied even after a failed write, so later records still pass through it; only
  // the first error number is kept.
  m_szFill = 0;
}
