// Reads the solver's result files post.out and eqs.out one stage at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "KivModelStructure.h"
#include "TextLineReader.h"

// What reading one stage gave.
enum class StageOutcome {
  kRead,      // a whole stage, or one cut short by the end of post.out: store it
  kReadLast,  // the same, and the files end with it: store it, then stop
  kDropped,   // a short record, or counts that no data backs: not stored, the conversion stops
  kEnded,     // no stage header is left: the conversion stops
  kFailed,    // a header without its three fields, or a stage larger than the page buffer
};

class ResultFileReader {
 public:
  // The band list maps the yield-function values to colours; the budget bounds one stage.
  ResultFileReader(TextLineReader& filePostOut, TextLineReader& fileEqsOut,
                   const std::vector<KivModelStructure::ColorRange>& vBands,
                   std::uint64_t szBuffSize);

  // Reads the next stage into the record: its header, connection, node and yield records.
  // The record's arrays are sized to the stage's counts.
  StageOutcome ReadStage(KivModelStructure::StageData& stage);

  // The largest counts of all stage headers read, also of a stage dropped after its header.
  std::uint64_t GetMaxNodeCount() const { return m_szMaxNode; }
  std::uint64_t GetMaxElementCount() const { return m_szMaxElm; }

 private:
  StageOutcome readHeader(KivModelStructure::StageData& stage);
  bool readConnections(KivModelStructure::StageData& stage, std::uint64_t& szRead);
  bool readNodes(KivModelStructure::StageData& stage, std::uint64_t& szRead);
  bool readYields(KivModelStructure::StageData& stage);

  TextLineReader& m_filePostOut;
  TextLineReader& m_fileEqsOut;
  const std::vector<KivModelStructure::ColorRange>& m_vBands;
  std::uint64_t m_szBuffSize;
  std::uint64_t m_szMaxNode = 0;
  std::uint64_t m_szMaxElm = 0;
  std::uint64_t m_szStagesRead = 0;  // position of the next stage, as the warnings name it
};
