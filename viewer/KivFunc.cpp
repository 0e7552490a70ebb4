// Error reports on the console and path splitting.
#include "KivFunc.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Kiv {

namespace {

// Holds 1023 characters plus the terminating zero.
constexpr int kMessageBufferSize = 1024;

// Flushes stdout so the block is on the console even if the process ends right after.
void PrintBlock(const char* pszHeading, const char* pszFile, const char* pszFunction, int nLine,
                const char* pszMessage) {
  std::printf("%s\n", pszHeading);
  std::printf("  FILE     : %s\n", pszFile);
  std::printf("  FUNCTION : %s\n", pszFunction);
  std::printf("  LINE     : %d\n", nLine);
  std::printf("  MESSAGE  : %s\n", pszMessage);
  std::printf("\n");
  std::fflush(stdout);
}

// Formats into the fixed message buffer; false when the text needs more than 1023 characters.
bool FormatMessage(char (&szBuff)[kMessageBufferSize], const char* pszFormat, va_list args) {
  // vsnprintf returns the length the full text needs. A 1030-character message gives n = 1030,
  // which is at least 1024, so the result is false; a negative n is an encoding failure.
  const int n = std::vsnprintf(szBuff, sizeof szBuff, pszFormat, args);
  if (n < 0 || n >= kMessageBufferSize) {
    // Emptied so that callers ignoring false print nothing rather than a cut-off text.
    szBuff[0] = '\0';
    return false;
  }
  return true;
}

// Formats the message and prints its block; a message that does not fit ends the program.
void ReportBlock(const char* pszHeading, const char* pszFile, const char* pszFunction, int nLine,
                 const char* pszFormat, va_list args) {
  char szBuff[kMessageBufferSize];
  if (!FormatMessage(szBuff, pszFormat, args)) {
    std::printf("buffer size is too small\n");
    // Exit flushes stdout, so this line is not lost.
    Exit(1);
  }
  PrintBlock(pszHeading, pszFile, pszFunction, nLine, szBuff);
}

}  // namespace

void Exit(int nStatus) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(nStatus);
}

void FatalError(const char* pszFile, const char* pszFunction, int nLine, const char* pszFormat,
                ...) {
  va_list args;
  va_start(args, pszFormat);
  // Only prints the block and returns to the caller; the process continues unless the message
  // overflowed.
  ReportBlock("FATAL ERROR", pszFile, pszFunction, nLine, pszFormat, args);
  va_end(args);
}

void AssertionFailed(const char* pszFile, const char* pszFunction, int nLine, const char* pszExpr,
                     const char* pszFormat, ...) {
  char szMessage[kMessageBufferSize];
  va_list args;
  va_start(args, pszFormat);
  FormatMessage(szMessage, pszFormat, args);  // an oversized message is dropped, the report goes on
  va_end(args);

  // A condition and message too long for the buffer are cut at 1023 characters.
  char szJoined[kMessageBufferSize];
  const int nJoined = std::snprintf(szJoined, sizeof szJoined, "Assertion failed.(EXPR: %s )\n%s",
                                    pszExpr, szMessage);
  static_cast<void>(nJoined);  // a longer text is cut, as intended
  // Passing the joined text as a "%s" argument keeps any % in the condition from being read as a
  // directive.
  FatalError(pszFile, pszFunction, nLine, "%s", szJoined);
}

void Warning(const char* pszFile, const char* pszFunction, int nLine, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  ReportBlock("WARNING", pszFile, pszFunction, nLine, pszFormat, args);
  va_end(args);
}

void Message(const char* pszFormat, ...) {
  char szBuff[kMessageBufferSize];
  va_list args;
  va_start(args, pszFormat);
  // An oversized text prints as an empty line because FormatMessage cleared the buffer.
  FormatMessage(szBuff, pszFormat, args);
  va_end(args);
  std::printf("%s\n", szBuff);
  std::fflush(stdout);
}

void WaitForReturnKey() {
  std::printf("Hit the return key.\n");
  std::fflush(stdout);
  // Reads one character; at end of input it returns at once instead of waiting.
  std::getchar();
}

void SayFileFault(const std::string& strName, const char* pszAction, int nError,
                  const char* pszIfMissing) {
  // The hint is added only for a missing file and only when the caller supplied one.
  const bool bHint = nError == ENOENT && pszIfMissing != nullptr;
  // An error number of 0 prints "reason unknown" instead of strerror(0).
  Message("%s cannot be %s: %s%s%s", strName.c_str(), pszAction,
          nError != 0 ? std::strerror(nError) : "reason unknown", bHint ? "; " : "",
          bHint ? pszIfMissing : "");
}

bool SplitPath(const std::string& strPath, std::string& strDrive, std::string& strDir,
               std::string& strName, std::string& strExt) {
  std::string::size_type nPos = 0;
  std::string strD;
  // A drive is taken only when the second character is ':'. "C:\d\a.txt" gives "C:", "\d\", "a"
  // and ".txt".
  if (strPath.size() >= 2 && strPath[1] == ':') {
    strD = strPath.substr(0, 2);
    nPos = 2;
  }
  // Both separators are accepted, so a path typed either way splits the same.
  const std::string::size_type nSep = strPath.find_last_of("/\\");
  std::string strDi, strRest;
  if (nSep != std::string::npos && nSep >= nPos) {
    strDi = strPath.substr(nPos, nSep + 1 - nPos);
    strRest = strPath.substr(nSep + 1);
  } else {
    strRest = strPath.substr(nPos);
  }
  // Searches only the part after the last separator, so a dot in a directory is not an extension.
  // "a.tar.gz" gives "a.tar" and ".gz"; ".hidden" gives an empty name and ".hidden".
  const std::string::size_type nDot = strRest.find_last_of('.');
  std::string strN = nDot == std::string::npos ? strRest : strRest.substr(0, nDot);
  std::string strE = nDot == std::string::npos ? std::string() : strRest.substr(nDot);
  constexpr std::string::size_type kMaxPart = 255;
  // The outputs are assigned only after this check, which is why a false result leaves them as
  // they were.
  if (strDi.size() > kMaxPart || strN.size() > kMaxPart || strE.size() > kMaxPart) return false;
  strDrive = std::move(strD);
  strDir = std::move(strDi);
  strName = std::move(strN);
  strExt = std::move(strE);
  return true;
}

}  // namespace Kiv
