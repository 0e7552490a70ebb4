// Reads the solver's result files post.out and eqs.out one stage at a time.
#include "ResultFileReader.h"

#include <cstdarg>
#include <cstdio>
#include <string>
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

// A count of a stage header is believed when a stage before it had as many records, or when the
// bytes of post.out read for the stage could hold them. A larger count is backed by no record,
// and memory or stage-file space sized by it would be wasted or not there at all.
bool IsBackedCount(std::uint64_t szCount, std::uint64_t szLargestBefore, std::uint64_t szBytesRead,
                   std::uint64_t szMinRecordBytes) {
  return szCount <= szLargestBefore || szCount <= szBytesRead / szMinRecordBytes;
}

// A stage that could never sit in the page buffer cannot be shown; counts this large also mean
// the file is not a result file.
bool FitsBudget(std::uint64_t szElements, std::uint64_t szNodes, std::uint64_t szBuffSize) {
  return szElements <= szBuffSize / StageRecord::kElementBytes &&
         szNodes <= szBuffSize / StageRecord::kNodeBytes &&
         StageRecord::Bytes(szElements, szNodes) <= szBuffSize;
}

unsigned long long ToULL(std::uint64_t sz) { return static_cast<unsigned long long>(sz); }

const char* Plural(std::uint64_t sz) { return sz == 1 ? "" : "s"; }

// A part of a console message, formatted printf-style.
std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* pszFormat, ...) {
  char sz[256];
  va_list args;
  va_start(args, pszFormat);
  std::vsnprintf(sz, sizeof sz, pszFormat, args);
  va_end(args);
  return sz;
}

// How a file ended inside a stage, in the words for its end: after a whole line, inside a record
// cut short (its numbers are not read), or at a line too long for a record.
const char* Ending(TextLineReader::End eEnd, const char* pszAfterLine, const char* pszInside,
                   const char* pszLongLine) {
  return eEnd == TextLineReader::End::kInsideLine ? pszInside
         : eEnd == TextLineReader::End::kLongLine ? pszLongLine
                                                  : pszAfterLine;
}

// A result file that could not be read to its end, named with the system's reason.
void SayReadFault(const TextLineReader& file) {
  if (file.GetReadError() != 0) Kiv::SayFileFault(file.GetName(), "read", file.GetReadError());
  if (file.WasChanged()) Kiv::Message("%s changed while it was read", file.GetName().c_str());
}

// Grows a stage array by the entries the records read need, never past the stage's count.
template <class T>
void GrowTo(std::vector<T>& v, std::uint64_t szSize, std::uint64_t szCount) {
  if (szSize > v.capacity()) {
    const std::uint64_t szDouble = 2 * static_cast<std::uint64_t>(v.capacity());
    v.reserve(szDouble > szSize ? (szDouble < szCount ? szDouble : szCount) : szSize);
  }
  v.resize(szSize);
}

}  // namespace

ResultFileReader::ResultFileReader(TextLineReader& filePostOut, TextLineReader& fileEqsOut,
                                   const std::vector<ColorRange>& vBands, std::uint64_t szBuffSize)
    : m_filePostOut(filePostOut),
      m_fileEqsOut(fileEqsOut),
      m_vBands(vBands),
      m_szBuffSize(szBuffSize) {}

