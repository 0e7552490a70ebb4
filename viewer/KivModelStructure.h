// The model object: stage file zeq.tmp, stage index, colour bands and the page buffer of stages.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "StageTypes.h"

class ResultFileReader;
class StageFileWriter;

class KivModelStructure {
 public:
  // The stage values under the names the viewer's code knows them by.
  using ElementData = ::ElementData;
  using StageData = ::StageData;
  using ColorRange = ::ColorRange;

  KivModelStructure() = default;
  KivModelStructure(const KivModelStructure&) = delete;
  KivModelStructure& operator=(const KivModelStructure&) = delete;

  // Closes and deletes the stage file that the conversion created; a failed deletion ends the
  // process with status 1.
  ~KivModelStructure();

  // Converts the result files into the stage file and loads the first page. The budget (bytes)
  // bounds the page buffer and every stage; the program sets it once from the free memory.
  bool Init(const std::string& strPostFile, const std::string& strTmpFile,
            std::uint64_t szBufferSize);

  std::uint64_t GetStageCount() const { return m_vStageBegin.size(); }

  // The record of a stage, valid until the next call; a miss reloads the page that holds it.
  const StageData& GetStageData(std::uint64_t szStep);

  std::uint64_t GetTmpFileSize();

  // Red, green or blue (iRgb 0, 1, 2) of a colour band; -1 for a band or component that is not
  // there.
  std::int32_t GetColorRange(std::int32_t icolor, std::int32_t iRgb) const;

  std::string GetPostFileName() const { return m_strDir + "post.out"; }
  std::string GetEqsFileName() const { return m_strDir + "eqs.out"; }
  std::string GetColorFileName() const { return m_strDir + "color_range.txt"; }
  std::string GetTmpFileName() const { return m_strTmpFile; }

  // Band of a yield-function value: the first band that holds it, else the last one.
  static std::int32_t GetColorIndex(const std::vector<ColorRange>& vBands, float fValue) {
    return ::GetColorIndex(vBands, fValue);
  }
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
  // The largest counts of the stages read, for which every page-buffer slot is sized.
  struct LargestCounts {
    std::uint64_t szNodes = 0;
    std::uint64_t szElements = 0;
  };

  std::optional<LargestCounts> createBinaryFile();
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
  bool m_bTmpCreated = false;       // the conversion created the stage file: the exit deletes it
};
