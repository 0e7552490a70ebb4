// Conversion of post.out and eqs.out into the stage file zeq.tmp, and paging of stages from it.
#include "KivModelStructure.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "KivFunc.h"
#include "ResultFileReader.h"
#include "StageRecord.h"
#include "TextLineReader.h"

namespace Site = Kiv::Site;

namespace {

// What a user does about a result file or the colour table that is not there.
constexpr const char* kRunSolverFirst = "run framesolver in this directory first";
constexpr const char* kCopyBands = "copy it from examples/portal_frame";

}  // namespace

KivModelStructure::~KivModelStructure() {
  if (m_fInput.is_open()) m_fInput.close();
  // Only the stage file that the conversion created goes: a set-up that failed before creating
  // it (no colour table, too little memory), or could not create it (a directory of that name),
  // left nothing of the viewer's to delete.
  if (!m_bTmpCreated) return;
  const int nState = ::unlink(m_strTmpFile.c_str());
  const int nError = errno;
  if (nState != 0) Kiv::SayFileFault(m_strTmpFile, "deleted", nError);
  if (!Kiv::Verify(nState == 0, Site::kTmpDelete)) {
    std::fflush(stdout);
    std::_Exit(1);  // already inside the process's exit: no second round of destructors
  }
}

bool KivModelStructure::Init(const std::string& strPostFile, const std::string& strTmpFile,
                             std::uint64_t szBufferSize) {
  m_szBuffSize = szBufferSize;
  std::string strDrive, strDir, strName, strExt;
  if (Kiv::SplitPath(strPostFile, strDrive, strDir, strName, strExt)) m_strDir = strDrive + strDir;
  m_strTmpFile = strTmpFile;

  // Large result files can ask for more memory than there is: a failed allocation ends the set-up
  // with a report, like any failed step.
  try {
    const std::optional<LargestCounts> counts = createBinaryFile();
    if (!Kiv::Verify(counts.has_value(), Site::kInitConvert)) return false;
    bool bState = initializeBuff(counts->szNodes, counts->szElements);
    if (!Kiv::Verify(bState, Site::kInitBuffer)) return false;
    bState = loadStages(0);
    if (!Kiv::Verify(bState, Site::kInitFirstPage)) return false;
    return true;
  } catch (const std::bad_alloc&) {
    const Kiv::ReportSite& site = Site::kInitOutOfMemory;
    Kiv::FatalError(site.pszFile, site.pszFunction, site.nLine, "not enough memory for the stages");
    return false;
  }
}

std::uint64_t KivModelStructure::GetTmpFileSize() {
  if (!Kiv::Verify(!m_fInput.fail(), Site::kTmpSizeFail)) return 0;
  if (!Kiv::Verify(m_fInput.is_open(), Site::kTmpSizeOpen)) return 0;
  const std::streampos pos = m_fInput.tellg();
  m_fInput.seekg(0, std::ios::end);
  const std::streamoff nSize = m_fInput.tellg();
  m_fInput.seekg(pos);
  return nSize < 0 ? 0 : static_cast<std::uint64_t>(nSize);
}

std::int32_t KivModelStructure::GetColorRange(std::int32_t icolor, std::int32_t iRgb) const {
  if (!Kiv::Verify(icolor >= 0 && static_cast<std::size_t>(icolor) < m_clr.size(),
                   Site::kColorBand))
    return -1;
  if (!Kiv::Verify(iRgb >= 0 && iRgb < 3, Site::kColorComponent)) return -1;
  return m_clr[static_cast<std::size_t>(icolor)].m_nRgb[iRgb];
}

