// Conversion of post.out and eqs.out into the stage file zeq.tmp, and paging of stages from it.
#include "KivModelStructure.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "TextLineReader.h"

namespace {

constexpr const char* kCreate = "KivModelStructure::createBinaryFile";
constexpr std::uint64_t kStageHeaderBytes = 68;
constexpr std::uint64_t kElementBytes = sizeof(KivModelStructure::ElementData);
constexpr std::uint64_t kNodeBytes = sizeof(KivPoint);
// Report lines of the band-line and stage-size checks: fixed, so that their reports read the
// same whatever is edited around them.
constexpr int kLineBandTokens = 55;
constexpr int kLineStageSize = 122;
constexpr int kLineUnbackedCounts = 142;
constexpr int kLineStageCutShort = 290;
// The fewest bytes of post.out that a record takes with its separator or line end: "1 2 " for a
// connection pair, "1 0 0 0" and a line feed for a node record.
constexpr std::uint64_t kMinPairBytes = 4;
constexpr std::uint64_t kMinNodeRecordBytes = 8;

// Header of a stage record: time, node count, element count, smallest then largest corner.
void packStageHeader(const KivModelStructure::StageData& stage, char (&buff)[kStageHeaderBytes]) {
  char* p = buff;
  std::memcpy(p, &stage.m_fTime, 4);
  std::memcpy(p + 4, &stage.m_szNodeCount, 8);
  std::memcpy(p + 12, &stage.m_szElementCount, 8);
  std::memcpy(p + 20, stage.m_ptMin.m_r, 24);
  std::memcpy(p + 44, stage.m_ptMax.m_r, 24);
}

// Stage records go to the stage file in whole blocks: the page cache takes writes that begin
// and end on page boundaries far more cheaply than one unaligned write per array. What is
// still held goes out when the writer ends, so the stages written stay in the file on every path.
class BlockWriter {
 public:
  explicit BlockWriter(std::ofstream& file) : m_file(file), m_pBlock(new char[kBlockBytes]) {}
  ~BlockWriter() { Flush(); }
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  void Write(const void* pData, std::uint64_t szBytes) {
    const char* p = static_cast<const char*>(pData);
    while (szBytes > 0) {
      const std::uint64_t szPart =
          szBytes < kBlockBytes - m_szFill ? szBytes : kBlockBytes - m_szFill;
      std::memcpy(m_pBlock.get() + m_szFill, p, szPart);
      m_szFill += szPart;
      p += szPart;
      szBytes -= szPart;
      if (m_szFill == kBlockBytes) Flush();
    }
  }

  void Flush() {
    if (m_szFill > 0 && !m_file.write(m_pBlock.get(), static_cast<std::streamsize>(m_szFill)) &&
        m_nError == 0)
      m_nError = errno != 0 ? errno : EIO;
    m_szFill = 0;
  }

  // Flushes and closes the file; the system's error number of the first failed write, else 0.
  int Close() {
    Flush();
    errno = 0;
    m_file.close();
    if (m_file.fail() && m_nError == 0) m_nError = errno != 0 ? errno : EIO;
    return m_nError;
  }