StageOutcome ResultFileReader::ReadStage(StageData& stage) {
  m_stage = StageState();
  m_stage.szPosition = m_szStagesRead;
  m_vPending.clear();
  const StageOutcome header = readHeader(stage);
  if (header != StageOutcome::kRead) return header;

  Read read = readConnections(stage);
  if (read == Read::kWhole) read = readNodes(stage);
  const std::uint64_t szElementCount = stage.m_szElementCount;
  const std::uint64_t szNodeCount = stage.m_szNodeCount;
  const std::uint64_t szBytes = bytesOfStage();
  const bool bElementsBacked = IsBackedCount(szElementCount, m_szMaxElm, szBytes, kMinPairBytes);
  const bool bNodesBacked = IsBackedCount(szNodeCount, m_szMaxNode, szBytes, kMinNodeRecordBytes);
  // A stage larger than the page buffer is read to its end all the same, without being kept:
  // whether it is dropped (a damaged record, missing yield records) must not hang on the budget.
  // Only a stage that would be shown fails for its size, and it sizes no page-buffer slot.
  const bool bFits = FitsBudget(szElementCount, szNodeCount, m_szBuffSize);
  if (read == Read::kShort) {
    // A stage dropped for a short record still counts for the page-buffer slots, with the counts
    // that the bytes read for it back.
    if (bFits && bElementsBacked && szElementCount > m_szMaxElm) m_szMaxElm = szElementCount;
    if (bFits && bNodesBacked && szNodeCount > m_szMaxNode) m_szMaxNode = szNodeCount;
    return StageOutcome::kDropped;
  }
  if (m_stage.szElementsRead < szElementCount || m_stage.szNodesRead < szNodeCount) {
    // Cut short by the end of post.out: stored with its unread parts zero, as long as its counts
    // are backed; otherwise nothing is sized by them.
    m_stage.ePostEnd = m_stage.szElementsRead < szElementCount ? Part::kConnections : Part::kNodes;
    if (!bElementsBacked || !bNodesBacked) {
      m_stage.bUnbacked = true;
      return StageOutcome::kDropped;
    }
  }
  if (bFits) {
    GrowTo(stage.m_vElement, szElementCount, szElementCount);
    GrowTo(stage.m_vNode, szNodeCount, szNodeCount);
    placePending(stage);
    // Raised before the yield records are read, so a stage dropped for want of them still counts.
    if (szElementCount > m_szMaxElm) m_szMaxElm = szElementCount;
    if (szNodeCount > m_szMaxNode) m_szMaxNode = szNodeCount;
  }

  if (!readYields(stage)) return StageOutcome::kDropped;
  if (!Kiv::Verify(bFits, Site::kCreateStageSize)) return StageOutcome::kFailed;
  ++m_szStagesRead;
  m_szLastElements = szElementCount;
  // eqs.out has no headers: once its records are used up, no later stage can have colours.
  return m_fileEqsOut.AtEnd() || m_filePostOut.AtEnd() ? StageOutcome::kReadLast
                                                       : StageOutcome::kRead;
}

// Stage header record: element count, node count, time. Reading past the last stage ends here.
StageOutcome ResultFileReader::readHeader(StageData& stage) {
  std::string_view strLine;
  if (!m_filePostOut.ReadLine(strLine)) {
    m_stage.ePostEnd = Part::kHeader;
    return StageOutcome::kEnded;
  }
  LineTokens header(strLine);
  std::string_view strCount[2];
  std::string_view strTime;
  if (!Kiv::Verify(header.Next(strCount[0]), Site::kCreateElementCount) ||
      !Kiv::Verify(header.Next(strCount[1]), Site::kCreateNodeCount) ||
      !Kiv::Verify(header.Next(strTime), Site::kCreateTime))
    return StageOutcome::kFailed;
  const std::int64_t nElementCount = Kiv::ParseInteger(strCount[0]);
  const std::int64_t nNodeCount = Kiv::ParseInteger(strCount[1]);
  const std::uint64_t szElementCount = static_cast<std::uint64_t>(nElementCount);
  const std::uint64_t szNodeCount = static_cast<std::uint64_t>(nNodeCount);
  m_szHeaderEnd = m_filePostOut.GetPosition();

  stage.m_ptMax.Clear();
  stage.m_ptMin.Clear();
  stage.m_fTime = Kiv::ParseReal(strTime);
  stage.m_szElementCount = szElementCount;
  stage.m_szNodeCount = szNodeCount;
  m_stage.bHeader = true;
  m_stage.fTime = stage.m_fTime;
  // A negative count is a damaged header: no record after it can be placed.
  if (nElementCount < 0 || nNodeCount < 0) {
    m_stage.eDamaged = Part::kHeader;
    m_stage.nHeaderElements = nElementCount;
    m_stage.nHeaderNodes = nNodeCount;
    return StageOutcome::kDropped;
  }
  m_stage.szElements = szElementCount;
  m_stage.szNodes = szNodeCount;
  // Counts that a stage before backs size the arrays at once. Larger ones size them only as the
  // records read back them, so that a header over a pipe or a hole in the file takes no memory.
  // Backed counts that together make a stage too large for the page buffer keep nothing.
  if (szElementCount <= m_szMaxElm && szNodeCount <= m_szMaxNode &&
      !FitsBudget(szElementCount, szNodeCount, m_szBuffSize)) {
    m_stage.bTooBig = true;
    stage.m_vElement.clear();
    stage.m_vNode.clear();
    return StageOutcome::kRead;
  }
  stage.m_vElement.assign(szElementCount < m_szMaxElm ? szElementCount : m_szMaxElm, ElementData());
  stage.m_vNode.assign(szNodeCount < m_szMaxNode ? szNodeCount : m_szMaxNode, KivPoint());
  return StageOutcome::kRead;
}

