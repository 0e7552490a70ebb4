// Line reader for the solver's result files and the colour bands: 255 characters per line at most,
// CR before LF dropped, read through one large block buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class TextLineReader {
 public:
  static constexpr std::size_t kLineChars = 255;  // a 256-byte line buffer with its terminator

  explicit TextLineReader(const std::string& strName, std::size_t szBlock = 1 << 20);
  ~TextLineReader() { close(); }
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  bool is_open() const { return m_pFile != nullptr; }
  bool fail() const { return m_pFile == nullptr && !m_bClosed; }
  void close();

  // Reads the next line into strLine. False at the end of the file (empty line), for a line over
  // 255 characters (its first 255 characters) and for every read after a failed one (empty line).
  bool ReadLine(std::string_view& strLine);

  // The end of the file was reached or a read failed: nothing more can be read.
  bool AtEnd() const { return m_bEof || m_bFailed; }

  // Bytes of the file after the lines read so far; a source of unknown size (a pipe) gives the
  // largest value.
  std::uint64_t BytesLeft() const;

 private:
  bool refill();
  void releaseReadPart();

  std::FILE* m_pFile = nullptr;
  bool m_bClosed = false;
  bool m_bEof = false;
  bool m_bFailed = false;
  bool m_bSourceDone = false;
  std::unique_ptr<char[]> m_pBuff;  // block buffer when the file cannot be mapped
  void* m_pMap = nullptr;
  std::size_t m_szMap = 0;
  const char* m_pData = nullptr;  // the block buffer or the mapping
  std::size_t m_szReleased = 0;   // start of the mapped part still in use
  std::size_t m_szBlock;
  std::size_t m_szPos = 0;
  std::size_t m_szEnd = 0;
  std::uint64_t m_szFileSize = UINT64_MAX;  // unknown unless the file is a regular one
  std::uint64_t m_szShifted = 0;            // bytes moved out of the block buffer before m_szPos
};

// Tokens of one line, split at runs of blanks and TABs; the line ends at a NUL byte as well.
class LineTokens {
 public:
  explicit LineTokens(std::string_view strLine);
  bool Next(std::string_view& strToken);
  // The next token read as a number (rules of Kiv::ParseInteger, Kiv::ParseReal); false when the
  // line has no further token.
  bool NextInteger(std::int64_t& n);
  bool NextReal(float& f);

 private:
  bool skipToToken();
  void skipRestOfToken();

  const char* m_p;
  const char* m_pEnd;
};

namespace Kiv {
// Integer in automatic base (0x.. hexadecimal, 0.. octal, else decimal), clamped to 64 bits;
// reading stops at the first character that does not belong to the number; no digits give 0.
std::int64_t ParseInteger(std::string_view strToken);
// The same from a position; the result is where the number stops.
const char* ParseIntegerAt(const char* p, const char* pEnd, std::int64_t& n);
// Single-precision real in decimal or exponent notation, with the words NaN and Infinity;
// no number gives 0.
float ParseReal(std::string_view strToken);
const char* ParseRealAt(const char* p, const char* pEnd, float& f);
}  // namespace Kiv
