// Fuzz target: post.out, eqs.out and color_range.txt through the conversion into the stage file
// and the page buffer, every stage fetched forwards and then backwards; under a small budget the
// stages must be those converted with memory to spare.
//
// Input: one byte that picks the page-buffer budget (the digits 0 to 4 in the order of kBudgets,
// other bytes as they fall), then post.out, a NUL byte, eqs.out, a NUL
// byte, color_range.txt (a part left out is an empty file). The small budgets make the stages
// go through several pages, or not fit at all; the largest is that of a machine with memory to
// spare.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "KivModelStructure.h"
#include "scratch_dir.h"

namespace {

// Budgets that page, and the budget of a machine with 8 GiB free: memory must follow the records
// read, never a count alone.
constexpr std::uint64_t kBudgets[] = {300, 4096, std::uint64_t{64} << 10, std::uint64_t{16} << 20,
                                      std::uint64_t{8} << 30};

// Splits off the text up to the next NUL byte.
std::string_view take_part(std::string_view& strRest) {
  const std::size_t n = strRest.find('\0');
  const std::string_view strPart = strRest.substr(0, n);
  strRest = n == std::string_view::npos ? std::string_view() : strRest.substr(n + 1);
  return strPart;
}

// What the drawing and the export read of a stage, folded into one value.
std::uint64_t fold_stage(const KivModelStructure::StageData& stage) {
  // The drawing walks the first counts of the slot's arrays.
  if (stage.m_szElementCount > stage.m_vElement.size() ||
      stage.m_szNodeCount > stage.m_vNode.size())
    __builtin_trap();
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, std::size_t n) {
    const unsigned char* pby = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ pby[i]) * 1099511628211ull;
  };
  mix(&stage.m_fTime, sizeof stage.m_fTime);
  mix(&stage.m_szElementCount, sizeof stage.m_szElementCount);
  mix(&stage.m_szNodeCount, sizeof stage.m_szNodeCount);
  mix(stage.m_ptMin.m_r, sizeof stage.m_ptMin.m_r);
  mix(stage.m_ptMax.m_r, sizeof stage.m_ptMax.m_r);
  mix(stage.m_vElement.data(), stage.m_szElementCount * sizeof(KivModelStructure::ElementData));
  mix(stage.m_vNode.data(), stage.m_szNodeCount * sizeof(KivPoint));
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view strRest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::filesystem::path& dir = fuzz::ScratchDir();
  const std::string_view strPost = take_part(strRest);
  const std::string_view strEqs = take_part(strRest);
  const std::string_view strColor = take_part(strRest);
  // The model object deletes the stage file at the end only when its conversion created it.
  if (!fuzz::WriteFile(dir / "post.out", strPost) || !fuzz::WriteFile(dir / "eqs.out", strEqs) ||
      !fuzz::WriteFile(dir / "color_range.txt", strColor))
    return 0;

  const std::uint64_t szBudget =
      kBudgets[static_cast<unsigned char>(data[0] - '0') % std::size(kBudgets)];
  const std::uint64_t szLargest = kBudgets[std::size(kBudgets) - 1];

  // Which stages are shown does not hang on the budget: the stages converted with memory to spare
  // are those of every budget that holds each of them.
  std::vector<std::uint64_t> vReference;
  bool bReference = false;
  std::uint64_t szLargestRecord = 0;
  if (szBudget != szLargest) {
    KivModelStructure reference;
    bReference =
        reference.Init((dir / "post.out").string(), (dir / "zeq-ref.tmp").string(), szLargest);
    if (bReference) {
      for (std::uint64_t s = 0; s < reference.GetStageCount(); ++s) {
        const std::uint64_t szRecord = reference.GetStageEnd(s) - reference.GetStageBegin(s);
        if (szRecord > szLargestRecord) szLargestRecord = szRecord;
        vReference.push_back(fold_stage(reference.GetStageData(s)));
      }
    }
  }

  KivModelStructure model;
  if (!model.Init((dir / "post.out").string(), (dir / "zeq.tmp").string(), szBudget)) {
    if (bReference && szLargestRecord <= szBudget) __builtin_trap();
    return 0;
  }

  // A stage reads the same whichever page brought it in.
  const std::uint64_t szStages = model.GetStageCount();
  std::vector<std::uint64_t> vFolded(szStages);
  for (std::uint64_t s = 0; s < szStages; ++s) vFolded[s] = fold_stage(model.GetStageData(s));
  for (std::uint64_t s = szStages; s-- > 0;) {
    if (fold_stage(model.GetStageData(s)) != vFolded[s]) __builtin_trap();
  }
  if (szBudget != szLargest && vFolded != vReference) __builtin_trap();
  return 0;
}
