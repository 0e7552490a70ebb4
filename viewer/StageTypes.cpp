// The band lookup of the yield-function values.
#include "StageTypes.h"

std::int32_t GetColorIndex(const std::vector<ColorRange>& vBands, float fValue) {
  const std::size_t n = vBands.size();
  // Bands are tried in order, so where two overlap the earlier one takes the value.
  for (std::size_t i = 0; i < n; ++i) {
    if (vBands[i].m_fLower <= fValue && fValue < vBands[i].m_fUpper)
      return static_cast<std::int32_t>(i);
  }
  return n == 0 ? 0 : static_cast<std::int32_t>(n - 1);
}