std::uint64_t ResultFileReader::bytesOfStage() const {
  return m_filePostOut.GetPosition() - m_szHeaderEnd;
}

// One more element than the array holds, as a connection record names it. False, and nothing
// more of the stage is kept, once the records read make a stage that the page buffer cannot hold.
bool ResultFileReader::growElements(StageData& stage) {
  const std::uint64_t szSize = stage.m_vElement.size() + 1;
  m_stage.bTooBig = m_stage.bTooBig || !FitsBudget(szSize, 0, m_szBuffSize);
  if (m_stage.bTooBig) return false;
  GrowTo(stage.m_vElement, szSize, stage.m_szElementCount);
  return true;
}

// Nodes up to the one a node record names, once the records read back it; false as above.
bool ResultFileReader::growNodes(StageData& stage, std::uint64_t szNodes) {
  m_stage.bTooBig = m_stage.bTooBig || !FitsBudget(stage.m_vElement.size(), szNodes, m_szBuffSize);
  if (m_stage.bTooBig) return false;
  GrowTo(stage.m_vNode, szNodes, stage.m_szNodeCount);
  placePending(stage);
  return true;
}

// Node records that waited for their node are placed in the order they were read, so that a
// later record of the same node still sets it last.
void ResultFileReader::placePending(StageData& stage) {
  if (m_vPending.empty()) return;
  std::vector<PendingNode> vWaiting;
  for (const PendingNode& pending : m_vPending) {
    if (pending.szIndex < stage.m_vNode.size())
      stage.m_vNode[pending.szIndex] = pending.pt;
    else
      vWaiting.push_back(pending);
  }
  m_vPending.swap(vWaiting);
}

// Connection records: pairs of end nodes, any number of pairs per line.
ResultFileReader::Read ResultFileReader::readConnections(StageData& stage) {
  const std::uint64_t szElementCount = stage.m_szElementCount;
  const std::uint64_t szNodeCount = stage.m_szNodeCount;
  std::uint64_t k = 0;
  std::string_view strLine;
  Read read = Read::kWhole;
  while (k < szElementCount) {
    if (!m_filePostOut.ReadLine(strLine)) break;  // cut short: the rest stays zero
    LineTokens tokens(strLine);
    std::int64_t nI = 0, nJ = 0;
    if (!tokens.NextInteger(nI) || !tokens.NextInteger(nJ)) {
      read = Read::kShort;
      m_stage.eDamaged = Part::kConnections;
      break;
    }
    do {
      if (!IsNodeNumber(nI, szNodeCount) || !IsNodeNumber(nJ, szNodeCount)) {
        read = Read::kShort;
        m_stage.eDamaged = Part::kConnections;
        break;
      }
      if (k < stage.m_vElement.size() || growElements(stage)) {
        ElementData& elm = stage.m_vElement[k];
        elm.m_nNumber = static_cast<std::int32_t>(k + 1);
        elm.m_szNodeI = static_cast<std::uint64_t>(nI) - 1;
        elm.m_szNodeJ = static_cast<std::uint64_t>(nJ) - 1;
      }
      ++k;
    } while (k < szElementCount && tokens.NextInteger(nI) && tokens.NextInteger(nJ));
    if (read != Read::kWhole) break;
  }
  m_stage.szElementsRead = k;
  return read;
}

