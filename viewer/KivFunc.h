// Error reports and small file helpers shared by the whole viewer.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "KivReportSites.h"

namespace Kiv {

// Report block on standard output; returns, except when the message does not fit.
void FatalError(const char* pszFile, const char* pszFunction, int nLine, const char* pszFormat, ...)
    __attribute__((format(printf, 4, 5)));
// Same block with the failed condition in front of the caller's message.
void AssertionFailed(const char* pszFile, const char* pszFunction, int nLine, const char* pszExpr,
                     const char* pszFormat, ...) __attribute__((format(printf, 5, 6)));
void Warning(const char* pszFile, const char* pszFunction, int nLine, const char* pszFormat, ...)
    __attribute__((format(printf, 4, 5)));
void Message(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));
void WaitForReturnKey();

// Ends the process: standard output is flushed first so no report is lost.
[[noreturn]] void Exit(int nStatus);

// One check: reports at its site when the condition is false and hands the condition back.
inline bool Verify(bool bCondition, const ReportSite& site) {
  if (!bCondition)
    AssertionFailed(site.pszFile, site.pszFunction, site.nLine, site.pszExpr, "SYSTEM ERROR");
  return bCondition;
}

// A file that cannot be opened, read, created, written or deleted, named on one console line with
// the system's reason ("post.out cannot be opened: No such file or directory"); when the file is
// not there, pszIfMissing says what to do about it.
void SayFileFault(const std::string& strName, const char* pszAction, int nError,
                  const char* pszIfMissing = nullptr);

// Splits a path into drive ("C:" style, at most 2 characters), directory (with its trailing
// separator), file name and extension (with its dot); false leaves the four strings as they were.
bool SplitPath(const std::string& strPath, std::string& strDrive, std::string& strDir,
               std::string& strName, std::string& strExt);

// Size of a file in bytes; 0 when it cannot be opened.
inline std::uint64_t GetFileSize(const std::string& strName) {
  std::ifstream ifs(strName);

  if (!Verify(ifs.is_open(), Site::kFileSizeOpen)) return 0;
  ifs.seekg(0, std::ios::end);
  const std::streamoff nSize = ifs.tellg();
  ifs.close();
  return nSize < 0 ? 0 : static_cast<std::uint64_t>(nSize);
}

}  // namespace Kiv
