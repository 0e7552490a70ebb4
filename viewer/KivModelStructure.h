// The model object: stage file zeq.tmp, stage index, colour bands and the page buffer of stages.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "KivFunc.h"
#include "KivPoint.h"

class ResultFileReader;
class StageFileWriter;

// Page-buffer budget in bytes, set once at start-up from the free physical memory.
extern std::uint64_t g_szBufferSize;

class KivModelStructure {
 public:
  // One element of a stage; the same 40-byte image is stored in zeq.tmp.
  struct ElementData {
    std::int32_t m_nNumber = 0;  // 1-based position in the stage's connection records
    std::int32_t m_nReserved0 = 0;
    std::uint64_t m_szNodeI = 0;  // 0-based end-node indices
    std::uint64_t m_szNodeJ = 0;
    std::int32_t m_nColorI = 0;  // colour bands of the yield-function values at the ends
    std::int32_t m_nColorJ = 0;
    std::int32_t m_nKind = 0;  // 0 normal, 1 fractured, 2 gap element, 3 rigid floor brace
    std::int32_t m_nReserved1 = 0;
  };

  // One stage in memory. In a buffer slot the arrays keep their set-up sizes: only the first
  // m_szElementCount elements and m_szNodeCount nodes belong to the stage.
  struct StageData {
    float m_fTime = 0.0f;
    KivPoint m_ptMax;  // the box starts at the origin, so it always holds it
    KivPoint m_ptMin;
    std::uint64_t m_szNodeCount = 0;
    std::uint64_t m_szElementCount = 0;
    std::vector<ElementData> m_vElement;
    std::vector<KivPoint> m_vNode;  // entry i is node number i + 1
  };

  // One colour band: values v with lower <= v < upper.
  struct ColorRange {
    std::int32_t m_nRgb[3] = {0, 0, 0};
    float m_fLower = 0.0f;
    float m_fUpper = 0.0f;
  };

  KivModelStructure() = default;
  KivModelStructure(const KivModelStructure&) = delete;
  KivModelStructure& operator=(const KivModelStructure&) = delete;

  // Closes and deletes the stage file; a failed deletion ends the process with status 1.
  ~KivModelStructure() {
    if (m_fInput.is_open()) m_fInput.close();
    // An object that was never initialised named no file to delete.
    if (!m_strTmpFile.empty()) {
      // Only a file goes: a directory of that name is not the viewer's to delete.
      const int nState = ::unlink(m_strTmpFile.c_str());
      const int nError = errno;
      if (nState != 0) Kiv::SayFileFault(m_strTmpFile, "deleted", nError);
      if (!Kiv::Verify(nState == 0, Kiv::Site::kTmpDelete)) {
        std::fflush(stdout);
        std::_Exit(1);  // already inside the process's exit: no second round of destructors
      }
    }
  }

  // Converts the result files into the stage file and loads the first page.
  bool Init(const std::string& strPostFile, const std::string& strTmpFile) {
    m_szBuffSize = g_szBufferSize;
    std::string strDrive, strDir, strName, strExt;
    if (Kiv::SplitPath(strPostFile, strDrive, strDir, strName, strExt))
      m_strDir = strDrive + strDir;
    m_strTmpFile = strTmpFile;

    // Large result files can ask for more memory than there is: a failed allocation ends the
    // set-up with a report, like any failed step.
    try {
      std::uint64_t szMaxNode = 0;
      std::uint64_t szMaxElm = 0;
      bool bState = createBinaryFile(&szMaxNode, &szMaxElm);
      if (!Kiv::Verify(bState, Kiv::Site::kInitConvert)) return false;
      bState = initializeBuff(szMaxNode, szMaxElm);
      if (!Kiv::Verify(bState, Kiv::Site::kInitBuffer)) return false;
      bState = loadStages(0);
      if (!Kiv::Verify(bState, Kiv::Site::kInitFirstPage)) return false;
      return true;
    } catch (const std::bad_alloc&) {
      const Kiv::ReportSite& site = Kiv::Site::kInitOutOfMemory;
      Kiv::FatalError(site.pszFile, site.pszFunction, site.nLine,
                      "not enough memory for the stages");
      return false;
    }
  }