// Node records in any order; each sets the node it names and widens the box. The box is kept in
// locals and widened without branches: coordinates jump about, so branches mispredict.
ResultFileReader::Read ResultFileReader::readNodes(StageData& stage) {
  const std::uint64_t szNodeCount = stage.m_szNodeCount;
  KivPoint ptMax = stage.m_ptMax;
  KivPoint ptMin = stage.m_ptMin;
  std::string_view strLine;
  Read read = Read::kWhole;
  std::uint64_t i = 0;
  for (; i < szNodeCount; ++i) {
    if (!m_filePostOut.ReadLine(strLine)) break;  // cut short: unread nodes stay at the origin
    LineTokens tokens(strLine);
    std::int64_t nNumber = 0;
    float fX = 0.0f, fY = 0.0f, fZ = 0.0f;
    if (!tokens.NextInteger(nNumber) || !tokens.NextReal(fX) || !tokens.NextReal(fY) ||
        !tokens.NextReal(fZ) || !IsNodeNumber(nNumber, szNodeCount)) {
      read = Read::kShort;
      m_stage.eDamaged = Part::kNodes;
      break;
    }
    KivPoint pt;
    pt.m_r[0] = fX;
    pt.m_r[1] = fY;
    pt.m_r[2] = fZ;
    for (int a = 0; a < 3; ++a) {
      // A NaN coordinate compares false and leaves the box as it is.
      ptMax.m_r[a] = pt.m_r[a] > ptMax.m_r[a] ? pt.m_r[a] : ptMax.m_r[a];
      ptMin.m_r[a] = pt.m_r[a] < ptMin.m_r[a] ? pt.m_r[a] : ptMin.m_r[a];
    }
    const std::uint64_t szIndex = static_cast<std::uint64_t>(nNumber) - 1;
    if (szIndex >= stage.m_vNode.size()) {
      if (m_stage.bTooBig) continue;  // read on, not kept
      // The nodes up to this one are backed when the bytes read for the stage could hold their
      // records; a record naming a node beyond them waits.
      const std::uint64_t szBacked = bytesOfStage() / kMinNodeRecordBytes;
      if (szIndex >= szBacked && szIndex >= m_szMaxNode) {
        m_vPending.push_back({szIndex, pt});
        continue;
      }
      if (!growNodes(stage, szIndex + 1)) continue;
    }
    stage.m_vNode[szIndex] = pt;
  }
  stage.m_ptMax = ptMax;
  stage.m_ptMin = ptMin;
  m_stage.szNodesRead = i;
  return read;
}

// Yield records: the two yield-function values give the end colours; the first value may carry
// an element-kind code instead. False drops the stage.
bool ResultFileReader::readYields(StageData& stage) {
  std::string_view strLine;
  for (std::uint64_t e = 0; e < stage.m_szElementCount; ++e) {
    // A failed read leaves an empty line, or the first 255 characters of an over-long one.
    const bool bRead = m_fileEqsOut.ReadLine(strLine);
    LineTokens tokens(strLine);
    float fA = 0.0f, fB = 0.0f;
    if (!tokens.NextReal(fA) || !tokens.NextReal(fB)) {
      // Short because eqs.out ended, or a short record in it.
      m_stage.bEqsEnded = !bRead;
      if (bRead) m_stage.eDamaged = Part::kYields;
      m_stage.szYieldsRead = e;
      return false;
    }
    if (e >= stage.m_vElement.size()) continue;  // a stage too large to keep: checked, not kept
    ElementData& elm = stage.m_vElement[e];
    elm.m_nColorI = GetColorIndex(m_vBands, fA);
    elm.m_nColorJ = GetColorIndex(m_vBands, fB);
    elm.m_nKind = fA == -1.0f ? 1 : fA == -2.0f ? 2 : fA == -3.0f ? 3 : 0;
  }
  m_stage.szYieldsRead = stage.m_szElementCount;
  return true;
}