bool KivModelStructure::readColorRange(std::vector<ColorRange>& vBands) const {
  TextLineReader fileColor(GetColorFileName(), TextLineReader::LastLine::kLine, 1 << 16);
  if (fileColor.fail())
    Kiv::SayFileFault(GetColorFileName(), "opened", fileColor.GetOpenError(), kCopyBands);
  if (!Kiv::Verify(!fileColor.fail(), Site::kBandsFail)) return false;
  if (!Kiv::Verify(fileColor.is_open(), Site::kBandsOpen)) return false;

  std::string_view strLine;
  while (fileColor.ReadLine(strLine)) {
    LineTokens tokens(strLine);
    std::string_view strToken[5];
    int nToken = 0;
    while (nToken < 5 && tokens.Next(strToken[nToken])) ++nToken;
    if (nToken == 0) continue;  // a blank line holds no band
    // A band needs its two bounds and three colour components.
    if (!Kiv::Verify(nToken == 5, Site::kBandTokens)) {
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
  // A table that cannot be read (a directory of that name) fails as one that cannot be opened:
  // reported once, not again for every element drawn without colours.
  if (fileColor.GetReadError() != 0) {
    Kiv::SayFileFault(GetColorFileName(), "read", fileColor.GetReadError());
    Kiv::Verify(false, Site::kBandsFail);
    return false;
  }
  fileColor.close();
  return true;
}

std::optional<KivModelStructure::LargestCounts> KivModelStructure::createBinaryFile() {
  const bool bState = readColorRange(m_clr);
  if (!Kiv::Verify(bState, Site::kCreateBands)) return std::nullopt;

  // post.out is opened before its size is taken, so that a file that is not there is named before
  // the first report about it. The size is that of the open file: opening a named pipe a second
  // time would wait for a writer that has already gone.
  TextLineReader filePostOut(GetPostFileName(), TextLineReader::LastLine::kIncomplete);
  if (filePostOut.fail())
    Kiv::SayFileFault(GetPostFileName(), "opened", filePostOut.GetOpenError(), kRunSolverFirst);
  Kiv::Verify(!filePostOut.fail(), Site::kFileSizeOpen);  // the size of a file not there is 0
  const std::uint64_t szPostSize = filePostOut.GetSize();
  const std::uint64_t szWriteBuff = szPostSize < m_szBuffSize ? szPostSize : m_szBuffSize;
  std::unique_ptr<char[]> pWriteBuff(szWriteBuff > 0 ? new char[szWriteBuff] : nullptr);

  TextLineReader fileEqsOut(GetEqsFileName(), TextLineReader::LastLine::kIncomplete);
  std::ofstream filePostTmp;
  filePostTmp.rdbuf()->pubsetbuf(pWriteBuff.get(), static_cast<std::streamsize>(szWriteBuff));
  errno = 0;
  filePostTmp.open(GetTmpFileName(), std::ios::out | std::ios::binary | std::ios::trunc);
  const int nTmpError = errno;
  m_bTmpCreated = filePostTmp.is_open();

  if (!Kiv::Verify(!filePostOut.fail(), Site::kCreatePostFail)) return std::nullopt;
  if (!Kiv::Verify(filePostOut.is_open(), Site::kCreatePostOpen)) return std::nullopt;
  if (fileEqsOut.fail())
    Kiv::SayFileFault(GetEqsFileName(), "opened", fileEqsOut.GetOpenError(), kRunSolverFirst);
  if (!Kiv::Verify(!fileEqsOut.fail(), Site::kCreateEqsFail)) return std::nullopt;
  if (!Kiv::Verify(fileEqsOut.is_open(), Site::kCreateEqsOpen)) return std::nullopt;
  if (filePostTmp.fail()) Kiv::SayFileFault(GetTmpFileName(), "created", nTmpError);
  if (!Kiv::Verify(!filePostTmp.fail(), Site::kCreateTmpFail)) return std::nullopt;
  if (!Kiv::Verify(filePostTmp.is_open(), Site::kCreateTmpOpen)) return std::nullopt;

  StageFileWriter writer(filePostTmp);
  ResultFileReader reader(filePostOut, fileEqsOut, m_clr, m_szBuffSize);
  if (!convertStages(reader, writer)) return std::nullopt;

  filePostOut.close();
  fileEqsOut.close();
  m_nTmpWriteError = writer.Close();
  // Stages that did not reach the stage file cannot be paged: the first page load fails on them.
  if (m_nTmpWriteError != 0) Kiv::SayFileFault(GetTmpFileName(), "written", m_nTmpWriteError);
  LargestCounts counts;
  counts.szNodes = reader.GetMaxNodeCount();
  counts.szElements = reader.GetMaxElementCount();

  errno = 0;
  m_fInput.open(GetTmpFileName(), std::ios::in | std::ios::binary);
  if (!m_fInput.is_open()) Kiv::SayFileFault(GetTmpFileName(), "opened", errno);
  if (!Kiv::Verify(!m_fInput.fail(), Site::kCreateInputFail)) return std::nullopt;
  if (!Kiv::Verify(m_fInput.is_open(), Site::kCreateInputOpen)) return std::nullopt;
  return counts;
}

// The stage loop: read a stage, keep it for the first page while it fits, write it, index it.
// False when a stage cannot be read at all; the stages before it stay written and indexed.
bool KivModelStructure::convertStages(ResultFileReader& reader, StageFileWriter& writer) {
  // Stages are kept for the first page while their records together fit the budget: the first
  // page never holds more. From the first stage not kept on, every stage goes through one
  // scratch record.
  StageData stage;
  std::uint64_t szKeptBytes = 0;
  bool bKeep = true;
  m_vConverted.clear();
  for (;;) {
    const StageOutcome outcome = reader.ReadStage(stage);
    // A stage with a short record or missing yield records is not stored; the stages before it
    // stand. Why the results stop, when a file ended inside a stage, goes to the console.
    if (outcome == StageOutcome::kFailed || outcome == StageOutcome::kDropped ||
        outcome == StageOutcome::kEnded) {
      reader.ReportStop(outcome);
      return outcome != StageOutcome::kFailed;
    }

    const std::uint64_t szRecord = StageRecord::Bytes(stage.m_szElementCount, stage.m_szNodeCount);
    m_vStageBegin.push_back(writer.GetPosition());
    writer.Write(stage);
    m_vStageEnd.push_back(writer.GetPosition());
    bKeep = bKeep && szRecord <= m_szBuffSize - szKeptBytes;
    if (bKeep) {
      szKeptBytes += szRecord;
      m_vConverted.push_back(std::move(stage));
    }
    if (outcome == StageOutcome::kReadLast) {
      reader.ReportStop(outcome);
      return true;
    }
  }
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
  const std::uint64_t szSlotBytes =
      StageRecord::kElementBytes * szMaxElm + StageRecord::kNodeBytes * szMaxNode;
  if (szSlotBytes > 0 && m_szStageCountInBuff > (2 * m_szBuffSize) / szSlotBytes)
    m_szStageCountInBuff = (2 * m_szBuffSize) / szSlotBytes;
  // The stages kept from the conversion fill the first slots; those beyond the first page go.
  std::vector<StageData> vKept = std::move(m_vConverted);
  m_vConverted = std::vector<StageData>();
  if (!Kiv::Verify(m_szStageCountInBuff > 0, Site::kBuffSlots)) return false;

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
    if (!StageRecord::Read(m_fInput, m_vBuff[s])) return false;
  }
  m_szFirstStageInBuff = szFirst;
  return true;
}

const StageData& KivModelStructure::GetStageData(std::uint64_t szStep) {
  // Without a page buffer (a failed set-up) no stage can be fetched.
  if (!Kiv::Verify(m_szStageCountInBuff > 0, Site::kStageNoBuffer)) Kiv::Exit(1);
  if (szStep >= m_szFirstStageInBuff && szStep < m_szFirstStageInBuff + m_szStageCountInBuff)
    return m_vBuff[szStep % m_szStageCountInBuff];
  const std::uint64_t szFirst = (szStep / m_szStageCountInBuff) * m_szStageCountInBuff;
  m_szFirstStageInBuff = szFirst;
  const bool bState = loadStages(szFirst);
  if (!Kiv::Verify(bState, Site::kStageLoad)) Kiv::Exit(1);
  return m_vBuff[szStep % m_szStageCountInBuff];
}
