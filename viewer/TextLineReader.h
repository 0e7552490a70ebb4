// Line reader for the solver's result files and the colour bands: 255 characters per line at most,
// CR before LF dropped, read through one block buffer.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

class TextLineReader {
 public:
  static constexpr std::size_t kLineChars = 255;  // a 256-byte line buffer with its terminator
  static constexpr std::size_t kDefaultBlock = std::size_t{1} << 18;

  // What a last line without its line end is: a line like any other (a file written by hand),
  // or a record cut short (a result file, whose records all end in a line end).
  enum class LastLine { kLine, kIncomplete };

  // Where the lines of the file stopped.
  enum class End {
    kNone,        // not yet
    kAtLineEnd,   // the end of the file, after a whole line
    kInsideLine,  // the end of the file inside a line that has no line end
    kLongLine,    // a line over 255 characters
  };

  explicit TextLineReader(const std::string& strName, LastLine eLastLine = LastLine::kLine,
                          std::size_t szBlock = kDefaultBlock);
  ~TextLineReader() { close(); }
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  const std::string& GetName() const { return m_strName; }
  bool is_open() const { return m_nFd >= 0; }
  bool fail() const { return m_nFd < 0 && !m_bClosed; }
  void close();

  // Reads the next line into strLine. False at the end of the file (empty line), for a line over
  // 255 characters (its first 255 characters), for a last line without its line end when that
  // is an incomplete record (empty line), and for every read after a failed one (empty line).
  bool ReadLine(std::string_view& strLine);

  // The end of the file was reached or a read failed: nothing more can be read.
  bool AtEnd() const { return m_bEof || m_bFailed; }
  End GetEnd() const { return m_eEnd; }
  // The system's error number of a failed open, or of a failed read (which ends the lines as
  // the end of the file does); 0 when there was none.
  int GetOpenError() const { return m_nOpenError; }
  int GetReadError() const { return m_nReadError; }
  // The file was cut or written while it was read (also written anew to the same size and time):
  // its lines end before the change.
  bool WasChanged() const { return m_bChanged; }
  // Bytes of the file taken by the lines read so far.
  std::uint64_t GetPosition() const { return m_szShifted + m_szPos; }
  // Size of a regular file when it was opened; 0 for a pipe or a device, which have none.
  std::uint64_t GetSize() const { return m_szOpenSize; }

  // Test seam: when set, called with the file's name before every read from a regular file but
  // the first, so that a test can cut or rewrite the file between two reads.
  static void (*s_pfnBeforeRead)(const std::string& strName);

 private:
  void refill();
  bool changedSinceOpen() const;
  bool seamChanged(std::uint64_t szFileRead) const;
  void keepSeam(const char* p, std::size_t n);

  // The last bytes read from a regular file, compared with the file before every further read.
  static constexpr std::size_t kSeamBytes = 4096;

  std::string m_strName;
  LastLine m_eLastLine;
  int m_nFd = -1;
  int m_nOpenError = 0;
  int m_nReadError = 0;
  bool m_bClosed = false;
  bool m_bEof = false;
  bool m_bFailed = false;
  bool m_bSourceDone = false;
  bool m_bChanged = false;
  End m_eEnd = End::kNone;
  // A regular file's size and modification time when it was opened: a change of either while it
  // is read means another program cuts or writes it.
  bool m_bRegular = false;
  std::uint64_t m_szOpenSize = 0;
  timespec m_tOpenModified{};
  char* m_pSeam = nullptr;  // in the block buffer's allocation
  std::size_t m_szSeam = 0;
  std::unique_ptr<char[]> m_pBuff;
  std::size_t m_szBlock;
  std::size_t m_szPos = 0;
  std::size_t m_szEnd = 0;
  std::uint64_t m_szShifted = 0;  // bytes moved out of the block buffer before m_szPos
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