 private:
  static constexpr std::uint64_t kBlockBytes = std::uint64_t{256} << 10;
  std::ofstream& m_file;
  std::unique_ptr<char[]> m_pBlock;
  std::uint64_t m_szFill = 0;
  int m_nError = 0;
};

// A node number of a record must name a node of the stage.
bool isNodeNumber(std::int64_t nNumber, std::uint64_t szNodeCount) {
  return nNumber >= 1 && static_cast<std::uint64_t>(nNumber) <= szNodeCount;
}

// A count of a stage header is believed when a stage stored before had as many records, or when
// the rest of post.out could still hold them (the last record may lack its line end). A larger
// count is backed by no data, and memory sized by it would be wasted or not there at all.
bool isBackedCount(std::uint64_t szCount, std::uint64_t szLargestStored, std::uint64_t szBytesLeft,
                   std::uint64_t szMinRecordBytes) {
  const std::uint64_t szRecordsLeft =
      szBytesLeft / szMinRecordBytes + (szBytesLeft % szMinRecordBytes + 1) / szMinRecordBytes;
  return szCount <= szLargestStored || szCount <= szRecordsLeft;
}

void warnUnbackedCounts(std::uint64_t szStage, std::uint64_t szElements, std::uint64_t szNodes) {
  Kiv::Warning(__FILE_NAME__, kCreate, kLineUnbackedCounts,
               "stage %llu dropped: its header asks for %llu element and %llu node records, more "
               "than the rest of "
               "post.out can hold",
               static_cast<unsigned long long>(szStage),
               static_cast<unsigned long long>(szElements),
               static_cast<unsigned long long>(szNodes));
}

void warnStageCutShort(std::uint64_t szStage, std::uint64_t szElements,
                       std::uint64_t szElementsRead, std::uint64_t szNodes,
                       std::uint64_t szNodesRead) {
  Kiv::Warning(__FILE_NAME__, kCreate, kLineStageCutShort,
               "stage %llu cut short at the end of post.out: %llu of %llu element and %llu of %llu "
               "node records "
               "missing",
               static_cast<unsigned long long>(szStage),
               static_cast<unsigned long long>(szElements - szElementsRead),
               static_cast<unsigned long long>(szElements),
               static_cast<unsigned long long>(szNodes - szNodesRead),
               static_cast<unsigned long long>(szNodes));
}

}  // namespace

std::int32_t KivModelStructure::GetColorIndex(const std::vector<ColorRange>& vBands, float fValue) {
  const std::size_t n = vBands.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (vBands[i].m_fLower <= fValue && fValue < vBands[i].m_fUpper)
      return static_cast<std::int32_t>(i);
  }
  return n == 0 ? 0 : static_cast<std::int32_t>(n - 1);
}

bool KivModelStructure::readColorRange(std::vector<ColorRange>& vBands) const {
  TextLineReader fileColor(GetColorFileName(), 1 << 16);
  if (!KIV_VERIFY(!fileColor.fail(), "KivModelStructure::readColorRange", 433)) return false;
  if (!KIV_VERIFY(fileColor.is_open(), "KivModelStructure::readColorRange", 434)) return false;

  std::string_view strLine;
  while (fileColor.ReadLine(strLine)) {
    LineTokens tokens(strLine);
    std::string_view strToken[5];
    int nToken = 0;
    while (nToken < 5 && tokens.Next(strToken[nToken])) ++nToken;
    if (nToken == 0) continue;  // a blank line holds no band
    // A band needs its two bounds and three colour components.
    if (!KIV_VERIFY(nToken == 5, "KivModelStructure::readColorRange", kLineBandTokens)) {
      fileColor.close();
      return false;
    }
    ColorRange band;
    band.m_fLower = Kiv::ParseReal(strToken[0]);
    band.m_fUpper = Kiv::ParseReal(strToken[1]);
    for (int i = 0; i < 3; ++i) {
      const std::int64_t n = Kiv::ParseInteger(strToken[2 + i]);
      band.m_nRgb[i] = n > INT32_MAX   ? INT32_MAX
                       : n < INT32_MIN ? INT32_MIN
                                       : static_cast<std::int32_t>(n);
    }
    vBands.push_back(band);
  }
  fileColor.close();
  return true;
}

