// Reads the solver's result files post.out and eqs.out one stage at a time.
#include "ResultFileReader.h"

#include <string_view>

#include "KivFunc.h"
#include "StageRecord.h"

namespace {

namespace Site = Kiv::Site;

// The fewest bytes of post.out that a record takes with its separator or line end: "1 2 " for a
// connection pair, "1 0 0 0" and a line feed for a node record.
constexpr std::uint64_t kMinPairBytes = 4;
constexpr std::uint64_t kMinNodeRecordBytes = 8;

// A node number of a record must name a node of the stage.
bool IsNodeNumber(std::int64_t nNumber, std::uint64_t szNodeCount) {
  return nNumber >= 1 && static_cast<std::uint64_t>(nNumber) <= szNodeCount;
}

// A count of a stage header is believed when a stage stored before had as many records, or when
// the rest of post.out could still hold them (the last record may lack its line end). A larger
// count is backed by no data, and memory sized by it would be wasted or not there at all.
bool IsBackedCount(std::uint64_t szCount, std::uint64_t szLargestStored, std::uint64_t szBytesLeft,
                   std::uint64_t szMinRecordBytes) {
  const std::uint64_t szRecordsLeft =
      szBytesLeft / szMinRecordBytes + (szBytesLeft % szMinRecordBytes + 1) / szMinRecordBytes;
  return szCount <= szLargestStored || szCount <= szRecordsLeft;
}

// A stage that could never sit in the page buffer cannot be shown; counts this large also mean
// the file is not a result file.
bool FitsBudget(std::uint64_t szElements, std::uint64_t szNodes, std::uint64_t szBuffSize) {
  return szElements <= szBuffSize / StageRecord::kElementBytes &&
         szNodes <= szBuffSize / StageRecord::kNodeBytes &&
         StageRecord::Bytes(szElements, szNodes) <= szBuffSize;
}

unsigned long long ToULL(std::uint64_t sz) { return static_cast<unsigned long long>(sz); }

void WarnUnbackedCounts(std::uint64_t szStage, std::uint64_t szElements, std::uint64_t szNodes) {
  const Kiv::ReportSite& site = Site::kCreateUnbacked;
  Kiv::Warning(site.pszFile, site.pszFunction, site.nLine,
               "stage %llu dropped: its header asks for %llu element and %llu node records, more "
               "than the rest of post.out can hold",
               ToULL(szStage), ToULL(szElements), ToULL(szNodes));
}

void WarnStageCutShort(std::uint64_t szStage, const KivModelStructure::StageData& stage,
                       std::uint64_t szElementsRead, std::uint64_t szNodesRead) {
  const Kiv::ReportSite& site = Site::kCreateCutShort;
  Kiv::Warning(site.pszFile, site.pszFunction, site.nLine,
               "stage %llu cut short at the end of post.out: %llu of %llu element and %llu of %llu "
               "node records missing",
               ToULL(szStage), ToULL(stage.m_szElementCount - szElementsRead),
               ToULL(stage.m_szElementCount), ToULL(stage.m_szNodeCount - szNodesRead),
               ToULL(stage.m_szNodeCount));
}

}  // namespace

ResultFileReader::ResultFileReader(TextLineReader& filePostOut, TextLineReader& fileEqsOut,
                                   const std::vector<KivModelStructure::ColorRange>& vBands,
                                   std::uint64_t szBuffSize)
    : m_filePostOut(filePostOut),
      m_fileEqsOut(fileEqsOut),
      m_vBands(vBands),
      m_szBuffSize(szBuffSize) {}

StageOutcome ResultFileReader::ReadStage(KivModelStructure::StageData& stage) {
  const StageOutcome header = readHeader(stage);
  if (header != StageOutcome::kRead) return header;
  std::uint64_t szElementsRead = 0;
  std::uint64_t szNodesRead = 0;
  if (!readConnections(stage, szElementsRead) || !readNodes(stage, szNodesRead) ||
      !readYields(stage))
    return StageOutcome::kDropped;

  // A stage cut short by the end of post.out is stored with its unread parts zero.
  if (szElementsRead < stage.m_szElementCount || szNodesRead < stage.m_szNodeCount)
    WarnStageCutShort(m_szStagesRead, stage, szElementsRead, szNodesRead);
  ++m_szStagesRead;
  // eqs.out has no headers: once its records are used up, no later stage can have colours.
  return m_fileEqsOut.AtEnd() || m_filePostOut.AtEnd() ? StageOutcome::kReadLast
                                                       : StageOutcome::kRead;
}

