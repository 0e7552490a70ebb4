// Free memory from /proc/meminfo and the console size request through the xterm control sequence.
#include "SystemInfo.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Kiv {

// The label counts only at the start of a line, so another label ending in the same text is not
// taken; e.g. "MemAvailable:   2048 kB" gives 2048 KiB, 2097152 bytes.
bool ParseMemAvailable(const char* pszMeminfo, std::uint64_t& szBytes) {
  const char* p = std::strstr(pszMeminfo, "MemAvailable:");
  if (p == nullptr || (p != pszMeminfo && p[-1] != '\n')) return false;
  p += std::strlen("MemAvailable:");
  char* pEnd = nullptr;
  const unsigned long long nKiB = std::strtoull(p, &pEnd, 10);
  if (pEnd == p) return false;
  while (*pEnd == ' ' || *pEnd == '\t') ++pEnd;
  if (std::strncmp(pEnd, "kB", 2) != 0) return false;
  szBytes = static_cast<std::uint64_t>(nKiB) * 1024u;
  return true;
}

std::uint64_t GetAvailablePhysicalMemory() {
  if (std::FILE* pFile = std::fopen("/proc/meminfo", "r")) {
    char szText[8192];
    // At most 8191 bytes are read, leaving room for the terminating zero the parser needs; a
    // longer text is cut there.
    const std::size_t n = std::fread(szText, 1, sizeof szText - 1, pFile);
    std::fclose(pFile);
    szText[n] = '\0';
    std::uint64_t szBytes = 0;
    if (ParseMemAvailable(szText, szBytes)) return szBytes;
  }
  // Used when the file cannot be opened or its line is unreadable; 0 when sysinfo fails.
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<std::uint64_t>(info.freeram) * info.mem_unit;
}

// E.g. 1 GiB free gives 512 MiB; 150 MiB free gives 75 MiB, raised to 100 MiB.
std::uint64_t GetBufferBudget(std::uint64_t szAvailable) {
  const std::uint64_t szHalf = szAvailable / 2;
  return szHalf > kMinBufferBudget ? szHalf : kMinBufferBudget;
}

void RequestConsoleSize(int nColumns, int nRows) {
  if (!isatty(STDOUT_FILENO)) return;
  // Rows come before columns in the sequence.
  std::printf("\x1b[8;%d;%dt", nRows, nColumns);
  std::fflush(stdout);
}

}  // namespace Kiv