  std::uint64_t GetStageCount() const { return m_vStageBegin.size(); }

  // The record of a stage, valid until the next call; a miss reloads the page that holds it.
  const StageData& GetStageData(std::uint64_t szStep);

  std::uint64_t GetTmpFileSize() {
    if (!Kiv::Verify(!m_fInput.fail(), Kiv::Site::kTmpSizeFail)) return 0;
    if (!Kiv::Verify(m_fInput.is_open(), Kiv::Site::kTmpSizeOpen)) return 0;
    const std::streampos pos = m_fInput.tellg();
    m_fInput.seekg(0, std::ios::end);
    const std::streamoff nSize = m_fInput.tellg();
    m_fInput.seekg(pos);
    return nSize < 0 ? 0 : static_cast<std::uint64_t>(nSize);
  }

  // Red, green or blue (iRgb 0, 1, 2) of a colour band; -1 for a band or component that is not
  // there.
  std::int32_t GetColorRange(std::int32_t icolor, std::int32_t iRgb) const {
    if (!Kiv::Verify(icolor >= 0 && static_cast<std::size_t>(icolor) < m_clr.size(),
                     Kiv::Site::kColorBand))
      return -1;
    if (!Kiv::Verify(iRgb >= 0 && iRgb < 3, Kiv::Site::kColorComponent)) return -1;
    return m_clr[static_cast<std::size_t>(icolor)].m_nRgb[iRgb];
  }

  std::string GetPostFileName() const { return m_strDir + "post.out"; }
  std::string GetEqsFileName() const { return m_strDir + "eqs.out"; }
  std::string GetColorFileName() const { return m_strDir + "color_range.txt"; }
  std::string GetTmpFileName() const { return m_strTmpFile; }

  // Band of a yield-function value: the first band that holds it, else the last one.
  static std::int32_t GetColorIndex(const std::vector<ColorRange>& vBands, float fValue);
  // Appends the bands of color_range.txt; never clears the list.
  bool readColorRange(std::vector<ColorRange>& vBands) const;

  // Read access for the drawing, the export and the tests.
  const std::vector<ColorRange>& GetColorRanges() const { return m_clr; }
  std::uint64_t GetStageBegin(std::uint64_t szStage) const { return m_vStageBegin[szStage]; }
  std::uint64_t GetStageEnd(std::uint64_t szStage) const { return m_vStageEnd[szStage]; }
  std::uint64_t GetStageCountInBuff() const { return m_szStageCountInBuff; }
  std::uint64_t GetFirstStageInBuff() const { return m_szFirstStageInBuff; }
  std::uint64_t GetBuffSize() const { return m_szBuffSize; }

 private:
  bool createBinaryFile(std::uint64_t* pszMaxNode, std::uint64_t* pszMaxElm);
  bool convertStages(ResultFileReader& reader, StageFileWriter& writer);
  bool initializeBuff(std::uint64_t szMaxNode, std::uint64_t szMaxElm);
  bool loadStages(std::uint64_t szFirst);

  std::string m_strDir;
  std::string m_strTmpFile;
  std::ifstream m_fInput;
  std::vector<std::uint64_t> m_vStageBegin;
  std::vector<std::uint64_t> m_vStageEnd;
  std::uint64_t m_szStageCountInBuff = 0;
  std::uint64_t m_szFirstStageInBuff = 0;
  std::vector<ColorRange> m_clr;
  std::uint64_t m_szBuffSize = 0;
  std::vector<StageData> m_vBuff;
  // Stages kept from the conversion while their records fit the budget: they become the first
  // page, so start-up need not read back what it has just written.
  std::vector<StageData> m_vConverted;
  bool m_bFirstPageInBuff = false;  // the slots already hold stages 0 to slot count - 1
  int m_nTmpWriteError = 0;         // system error number of a failed write of the stage file
};

static_assert(sizeof(KivModelStructure::ElementData) == 40 &&
                  std::is_trivially_copyable_v<KivModelStructure::ElementData>,
              "element record image of the stage file");
