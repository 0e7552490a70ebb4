// Rate of the viewer's conversion of post.out + eqs.out into zeq.tmp, beside a plain
// fgets/strtok/strtof reading of the same files, with the peak memory of the process.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "KivModelStructure.h"
#include "SystemInfo.h"

namespace {

// Result files of a model with nNodes nodes and nElements elements over nStages stages, in the
// solver's record layouts.
void writeResultFiles(const std::filesystem::path& dir, int nStages, int nNodes, int nElements) {
  std::FILE* pPost = std::fopen((dir / "post.out").c_str(), "wb");
  std::FILE* pEqs = std::fopen((dir / "eqs.out").c_str(), "wb");
  static char szPostBuff[1 << 20], szEqsBuff[1 << 20];
  std::setvbuf(pPost, szPostBuff, _IOFBF, sizeof szPostBuff);
  std::setvbuf(pEqs, szEqsBuff, _IOFBF, sizeof szEqsBuff);
  for (int s = 0; s < nStages; ++s) {
    std::fprintf(pPost, "%8d%8d %12.5f\r\n", nElements, nNodes, 0.01 * s);
    for (int e = 0; e < nElements; ++e) {
      std::fprintf(pPost, "%7d%7d", e % nNodes + 1, (e + 1) % nNodes + 1);
      if (e % 6 == 5 || e == nElements - 1) std::fputs("\r\n", pPost);
    }
    for (int n = 0; n < nNodes; ++n)
      std::fprintf(pPost, "%7d%13.5E%13.5E%13.5E\r\n", n + 1, 1000.0 * (n % 10),
                   1000.0 * (n / 10) + 0.1 * s, -3.0 * std::sin(0.01 * s + n));
    for (int e = 0; e < nElements; ++e)
      std::fprintf(pEqs, "%19.15f     %19.15f     \r\n", 0.001 * ((s + e) % 997),
                   0.0009 * ((s * 3 + e) % 991));
  }
  std::fclose(pPost);
  std::fclose(pEqs);
}

// The plain reading: every line split by strtok, every token through strtof.
double plainRead(const std::filesystem::path& path) {
  std::FILE* p = std::fopen(path.c_str(), "r");
  char szLine[256];
  double rSum = 0.0;
  while (std::fgets(szLine, sizeof szLine, p) != nullptr)
    for (char* pTok = std::strtok(szLine, " \t\r\n"); pTok != nullptr;
         pTok = std::strtok(nullptr, " \t\r\n"))
      rSum += std::strtof(pTok, nullptr);
  std::fclose(p);
  return rSum;
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int nStages = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int nNodes = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int nElements = argc > 3 ? std::atoi(argv[3]) : 1000;

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench-conversion-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  writeResultFiles(dir, nStages, nNodes, nElements);
  {
    std::FILE* p = std::fopen((dir / "color_range.txt").c_str(), "w");
    std::fputs("0.0 0.5 0 0 255\n0.5 0.8 0 160 0\n0.8 100.0 255 0 0\n", p);
    std::fclose(p);
  }
  const double rMegabytes = static_cast<double>(std::filesystem::file_size(dir / "post.out") +
                                                std::filesystem::file_size(dir / "eqs.out")) /
                            1e6;

  // The smallest budget the viewer uses, unless given.
  const std::uint64_t szBudget =
      argc > 4 ? std::strtoull(argv[4], nullptr, 10) : Kiv::kMinBufferBudget;

  // Warm the page cache, then take turns: both readings see the same conditions, and the best
  // of the rounds is the figure of the code, not of the machine's other work.
  volatile double rSink = plainRead(dir / "post.out") + plainRead(dir / "eqs.out");
  double rPlain = 1e30;
  double rConvert = 1e30;
  for (int nRound = 0; nRound < 5; ++nRound) {
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    rSink = plainRead(dir / "post.out") + plainRead(dir / "eqs.out");
    double r = seconds(t0);
    if (r < rPlain) rPlain = r;

    KivModelStructure model;
    t0 = std::chrono::steady_clock::now();
    const bool bOk = model.Init((dir / "post.out").string(), (dir / "zeq.tmp").string(), szBudget);
    r = seconds(t0);
    if (r < rConvert) rConvert = r;
    if (!bOk || model.GetStageCount() != static_cast<std::uint64_t>(nStages)) {
      std::printf("conversion failed\n");
      return 1;
    }
    if (nRound == 0)
      std::printf(
          "stages %d, nodes %d, elements %d: post.out + eqs.out %.1f MB, zeq.tmp %.1f MB, %llu "
          "stages in the buffer\n",
          nStages, nNodes, nElements, rMegabytes, static_cast<double>(model.GetTmpFileSize()) / 1e6,
          static_cast<unsigned long long>(model.GetStageCountInBuff()));
  }
  (void)rSink;
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("plain fgets/strtok/strtof reading: %8.1f MB/s\n", rMegabytes / rPlain);
  std::printf(
      "conversion into zeq.tmp (with the first page): %8.1f MB/s (%.2f times the plain reading)\n",
      rMegabytes / rConvert, rPlain / rConvert);
  std::printf("peak memory: %.1f MB (page budget %.1f MB)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0,
              static_cast<double>(szBudget) / 1048576.0);
  std::filesystem::remove_all(dir);
  return 0;
}