// Whole stage blocks that post.out still holds, read but not kept.
std::uint64_t ResultFileReader::countWholeStages() {
  std::uint64_t szStages = 0;
  std::string_view strLine;
  // The next line of post.out holds at least nTokens tokens; the tokens are left in tokens.
  auto readRecord = [&](LineTokens& tokens, int nTokens) {
    if (!m_filePostOut.ReadLine(strLine)) return false;
    tokens = LineTokens(strLine);
    LineTokens count = tokens;
    std::string_view strToken;
    for (int i = 0; i < nTokens; ++i)
      if (!count.Next(strToken)) return false;
    return true;
  };
  LineTokens tokens{std::string_view()};
  while (readRecord(tokens, 3)) {
    std::int64_t nElements = 0, nNodes = 0;
    tokens.NextInteger(nElements);
    tokens.NextInteger(nNodes);
    if (nElements < 0 || nNodes < 0) break;  // a damaged header: no stage from here on
    bool bWhole = true;
    for (std::uint64_t k = 0; bWhole && k < static_cast<std::uint64_t>(nElements);) {
      bWhole = readRecord(tokens, 2);
      std::int64_t nI = 0, nJ = 0;
      while (bWhole && k < static_cast<std::uint64_t>(nElements) && tokens.NextInteger(nI) &&
             tokens.NextInteger(nJ))
        ++k;
    }
    for (std::uint64_t i = 0; bWhole && i < static_cast<std::uint64_t>(nNodes); ++i)
      bWhole = readRecord(tokens, 4);
    if (!bWhole) break;
    ++szStages;
  }
  return szStages;
}

// Yield records that eqs.out still holds, and whether it ends inside one.
std::uint64_t ResultFileReader::countYieldRecords(bool& bCut) {
  std::uint64_t szRecords = 0;
  std::string_view strLine;
  while (m_fileEqsOut.ReadLine(strLine)) {
    LineTokens tokens(strLine);
    std::string_view strToken;
    if (tokens.Next(strToken) && tokens.Next(strToken)) ++szRecords;
  }
  bCut = m_fileEqsOut.GetEnd() == TextLineReader::End::kInsideLine;
  return szRecords;
}

// A short record inside the files (a damaged file rather than one cut short), one that names a
// node the stage does not have, or a header with a negative count, in the words of the warning.
std::string ResultFileReader::damagedRecord() const {
  const StageState& s = m_stage;
  if (s.eDamaged == Part::kHeader) {
    if (s.nHeaderElements < 0 && s.nHeaderNodes < 0)
      return Format(
          "the header record of post.out gives negative element and node counts (%lld and %lld)",
          static_cast<long long>(s.nHeaderElements), static_cast<long long>(s.nHeaderNodes));
    return Format(
        "the header record of post.out gives a negative %s count (%lld)",
        s.nHeaderElements < 0 ? "element" : "node",
        static_cast<long long>(s.nHeaderElements < 0 ? s.nHeaderElements : s.nHeaderNodes));
  }
  if (s.eDamaged == Part::kConnections)
    return Format(
        "the connection record of post.out for element %llu of %llu is short or names a node the "
        "stage does not have",
        ToULL(s.szElementsRead + 1), ToULL(s.szElements));
  if (s.eDamaged == Part::kNodes)
    return Format(
        "node record %llu of %llu in post.out is short or names a node the stage does not have",
        ToULL(s.szNodesRead + 1), ToULL(s.szNodes));
  return Format("yield record %llu of %llu in eqs.out is short", ToULL(s.szYieldsRead + 1),
                ToULL(s.szElements));
}

