// Reads the solver's result files post.out and eqs.out one stage at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "StageTypes.h"
#include "TextLineReader.h"

// What reading one stage gave.
enum class StageOutcome {
  kRead,      // a whole stage, or one cut short by the end of post.out: store it
  kReadLast,  // the same, and the files end with it: store it, then stop
  kDropped,   // a short record, missing yield records, a negative count or counts that no record
              // backs: not stored, the conversion stops
  kEnded,     // no stage header is left: the conversion stops
  kFailed,    // a header without its three fields, or a stage to be shown that is larger than
              // the page buffer
};

class ResultFileReader {
 public:
  // The band list maps the yield-function values to colours; the budget bounds one stage.
  ResultFileReader(TextLineReader& filePostOut, TextLineReader& fileEqsOut,
                   const std::vector<ColorRange>& vBands, std::uint64_t szBuffSize);

  // Reads the next stage into the record: its header, connection, node and yield records.
  // The record's arrays are sized to the stage's counts once its records back them.
  StageOutcome ReadStage(StageData& stage);

  // Once the stages stop with the given outcome: names on the console a result file that could
  // not be read to its end, and when a file ended inside a stage, or the other file goes on,
  // says at which stage the results stop, why, and how many complete stages each file holds.
  // Reads what is left of the files to count them.
  void ReportStop(StageOutcome outcome);

  // The largest counts of the stage headers that records backed, also of a stage dropped after
  // its node records for want of its yield records.
  std::uint64_t GetMaxNodeCount() const { return m_szMaxNode; }
  std::uint64_t GetMaxElementCount() const { return m_szMaxElm; }

 private:
  enum class Part { kNone, kHeader, kConnections, kNodes, kYields };
  enum class Read { kWhole, kShort };  // kWhole also when post.out ends first

  // The stage being read, or the last one: what it holds and where a file ended inside it.
  struct StageState {
    std::uint64_t szPosition = 0;  // counted from 0, as the console names stages
    bool bHeader = false;
    float fTime = 0.0f;
    std::uint64_t szElements = 0;
    std::uint64_t szNodes = 0;
    std::uint64_t szElementsRead = 0;
    std::uint64_t szNodesRead = 0;
    std::uint64_t szYieldsRead = 0;
    Part ePostEnd = Part::kNone;  // post.out ended inside this part of the stage
    bool bEqsEnded = false;       // eqs.out ended inside the stage's yield records
    bool bUnbacked = false;       // cut short, with counts that no record backs
    bool bTooBig = false;         // larger than the page buffer: its records are read, not kept
    Part eDamaged = Part::kNone;  // a record of this part is short or names no node of it
    std::int64_t nHeaderElements = 0;  // the counts of a header that gives a negative one
    std::int64_t nHeaderNodes = 0;
  };

  // Where the results stop, as the warning tells it.
  struct StopAccount {
    std::uint64_t szStop = 0;  // the first stage not shown whole
    std::string strWhy;
    std::uint64_t szPostStages = 0;   // whole stages of post.out
    std::uint64_t szEqsStages = 0;    // whole stages of eqs.out, by the stages' element counts
    std::uint64_t szEqsElements = 0;  // elements of the stages eqs.out goes on with
    bool bCountEqs = true;            // eqs.out may hold more than was read: count it
    std::uint64_t szEqsRecords = 0;   // yield records of eqs.out after those of the stages read
  };

  // A node record whose node lies beyond the records read so far: placed once they back it.
  struct PendingNode {
    std::uint64_t szIndex;
    KivPoint pt;
  };

  StageOutcome readHeader(StageData& stage);
  Read readConnections(StageData& stage);
  Read readNodes(StageData& stage);
  bool readYields(StageData& stage);
  bool growElements(StageData& stage);
  bool growNodes(StageData& stage, std::uint64_t szNodes);
  void placePending(StageData& stage);
  std::uint64_t bytesOfStage() const;
  std::string damagedRecord() const;
  std::uint64_t countWholeStages();
  std::uint64_t countYieldRecords(bool& bCut);
  // One routine per way the stages stop fills the account; false: nothing to say.
  bool accountPostEnded(StopAccount& account);
  void accountPostCut(StopAccount& account, bool bDropped);
  void accountDropped(StopAccount& account);
  bool accountEqsLongLine(StopAccount& account);
  std::string eqsEnding() const;
  void sayNoStage() const;
  void sayStop(const StopAccount& account) const;

  TextLineReader& m_filePostOut;
  TextLineReader& m_fileEqsOut;
  const std::vector<ColorRange>& m_vBands;
  std::uint64_t m_szBuffSize;
  std::uint64_t m_szMaxNode = 0;
  std::uint64_t m_szMaxElm = 0;
  std::uint64_t m_szStagesRead = 0;    // stages stored: the position of the next one
  std::uint64_t m_szLastElements = 0;  // element count of the last stage stored
  std::uint64_t m_szHeaderEnd = 0;     // where the records of the stage begin in post.out
  StageState m_stage;
  std::vector<PendingNode> m_vPending;
};