bool KivModelStructure::createBinaryFile(std::uint64_t* pszMaxNode, std::uint64_t* pszMaxElm) {
  if (!KIV_VERIFY(pszMaxElm != nullptr, "KivModelStructure::createBinaryFile", 46)) return false;
  if (!KIV_VERIFY(pszMaxNode != nullptr, "KivModelStructure::createBinaryFile", 47)) return false;

  bool bState = readColorRange(m_clr);
  if (!KIV_VERIFY(bState, "KivModelStructure::createBinaryFile", 56)) return false;

  const std::uint64_t szPostSize = Kiv::GetFileSize(GetPostFileName());
  const std::uint64_t szWriteBuff = szPostSize < m_szBuffSize ? szPostSize : m_szBuffSize;
  std::unique_ptr<char[]> pWriteBuff(szWriteBuff > 0 ? new char[szWriteBuff] : nullptr);

  TextLineReader fileEqsOut(GetEqsFileName());
  std::ofstream filePostTmp;
  filePostTmp.rdbuf()->pubsetbuf(pWriteBuff.get(), static_cast<std::streamsize>(szWriteBuff));
  filePostTmp.open(GetTmpFileName(), std::ios::out | std::ios::binary | std::ios::trunc);
  TextLineReader filePostOut(GetPostFileName());

  if (!KIV_VERIFY(!filePostOut.fail(), "KivModelStructure::createBinaryFile", 79)) return false;
  if (!KIV_VERIFY(filePostOut.is_open(), "KivModelStructure::createBinaryFile", 80)) return false;
  if (!KIV_VERIFY(!fileEqsOut.fail(), "KivModelStructure::createBinaryFile", 95)) return false;
  if (!KIV_VERIFY(fileEqsOut.is_open(), "KivModelStructure::createBinaryFile", 96)) return false;
  if (!KIV_VERIFY(!filePostTmp.fail(), "KivModelStructure::createBinaryFile", 97)) return false;
  if (!KIV_VERIFY(filePostTmp.is_open(), "KivModelStructure::createBinaryFile", 98)) return false;
  BlockWriter writer(filePostTmp);

  std::uint64_t szMaxNode = 0;
  std::uint64_t szMaxElm = 0;
  std::uint64_t szPosition = 0;
  // Stages are kept for the first page while their records together fit the budget: the first
  // page never holds more. From the first stage not kept on, every stage goes through one
  // scratch record.
  StageData scratch;
  std::uint64_t szKeptBytes = 0;
  bool bKeep = true;
  m_vConverted.clear();
  std::string_view strLine;
  std::string_view strToken;

  for (bool bEqsEnd = false; !bEqsEnd;) {
    // Stage header record: element count, node count, time. Reading past the last stage ends here.
    if (!filePostOut.ReadLine(strLine)) break;
    LineTokens header(strLine);
    std::string_view strCount[2];
    if (!Kiv::Verify(header.Next(strCount[0]), __FILE_NAME__, kCreate, 127, "token != nullptr"))
      return false;
    if (!Kiv::Verify(header.Next(strCount[1]), __FILE_NAME__, kCreate, 133, "token != nullptr"))
      return false;
    if (!Kiv::Verify(header.Next(strToken), __FILE_NAME__, kCreate, 139, "token != nullptr"))
      return false;
    const std::uint64_t szElementCount = static_cast<std::uint64_t>(Kiv::ParseInteger(strCount[0]));
    const std::uint64_t szNodeCount = static_cast<std::uint64_t>(Kiv::ParseInteger(strCount[1]));
    const float fTime = Kiv::ParseReal(strToken);
    // Counts that no data backs make no stage: it goes before they size any memory or slot.
    if (!isBackedCount(szElementCount, szMaxElm, filePostOut.BytesLeft(), kMinPairBytes) ||
        !isBackedCount(szNodeCount, szMaxNode, filePostOut.BytesLeft(), kMinNodeRecordBytes)) {
      warnUnbackedCounts(m_vStageBegin.size(), szElementCount, szNodeCount);
      break;
    }

    // A stage that could never sit in the page buffer cannot be shown; counts this large also
    // mean the file is not a result file.
    const bool bFits =
        szElementCount <= m_szBuffSize / kElementBytes &&
        szNodeCount <= m_szBuffSize / kNodeBytes &&
        kStageHeaderBytes + kElementBytes * szElementCount + kNodeBytes * szNodeCount <=
            m_szBuffSize;
    if (!Kiv::Verify(bFits, __FILE_NAME__, kCreate, kLineStageSize,
                     "stage record size <= m_szBuffSize"))
      return false;

    const std::uint64_t szRecord =
        kStageHeaderBytes + kElementBytes * szElementCount + kNodeBytes * szNodeCount;
    bKeep = bKeep && szRecord <= m_szBuffSize - szKeptBytes;
    StageData& stage = bKeep ? m_vConverted.emplace_back() : scratch;
    stage.m_ptMax.Clear();
    stage.m_ptMin.Clear();
    stage.m_fTime = fTime;
    stage.m_szElementCount = szElementCount;
    stage.m_szNodeCount = szNodeCount;
    stage.m_vElement.assign(szElementCount, ElementData());
    stage.m_vNode.assign(szNodeCount, KivPoint());
    if (szElementCount > szMaxElm) szMaxElm = szElementCount;
    if (szNodeCount > szMaxNode) szMaxNode = szNodeCount;

    bool bDrop = false;

    // Connection records: pairs of end nodes, any number of pairs per line.
    std::uint64_t k = 0;
    while (k < szElementCount && !bDrop) {
      if (!filePostOut.ReadLine(strLine)) break;
      LineTokens tokens(strLine);
      std::int64_t nI = 0, nJ = 0;
      if (!tokens.NextInteger(nI) || !tokens.NextInteger(nJ)) {
        bDrop = true;
        break;
      }
      do {
        if (!isNodeNumber(nI, szNodeCount) || !isNodeNumber(nJ, szNodeCount)) {
          bDrop = true;
          break;
        }
        ElementData& elm = stage.m_vElement[k];
        elm.m_nNumber = static_cast<std::int32_t>(k + 1);
        elm.m_szNodeI = static_cast<std::uint64_t>(nI) - 1;
        elm.m_szNodeJ = static_cast<std::uint64_t>(nJ) - 1;
        ++k;
      } while (k < szElementCount && tokens.NextInteger(nI) && tokens.NextInteger(nJ));
    }

    // Node records in any order; each sets the node it names and widens the box. The box is kept
    // in locals and widened without branches: coordinates jump about, so branches mispredict.
    KivPoint ptMax = stage.m_ptMax;
    KivPoint ptMin = stage.m_ptMin;
    std::uint64_t i = 0;
    for (; i < szNodeCount && !bDrop; ++i) {
      if (!filePostOut.ReadLine(strLine)) break;
      LineTokens tokens(strLine);
      std::int64_t nNumber = 0;
      float fX = 0.0f, fY = 0.0f, fZ = 0.0f;
      if (!tokens.NextInteger(nNumber) || !tokens.NextReal(fX) || !tokens.NextReal(fY) ||
          !tokens.NextReal(fZ) || !isNodeNumber(nNumber, szNodeCount)) {
        bDrop = true;
        break;
      }
      KivPoint& pt = stage.m_vNode[static_cast<std::uint64_t>(nNumber) - 1];
      pt.m_r[0] = fX;
      pt.m_r[1] = fY;
      pt.m_r[2] = fZ;
      for (int a = 0; a < 3; ++a) {
        // A NaN coordinate compares false and leaves the box as it is.
        ptMax.m_r[a] = pt.m_r[a] > ptMax.m_r[a] ? pt.m_r[a] : ptMax.m_r[a];
        ptMin.m_r[a] = pt.m_r[a] < ptMin.m_r[a] ? pt.m_r[a] : ptMin.m_r[a];
      }
    }
    stage.m_ptMax = ptMax;
    stage.m_ptMin = ptMin;

    // Yield records: the two yield-function values give the end colours; the first value may
    // carry an element-kind code instead.
    for (std::uint64_t e = 0; e < szElementCount && !bDrop; ++e) {
      fileEqsOut.ReadLine(strLine);
      LineTokens tokens(strLine);
      float fA = 0.0f, fB = 0.0f;
      if (!tokens.NextReal(fA) || !tokens.NextReal(fB)) {
        bDrop = true;
        break;
      }
      ElementData& elm = stage.m_vElement[e];
      elm.m_nColorI = GetColorIndex(m_clr, fA);
      elm.m_nColorJ = GetColorIndex(m_clr, fB);
      elm.m_nKind = fA == -1.0f ? 1 : fA == -2.0f ? 2 : fA == -3.0f ? 3 : 0;
    }

    // A stage with a short record is not stored; the stages before it stand.
    if (bDrop) {
      if (bKeep) m_vConverted.pop_back();
      break;
    }

    char header68[kStageHeaderBytes];
    packStageHeader(stage, header68);
    writer.Write(header68, kStageHeaderBytes);
    writer.Write(stage.m_vElement.data(), kElementBytes * szElementCount);
    writer.Write(stage.m_vNode.data(), kNodeBytes * szNodeCount);
    m_vStageBegin.push_back(szPosition);
    szPosition += szRecord;
    m_vStageEnd.push_back(szPosition);
    if (bKeep) szKeptBytes += szRecord;
    if (k < szElementCount || i < szNodeCount)
      warnStageCutShort(m_vStageBegin.size() - 1, szElementCount, k, szNodeCount, i);

    bEqsEnd = fileEqsOut.AtEnd();
    if (filePostOut.AtEnd()) break;
  }

  filePostOut.close();
  fileEqsOut.close();
  m_nTmpWriteError = writer.Close();
  // Stages that did not reach the stage file cannot be paged: the first page load fails on them.
  if (m_nTmpWriteError != 0)
    Kiv::Message("%s cannot be written: %s", GetTmpFileName().c_str(),
                 std::strerror(m_nTmpWriteError));
  *pszMaxNode = szMaxNode;
  *pszMaxElm = szMaxElm;

  m_fInput.open(GetTmpFileName(), std::ios::in | std::ios::binary);
  if (!KIV_VERIFY(!m_fInput.fail(), "KivModelStructure::createBinaryFile", 302)) return false;
  if (!KIV_VERIFY(m_fInput.is_open(), "KivModelStructure::createBinaryFile", 303)) return false;
  return true;
}