void ResultFileReader::ReportStop(StageOutcome outcome) {
  SayReadFault(m_filePostOut);
  SayReadFault(m_fileEqsOut);
  if (outcome == StageOutcome::kFailed || outcome == StageOutcome::kRead) return;
  // What is left of the files is read only to count it: the stages are settled.
  StopAccount account;
  account.szStop = account.szPostStages = account.szEqsStages = m_stage.szPosition;
  account.szEqsElements = m_szLastElements;
  bool bStops = true;
  if (outcome == StageOutcome::kEnded)
    bStops = accountPostEnded(account);
  else if (m_stage.ePostEnd == Part::kConnections || m_stage.ePostEnd == Part::kNodes)
    accountPostCut(account, outcome == StageOutcome::kDropped);
  else if (outcome == StageOutcome::kDropped)
    accountDropped(account);
  else
    bStops = accountEqsLongLine(account);
  if (!bStops) return;
  if (account.bCountEqs) {
    bool bCut = false;
    account.szEqsRecords = countYieldRecords(bCut);
  }
  sayStop(account);
}

// post.out holds no further stage header. When it ends cleanly after a whole stage, the results
// stop only if eqs.out goes on; false when both files end there.
bool ResultFileReader::accountPostEnded(StopAccount& account) {
  const TextLineReader::End ePostEnd = m_filePostOut.GetEnd();
  if (ePostEnd != TextLineReader::End::kAtLineEnd || m_filePostOut.GetReadError() != 0 ||
      m_filePostOut.WasChanged()) {
    account.strWhy = Ending(ePostEnd, "post.out ends before its header record",
                            "post.out ends inside its header record",
                            "a line of post.out over 255 characters stands where its header "
                            "record is due");
    return true;
  }
  bool bCut = false;
  const std::uint64_t szRecords = countYieldRecords(bCut);
  if (szRecords == 0 && !bCut) {
    if (account.szStop == 0) sayNoStage();
    return false;
  }
  account.strWhy =
      Format(account.szStop == 0
                 ? "post.out holds no stage while eqs.out holds %llu yield record%s%s"
                 : "post.out ends before it while eqs.out holds %llu further yield record%s%s",
             ToULL(szRecords), Plural(szRecords), bCut ? " and a cut one" : "");
  account.szEqsRecords = szRecords;
  account.bCountEqs = false;
  return true;
}

// Neither file holds a stage: a solver run that stops before its first stage leaves both empty in
// a new directory. An eqs.out that could not be read is named instead.
void ResultFileReader::sayNoStage() const {
  if (m_fileEqsOut.GetReadError() != 0 || m_fileEqsOut.WasChanged()) {
    SayReadFault(m_fileEqsOut);
    return;
  }
  Kiv::Message(
      "%s and %s hold no stage: the last run of framesolver stopped before its first stage (see "
      "its output.txt)",
      m_filePostOut.GetName().c_str(), m_fileEqsOut.GetName().c_str());
}

// post.out ends inside the stage's connection or node records: the stage is shown with its
// missing records at zero, unless its counts are unbacked or its yield records fall short.
void ResultFileReader::accountPostCut(StopAccount& account, bool bDropped) {
  const StageState& s = m_stage;
  const TextLineReader::End ePostEnd = m_filePostOut.GetEnd();
  if (s.ePostEnd == Part::kConnections)
    account.strWhy =
        std::string(Ending(ePostEnd, "post.out ends in its connection records",
                           "post.out ends inside a connection record",
                           "a line of post.out over 255 characters ends its connection records")) +
        Format(" (%llu of %llu elements missing)", ToULL(s.szElements - s.szElementsRead),
               ToULL(s.szElements));
  else
    account.strWhy =
        Format(Ending(ePostEnd, "post.out ends after %llu of its %llu node records",
                      "post.out ends inside node record %llu of %llu",
                      "a line of post.out over 255 characters ends it after %llu of its %llu "
                      "node records"),
               ToULL(s.szNodesRead + (ePostEnd == TextLineReader::End::kInsideLine ? 1 : 0)),
               ToULL(s.szNodes));
  if (s.bUnbacked) {
    account.strWhy += Format(
        ", and its header asks for %llu element and %llu node records, more than post.out "
        "holds, so it is not shown",
        ToULL(s.szElements), ToULL(s.szNodes));
  } else if (bDropped) {
    account.strWhy += ", and " + (s.bEqsEnded ? eqsEnding() : "a yield record of it is short") +
                      ", so it is not shown";
    account.bCountEqs = false;
  } else {
    account.strWhy += "; it is shown with its missing records at zero";
    ++account.szEqsStages;
    account.szEqsElements = s.szElements;
  }
}