// Stage header record: element count, node count, time. Reading past the last stage ends here.
StageOutcome ResultFileReader::readHeader(KivModelStructure::StageData& stage) {
  std::string_view strLine;
  if (!m_filePostOut.ReadLine(strLine)) return StageOutcome::kEnded;
  LineTokens header(strLine);
  std::string_view strCount[2];
  std::string_view strTime;
  if (!Kiv::Verify(header.Next(strCount[0]), Site::kCreateElementCount) ||
      !Kiv::Verify(header.Next(strCount[1]), Site::kCreateNodeCount) ||
      !Kiv::Verify(header.Next(strTime), Site::kCreateTime))
    return StageOutcome::kFailed;
  const std::uint64_t szElementCount = static_cast<std::uint64_t>(Kiv::ParseInteger(strCount[0]));
  const std::uint64_t szNodeCount = static_cast<std::uint64_t>(Kiv::ParseInteger(strCount[1]));
  // Counts that no data backs make no stage: it goes before they size any memory or slot.
  const std::uint64_t szBytesLeft = m_filePostOut.BytesLeft();
  if (!IsBackedCount(szElementCount, m_szMaxElm, szBytesLeft, kMinPairBytes) ||
      !IsBackedCount(szNodeCount, m_szMaxNode, szBytesLeft, kMinNodeRecordBytes)) {
    WarnUnbackedCounts(m_szStagesRead, szElementCount, szNodeCount);
    return StageOutcome::kDropped;
  }
  if (!Kiv::Verify(FitsBudget(szElementCount, szNodeCount, m_szBuffSize), Site::kCreateStageSize))
    return StageOutcome::kFailed;

  stage.m_ptMax.Clear();
  stage.m_ptMin.Clear();
  stage.m_fTime = Kiv::ParseReal(strTime);
  stage.m_szElementCount = szElementCount;
  stage.m_szNodeCount = szNodeCount;
  stage.m_vElement.assign(szElementCount, KivModelStructure::ElementData());
  stage.m_vNode.assign(szNodeCount, KivPoint());
  // Raised before the rest is read, so a stage dropped later still counts.
  if (szElementCount > m_szMaxElm) m_szMaxElm = szElementCount;
  if (szNodeCount > m_szMaxNode) m_szMaxNode = szNodeCount;
  return StageOutcome::kRead;
}

// Connection records: pairs of end nodes, any number of pairs per line. False drops the stage.
bool ResultFileReader::readConnections(KivModelStructure::StageData& stage, std::uint64_t& k) {
  const std::uint64_t szElementCount = stage.m_szElementCount;
  const std::uint64_t szNodeCount = stage.m_szNodeCount;
  std::string_view strLine;
  while (k < szElementCount) {
    if (!m_filePostOut.ReadLine(strLine)) return true;  // cut short: the rest stays zero
    LineTokens tokens(strLine);
    std::int64_t nI = 0, nJ = 0;
    if (!tokens.NextInteger(nI) || !tokens.NextInteger(nJ)) return false;
    do {
      if (!IsNodeNumber(nI, szNodeCount) || !IsNodeNumber(nJ, szNodeCount)) return false;
      KivModelStructure::ElementData& elm = stage.m_vElement[k];
      elm.m_nNumber = static_cast<std::int32_t>(k + 1);
      elm.m_szNodeI = static_cast<std::uint64_t>(nI) - 1;
      elm.m_szNodeJ = static_cast<std::uint64_t>(nJ) - 1;
      ++k;
    } while (k < szElementCount && tokens.NextInteger(nI) && tokens.NextInteger(nJ));
  }
  return true;
}

// Node records in any order; each sets the node it names and widens the box. False drops the
// stage. The box is kept in locals and widened without branches: coordinates jump about, so
// branches mispredict.
bool ResultFileReader::readNodes(KivModelStructure::StageData& stage, std::uint64_t& i) {
  const std::uint64_t szNodeCount = stage.m_szNodeCount;
  KivPoint ptMax = stage.m_ptMax;
  KivPoint ptMin = stage.m_ptMin;
  std::string_view strLine;
  bool bShort = false;
  for (; i < szNodeCount; ++i) {
    if (!m_filePostOut.ReadLine(strLine)) break;  // cut short: unread nodes stay at the origin
    LineTokens tokens(strLine);
    std::int64_t nNumber = 0;
    float fX = 0.0f, fY = 0.0f, fZ = 0.0f;
    if (!tokens.NextInteger(nNumber) || !tokens.NextReal(fX) || !tokens.NextReal(fY) ||
        !tokens.NextReal(fZ) || !IsNodeNumber(nNumber, szNodeCount)) {
      bShort = true;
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
  return !bShort;
}

// Yield records: the two yield-function values give the end colours; the first value may carry
// an element-kind code instead. False drops the stage.
bool ResultFileReader::readYields(KivModelStructure::StageData& stage) {
  std::string_view strLine;
  for (std::uint64_t e = 0; e < stage.m_szElementCount; ++e) {
    m_fileEqsOut.ReadLine(strLine);  // a failed read leaves an empty line: a short record
    LineTokens tokens(strLine);
    float fA = 0.0f, fB = 0.0f;
    if (!tokens.NextReal(fA) || !tokens.NextReal(fB)) return false;
    KivModelStructure::ElementData& elm = stage.m_vElement[e];
    elm.m_nColorI = KivModelStructure::GetColorIndex(m_vBands, fA);
    elm.m_nColorJ = KivModelStructure::GetColorIndex(m_vBands, fB);
    elm.m_nKind = fA == -1.0f ? 1 : fA == -2.0f ? 2 : fA == -3.0f ? 3 : 0;
  }
  return true;
}
