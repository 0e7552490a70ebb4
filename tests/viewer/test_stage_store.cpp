// The stage store: page arithmetic over zeq.tmp, slot reuse, the budget and the end of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KivModelStructure.h"
#include "SystemInfo.h"
#include "report_blocks.h"
#include "viewer_test_support.h"

using viewer_test::Block;
using viewer_test::Blocks;
using viewer_test::RegexOf;
using viewer_test::ScratchDir;
using viewer_test::WriteFile;

namespace {

constexpr std::uint64_t kRecordBytes = 68 + 40 * 1 + 24 * 2;  // one element, two nodes

// n stages of one element between two nodes; stage k has time k and node 2 at x = k.
void WriteStages(const ScratchDir& dir, int nStages) {
  std::string strPost, strEqs;
  for (int k = 0; k < nStages; ++k) {
    strPost += "1 2 " + std::to_string(k) + "\n1 2\n1 0 0 0\n2 " + std::to_string(k) + " 0 0\n";
    strEqs += "0.1 0.2\n";
  }
  WriteFile(dir / "post.out", strPost);
  WriteFile(dir / "eqs.out", strEqs);
  WriteFile(dir / "color_range.txt", "0 1 0 0 255\n");
}

TEST(StageStore, PagesStartAtMultiplesOfTheSlotCount) {
  ScratchDir dir;
  WriteStages(dir, 10);
  KivModelStructure model;
  // Room for four records, not five.
  ASSERT_TRUE(model.Init(dir / "post.out", dir / "zeq.tmp", 4 * kRecordBytes + kRecordBytes - 1));
  ASSERT_EQ(model.GetStageCountInBuff(), 4u);
  EXPECT_EQ(model.GetStageBegin(1), kRecordBytes);
  EXPECT_EQ(model.GetTmpFileSize(), 10 * kRecordBytes);

  const struct {
    std::uint64_t szStage, szFirst, szSlot;
  } steps[] = {{5, 4, 1}, {9, 8, 1}, {3, 0, 3}, {0, 0, 0}, {7, 4, 3}};
  const KivModelStructure::StageData* pSlot0 = &model.GetStageData(0);
  for (const auto& s : steps) {
    const KivModelStructure::StageData& stage = model.GetStageData(s.szStage);
    EXPECT_EQ(model.GetFirstStageInBuff(), s.szFirst) << s.szStage;
    EXPECT_EQ(&stage - pSlot0, static_cast<std::ptrdiff_t>(s.szSlot)) << s.szStage;
    EXPECT_EQ(stage.m_fTime, static_cast<float>(s.szStage));
    EXPECT_EQ(stage.m_vNode[1].m_r[0], static_cast<double>(s.szStage));
  }
}

TEST(StageStore, AllStagesInMemoryNeverReadTheFileAgain) {
  ScratchDir dir;
  WriteStages(dir, 6);
  KivModelStructure model;
  ASSERT_TRUE(model.Init(dir / "post.out", dir / "zeq.tmp", Kiv::kMinBufferBudget));
  EXPECT_EQ(model.GetStageCountInBuff(), 6u);
  std::filesystem::resize_file(dir / "zeq.tmp", 0);  // any read from now on would fail
  for (std::uint64_t k : {5u, 0u, 3u, 5u})
    EXPECT_EQ(model.GetStageData(k).m_fTime, static_cast<float>(k));
}

TEST(StageStore, ASlotKeepsTheEntriesBehindASmallerStage) {
  ScratchDir dir;
  WriteFile(dir / "post.out",
            "5 2 0\n1 2 1 2 1 2 1 2 1 2\n1 0 0 0\n2 1 0 0\n"
            "3 2 1\n2 1 2 1 2 1\n1 0 0 0\n2 1 0 0\n");
  std::string strEqs;
  for (int i = 0; i < 8; ++i) strEqs += "0.1 0.2\n";
  WriteFile(dir / "eqs.out", strEqs);
  WriteFile(dir / "color_range.txt", "0 1 0 0 255\n");
  KivModelStructure model;
  ASSERT_TRUE(model.Init(dir / "post.out", dir / "zeq.tmp", 68 + 5 * 40 + 2 * 24));  // one slot
  ASSERT_EQ(model.GetStageCountInBuff(), 1u);
  const KivModelStructure::StageData& stage = model.GetStageData(1);
  EXPECT_EQ(stage.m_szElementCount, 3u);
  ASSERT_EQ(stage.m_vElement.size(), 5u);
  EXPECT_EQ(stage.m_vElement[2].m_szNodeI, 1u);  // the new stage's own element
  EXPECT_EQ(stage.m_vElement[3].m_nNumber, 4);   // left behind by stage 0
  EXPECT_EQ(stage.m_vElement[4].m_szNodeI, 0u);
}

TEST(StageStore, BudgetBelowTheLargestRecord) {
  ScratchDir dir;
  WriteStages(dir, 3);
  KivModelStructure model;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(model.Init(dir / "post.out", dir / "zeq.tmp", kRecordBytes - 1));
  // The stage itself already does not fit: the conversion refuses it before anything is buffered.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Blocks("kCreateStageSize", "kInitConvert"));

  // A later stage too large for the budget fails the conversion too, though the first one fits.
  ScratchDir dir2;
  WriteFile(dir2 / "post.out", "1 2 0\n1 2\n1 0 0 0\n2 1 0 0\n2 2 0\n1 2 2 1\n1 0 0 0\n2 1 0 0\n");
  WriteFile(dir2 / "eqs.out", "0 0\n0 0\n0 0\n");
  WriteFile(dir2 / "color_range.txt", "0 1 0 0 255\n");
  KivModelStructure model2;
  testing::internal::CaptureStdout();
  // Below the second record of 196 bytes.
  EXPECT_FALSE(model2.Init(dir2 / "post.out", dir2 / "zeq.tmp", kRecordBytes + 20));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Blocks("kCreateStageSize", "kInitConvert"));
}