// A whole stage of post.out dropped: eqs.out ends inside its yield records, or a record of it is
// damaged.
void ResultFileReader::accountDropped(StopAccount& account) {
  account.bCountEqs = false;
  if (m_stage.bEqsEnded) {
    account.strWhy = eqsEnding() + ", so it is not shown";
    account.szPostStages += 1 + countWholeStages();
  } else {
    // What follows a damaged record cannot be read as stages: only those before it count.
    account.strWhy = damagedRecord() + ", so neither it nor any later stage is shown";
  }
}

// A whole stage is stored and eqs.out cannot be read further (a line over 255 characters ends
// it): the results stop at the next stage, if post.out holds one.
bool ResultFileReader::accountEqsLongLine(StopAccount& account) {
  const std::uint64_t szMore = countWholeStages();
  if (szMore == 0) return false;
  ++account.szStop;
  account.szPostStages = account.szStop + szMore;
  account.szEqsStages = account.szStop;
  account.strWhy = "a line of eqs.out over 255 characters ends it before the stage's yield records";
  account.bCountEqs = false;
  return true;
}

// How eqs.out ended inside the stage's yield records.
std::string ResultFileReader::eqsEnding() const {
  const TextLineReader::End eEqsEnd = m_fileEqsOut.GetEnd();
  return Format(Ending(eEqsEnd, "eqs.out ends after %llu of its %llu yield records",
                       "eqs.out ends inside yield record %llu of %llu",
                       "a line of eqs.out over 255 characters ends it after %llu of its %llu "
                       "yield records"),
                ToULL(m_stage.szYieldsRead + (eEqsEnd == TextLineReader::End::kInsideLine ? 1 : 0)),
                ToULL(m_stage.szElements));
}

// The warning: at which stage the results stop, why, and the complete stages of each file.
void ResultFileReader::sayStop(const StopAccount& account) const {
  // The records that eqs.out holds beyond the stages read make whole stages by the element count
  // of the last stage, as the solver writes the same elements at every stage. Before any stage
  // nothing groups them.
  std::string strEqs;
  if (account.szEqsElements > 0 || account.szEqsRecords == 0)
    strEqs = std::to_string(
        account.szEqsStages +
        (account.szEqsElements > 0 ? account.szEqsRecords / account.szEqsElements : 0));
  else
    strEqs =
        Format("%llu yield record%s", ToULL(account.szEqsRecords), Plural(account.szEqsRecords));
  char szTime[64] = "";
  if (m_stage.bHeader && account.szStop == m_stage.szPosition)
    std::snprintf(szTime, sizeof szTime, " (time %g s)", static_cast<double>(m_stage.fTime));
  const Kiv::ReportSite& site = Site::kCreateResultsStop;
  Kiv::Warning(site.pszFile, site.pszFunction, site.nLine,
               "results stop at stage %llu%s: %s; post.out holds %llu complete stage%s, eqs.out "
               "%s",
               ToULL(account.szStop), szTime, account.strWhy.c_str(), ToULL(account.szPostStages),
               Plural(account.szPostStages), strEqs.c_str());
}
