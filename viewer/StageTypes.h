// The values of one stage as the viewer holds it: its elements, its nodes and its box, and the
// colour bands that the yield-function values of the element ends fall into.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "KivPoint.h"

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

static_assert(sizeof(ElementData) == 40 && std::is_trivially_copyable_v<ElementData>,
              "element record image of the stage file");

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

// Band of a yield-function value: the first band that holds it, else the last one (0 without
// bands). A NaN value lies in no band.
std::int32_t GetColorIndex(const std::vector<ColorRange>& vBands, float fValue);