// A header whose stage is then dropped for a short record still sizes every slot when the bytes
// read for it could hold its records; such counts must not make the slots outgrow memory (here:
// six stored stages, slots of 21 elements for a budget of ten records). Counts that no record
// backs size no slot, and neither do those of a stage larger than the budget (37 elements), which
// could never be shown: slots sized for it would not fit at smaller budgets that hold the rest.
TEST(StageStore, DroppedLargeStageLeavesFewerSlots) {
  const auto shortAfterPairs = [](int nPairs) {
    std::string str = std::to_string(nPairs + 1) + " 2 9\n";
    for (int i = 0; i < nPairs; ++i) str += "1  2\n";
    return str + "1\n";
  };
  const struct {
    const char* pszName;
    std::string strAfter;
    std::uint64_t szSlotElements;
  } cases[] = {
      {"short connection record after 20 pairs", shortAfterPairs(20), 21},
      {"a stage larger than the budget, short after 36 pairs", shortAfterPairs(36), 1},
      {"short connection record at once", "37 2 9\n1\n" + std::string(160, '#') + "\n", 1},
      {"counts that no record backs", "37 0 9\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    ScratchDir dir;
    WriteStages(dir, 6);
    std::ofstream(dir / "post.out", std::ios::app) << c.strAfter;
    const std::uint64_t szBudget = 10 * kRecordBytes;
    KivModelStructure model;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(model.Init(dir / "post.out", dir / "zeq.tmp", szBudget));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(model.GetStageCount(), 6u);
    const std::uint64_t szSlots = model.GetStageCountInBuff();
    EXPECT_GE(szSlots, 1u);
    EXPECT_LE(szSlots * (c.szSlotElements * 40 + 2 * 24), 2 * szBudget);
    EXPECT_EQ(model.GetStageData(0).m_vElement.size(), c.szSlotElements);
    for (std::uint64_t k : {5u, 0u, 3u, 4u})
      EXPECT_EQ(model.GetStageData(k).m_fTime, static_cast<float>(k));
  }
}

TEST(StageStoreDeathTest, DamagedStageFileStopsThePaging) {
  ScratchDir dir;
  WriteStages(dir, 4);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        KivModelStructure model;
        model.Init(dir / "post.out", dir / "zeq.tmp", kRecordBytes);
        std::filesystem::resize_file(dir / "zeq.tmp", 2 * kRecordBytes + 10);
        model.GetStageData(1);
        model.GetStageData(2);  // a short read: the page cannot be loaded
      },
      testing::ExitedWithCode(1), "^" + RegexOf(Block("kStageLoad")) + "$");
}

TEST(StageStoreDeathTest, ExitDeletesTheStageFileOrReports) {
  ScratchDir dir;
  WriteStages(dir, 2);
  {
    KivModelStructure model;
    ASSERT_TRUE(model.Init(dir / "post.out", dir / "zeq.tmp", Kiv::kMinBufferBudget));
    EXPECT_TRUE(std::filesystem::exists(dir / "zeq.tmp"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "zeq.tmp"));

  EXPECT_EXIT(
      {
        dup2(2, 1);
        KivModelStructure model;
        model.Init(dir / "post.out", dir / "zeq.tmp", Kiv::kMinBufferBudget);
        std::filesystem::remove(dir / "zeq.tmp");
      },
      testing::ExitedWithCode(1),
      "^" +
          RegexOf(dir / "zeq.tmp" + " cannot be deleted: No such file or directory\n" +
                  Block("kTmpDelete")) +
          "$");
}

}  // namespace