bool KivModelStructure::initializeBuff(std::uint64_t szMaxNode, std::uint64_t szMaxElm) {
  std::uint64_t szLargest = 0;
  for (std::size_t i = 0; i < m_vStageBegin.size(); ++i) {
    const std::uint64_t sz = m_vStageEnd[i] - m_vStageBegin[i];
    if (sz > szLargest) szLargest = sz;
  }
  m_szStageCountInBuff = 0;
  if (szLargest > 0) {
    const std::uint64_t szFit = m_szBuffSize / szLargest;
    m_szStageCountInBuff = szFit < GetStageCount() ? szFit : GetStageCount();
  }
  // Slots are sized for the largest counts. Counts taken from stored stages keep all slots within
  // twice the budget; only the header of a dropped stage can ask for more, and then the slots
  // are fewer rather than more than memory can hold.
  const std::uint64_t szSlotBytes = kElementBytes * szMaxElm + kNodeBytes * szMaxNode;
  if (szSlotBytes > 0 && m_szStageCountInBuff > (2 * m_szBuffSize) / szSlotBytes)
    m_szStageCountInBuff = (2 * m_szBuffSize) / szSlotBytes;
  // The stages kept from the conversion fill the first slots; those beyond the first page go.
  std::vector<StageData> vKept = std::move(m_vConverted);
  m_vConverted = std::vector<StageData>();
  if (!KIV_VERIFY(m_szStageCountInBuff > 0, "KivModelStructure::initializeBuff", 327)) return false;

  if (vKept.size() > m_szStageCountInBuff) vKept.resize(m_szStageCountInBuff);
  m_bFirstPageInBuff = vKept.size() == m_szStageCountInBuff;
  m_vBuff = std::move(vKept);
  m_vBuff.resize(m_szStageCountInBuff);
  // Every slot holds the largest counts; entries past a kept stage's own counts are zero, as in a
  // new slot that a stage was read into.
  for (StageData& slot : m_vBuff) {
    slot.m_vElement.resize(szMaxElm);
    slot.m_vNode.resize(szMaxNode);
  }
  m_szFirstStageInBuff = 0;
  return true;
}

