// Linux side of the viewer's console and memory queries.
#pragma once

#include <cstdint>

namespace Kiv {

// Free physical memory in bytes: MemAvailable of /proc/meminfo, else the kernel's free RAM.
std::uint64_t GetAvailablePhysicalMemory();
// Reads the MemAvailable line of a meminfo text; false when the line is missing or unreadable.
bool ParseMemAvailable(const char* pszMeminfo, std::uint64_t& szBytes);

// The smallest page-buffer budget: 100 MiB.
inline constexpr std::uint64_t kMinBufferBudget = 104857600;

// Page-buffer budget: half of the free memory (rounded down), never less than kMinBufferBudget.
std::uint64_t GetBufferBudget(std::uint64_t szAvailable);

// Asks the terminal for a window of the given columns and rows; nothing when standard output
// is not a terminal. The answer is not awaited.
void RequestConsoleSize(int nColumns, int nRows);

}  // namespace Kiv