bool KivModelStructure::loadStages(std::uint64_t szFirst) {
  const std::uint64_t szStages = GetStageCount();
  if (szFirst >= szStages || m_szStageCountInBuff == 0 || m_nTmpWriteError != 0) return false;
  std::uint64_t szCount = m_szStageCountInBuff;
  if (szFirst + szCount > szStages) szCount = szStages - szFirst;

  if (m_bFirstPageInBuff) {
    m_bFirstPageInBuff = false;
    // The kept stages are what the file holds, as long as it holds the whole page: a short file
    // (a failed write) fails the load as reading it would.
    const std::uint64_t szPageEnd = m_vStageEnd[szCount - 1];
    m_fInput.clear();
    m_fInput.seekg(0, std::ios::end);
    const std::streamoff nFileSize = m_fInput.tellg();
    if (szFirst == 0 && nFileSize >= 0 && static_cast<std::uint64_t>(nFileSize) >= szPageEnd) {
      m_fInput.seekg(static_cast<std::streamoff>(szPageEnd));
      m_szFirstStageInBuff = 0;
      return true;
    }
    // Otherwise the page is read into slots as new.
    for (StageData& slot : m_vBuff) {
      slot.m_fTime = 0.0f;
      slot.m_ptMax.Clear();
      slot.m_ptMin.Clear();
      slot.m_szNodeCount = 0;
      slot.m_szElementCount = 0;
      std::fill(slot.m_vElement.begin(), slot.m_vElement.end(), ElementData());
      std::fill(slot.m_vNode.begin(), slot.m_vNode.end(), KivPoint());
    }
  }

  m_fInput.clear();
  m_fInput.seekg(static_cast<std::streamoff>(m_vStageBegin[szFirst]));
  for (std::uint64_t s = 0; s < szCount; ++s) {
    StageData& slot = m_vBuff[s];
    char header68[kStageHeaderBytes];
    if (!m_fInput.read(header68, kStageHeaderBytes)) return false;
    std::uint64_t szNodes = 0;
    std::uint64_t szElements = 0;
    std::memcpy(&slot.m_fTime, header68, 4);
    std::memcpy(&szNodes, header68 + 4, 8);
    std::memcpy(&szElements, header68 + 12, 8);
    // A record that does not fit its slot means a damaged stage file: never read past the slot.
    if (szNodes > slot.m_vNode.size() || szElements > slot.m_vElement.size()) return false;
    slot.m_szNodeCount = szNodes;
    slot.m_szElementCount = szElements;
    std::memcpy(slot.m_ptMin.m_r, header68 + 20, 24);
    std::memcpy(slot.m_ptMax.m_r, header68 + 44, 24);
    if (!m_fInput.read(reinterpret_cast<char*>(slot.m_vElement.data()),
                       static_cast<std::streamsize>(kElementBytes * szElements)))
      return false;
    if (!m_fInput.read(reinterpret_cast<char*>(slot.m_vNode.data()),
                       static_cast<std::streamsize>(kNodeBytes * szNodes)))
      return false;
  }
  m_szFirstStageInBuff = szFirst;
  return true;
}

const KivModelStructure::StageData& KivModelStructure::GetStageData(std::uint64_t szStep) {
  // Without a page buffer (a failed set-up) no stage can be fetched.
  if (!Kiv::Verify(m_szStageCountInBuff > 0, __FILE_NAME__, "KivModelStructure::GetStageData", 387,
                   "bState"))
    Kiv::Exit(1);
  if (szStep >= m_szFirstStageInBuff && szStep < m_szFirstStageInBuff + m_szStageCountInBuff)
    return m_vBuff[szStep % m_szStageCountInBuff];
  const std::uint64_t szFirst = (szStep / m_szStageCountInBuff) * m_szStageCountInBuff;
  m_szFirstStageInBuff = szFirst;
  const bool bState = loadStages(szFirst);
  if (!KIV_VERIFY(bState, "KivModelStructure::GetStageData", 387)) Kiv::Exit(1);
  return m_vBuff[szStep % m_szStageCountInBuff];
}
