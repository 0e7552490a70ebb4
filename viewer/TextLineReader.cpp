// Line reader and number parsing for the result files: locale-free and without copies.
#include "TextLineReader.h"

#include <fcntl.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

void (*TextLineReader::s_pfnBeforeRead)(const std::string& strName) = nullptr;

TextLineReader::TextLineReader(const std::string& strName, LastLine eLastLine, std::size_t szBlock)
    : m_strName(strName),
      m_eLastLine(eLastLine),
      m_szBlock(szBlock < 4 * (kLineChars + 2) ? 4 * (kLineChars + 2) : szBlock) {
  // The file is read, not mapped: a file that another program cuts while it is read then ends
  // where it was cut, instead of ending the viewer with a bus error at the next page.
  m_nFd = ::open(strName.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_nFd < 0) {
    m_nOpenError = errno;
    return;
  }
  struct stat st {};
  if (fstat(m_nFd, &st) == 0 && S_ISREG(st.st_mode)) {
    m_bRegular = true;
    m_szOpenSize = static_cast<std::uint64_t>(st.st_size);
    m_tOpenModified = st.st_mtim;
  }
  // A regular file's last bytes read are kept behind the block.
  m_pBuff.reset(new char[m_szBlock + (m_bRegular ? kSeamBytes : 0)]);
  m_pSeam = m_pBuff.get() + m_szBlock;
}

void TextLineReader::close() {
  if (m_nFd >= 0) {
    ::close(m_nFd);
    m_nFd = -1;
    m_bClosed = true;
  }
}

bool TextLineReader::changedSinceOpen() const {
  struct stat st {};
  if (fstat(m_nFd, &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_size) != m_szOpenSize ||
         st.st_mtim.tv_sec != m_tOpenModified.tv_sec ||
         st.st_mtim.tv_nsec != m_tOpenModified.tv_nsec;
}

// The bytes before the next read as the file holds them now differ from those read: the file was
// written anew in between, though its size and time may be those it had.
bool TextLineReader::seamChanged(std::uint64_t szFileRead) const {
  if (m_szSeam == 0) return false;
  char achNow[kSeamBytes];
  ssize_t n;
  do {
    n = ::pread(m_nFd, achNow, m_szSeam, static_cast<off_t>(szFileRead - m_szSeam));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;  // nothing to compare with: the reads themselves decide
  return static_cast<std::size_t>(n) != m_szSeam || std::memcmp(achNow, m_pSeam, m_szSeam) != 0;
}

// The last bytes taken from the file, after n more were read from p.
void TextLineReader::keepSeam(const char* p, std::size_t n) {
  if (n >= kSeamBytes) {
    std::memcpy(m_pSeam, p + n - kSeamBytes, kSeamBytes);
    m_szSeam = kSeamBytes;
    return;
  }
  const std::size_t szKeep = m_szSeam < kSeamBytes - n ? m_szSeam : kSeamBytes - n;
  std::memmove(m_pSeam, m_pSeam + m_szSeam - szKeep, szKeep);
  std::memcpy(m_pSeam + szKeep, p, n);
  m_szSeam = szKeep + n;
}

void TextLineReader::refill() {
  if (m_nFd < 0 || m_bSourceDone) return;
  if (m_szPos > 0) {
    m_szShifted += m_szPos;
    std::memmove(m_pBuff.get(), m_pBuff.get() + m_szPos, m_szEnd - m_szPos);
    m_szEnd -= m_szPos;
    m_szPos = 0;
  }
  while (m_szEnd < m_szBlock) {
    const std::uint64_t szFileRead = m_szShifted + m_szEnd;  // bytes taken from the file so far
    if (s_pfnBeforeRead != nullptr && m_bRegular && szFileRead > 0) s_pfnBeforeRead(m_strName);
    const ssize_t n = ::read(m_nFd, m_pBuff.get() + m_szEnd, m_szBlock - m_szEnd);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      m_nReadError = errno;  // ends the file's lines as its end does
      m_bSourceDone = true;
      break;
    }
    // Bytes read from a file that changed since it was opened may belong to another version of
    // it: the file ends before them. A file that ends short of its size at the start was cut. A
    // rerun that writes it anew to the same size within one tick of the file clock leaves size
    // and time as they were: the bytes before these, read again, show it.
    if (m_bRegular &&
        (n == 0 ? szFileRead < m_szOpenSize : changedSinceOpen() || seamChanged(szFileRead))) {
      m_bChanged = true;
      m_bSourceDone = true;
      break;
    }
    if (n == 0) {
      m_bSourceDone = true;
      break;
    }
    if (m_bRegular) keepSeam(m_pBuff.get() + m_szEnd, static_cast<std::size_t>(n));
    m_szEnd += static_cast<std::size_t>(n);
  }
}

namespace {

// First line feed among n characters, or nullptr. Result lines are a few dozen characters long,
// so sixteen characters compared at once (SSE2, which every x86-64 processor has) beat a call into
// the C library for each line; elsewhere a word at a time.
const char* findLineFeed(const char* p, std::size_t n) {
  const char* pEnd = p + n;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  for (; pEnd - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned nMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    if (nMask != 0) return p + std::countr_zero(nMask);
  }
#endif
  for (; pEnd - p >= 8; p += 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    v ^= 0x0A0A0A0A0A0A0A0Au;  // a line feed becomes a zero byte
    // Borrows only run towards later characters, so the lowest flagged byte is the first zero.
    const std::uint64_t nZero = (v - 0x0101010101010101u) & ~v & 0x8080808080808080u;
    if (nZero != 0) return p + std::countr_zero(nZero) / 8;
  }
  for (; p < pEnd; ++p)
    if (*p == '\n') return p;
  return nullptr;
}

}  // namespace

bool TextLineReader::ReadLine(std::string_view& strLine) {
  strLine = std::string_view();
  if (m_bFailed || m_bEof || m_nFd < 0) {
    m_bFailed = true;
    return false;
  }
  // A decision needs 255 characters, a CR and the LF.
  constexpr std::size_t kLook = kLineChars + 2;
  if (m_szEnd - m_szPos < kLook && !m_bSourceDone) refill();
  const std::size_t szAvail = m_szEnd - m_szPos;
  if (szAvail == 0) {
    m_bEof = m_bFailed = true;
    m_eEnd = End::kAtLineEnd;
    return false;
  }
  const char* p = m_pBuff.get() + m_szPos;
  const std::size_t szLook = szAvail < kLook ? szAvail : kLook;
  const char* pLf = findLineFeed(p, szLook);
  if (pLf != nullptr) {
    std::size_t szLen = static_cast<std::size_t>(pLf - p);
    if (szLen > 0 && p[szLen - 1] == '\r') --szLen;
    if (szLen > kLineChars) {
      strLine = std::string_view(p, kLineChars);
      m_bFailed = true;
      m_eEnd = End::kLongLine;
      return false;
    }
    strLine = std::string_view(p, szLen);
    m_szPos += static_cast<std::size_t>(pLf - p) + 1;
    return true;
  }
  if (szAvail > kLineChars) {  // 255 characters stored and the next one is not the line end
    strLine = std::string_view(p, kLineChars);
    m_bFailed = true;
    m_eEnd = End::kLongLine;
    return false;
  }
  // The last line of the file has no line feed.
  m_bEof = true;
  m_eEnd = End::kInsideLine;
  if (m_eLastLine == LastLine::kIncomplete) {
    m_bFailed = true;  // a record cut short: none of its numbers is a value
    return false;
  }
  strLine = std::string_view(p, szAvail);
  m_szPos = m_szEnd;
  return true;
}

LineTokens::LineTokens(std::string_view strLine)
    : m_p(strLine.data()), m_pEnd(strLine.data() + strLine.size()) {}

namespace {

// Character classes of a line: part of a token, a separator, or the end of the text.
enum : unsigned char { kTokenChar = 0, kSeparator = 1, kTextEnd = 2 };
constexpr auto kCharClass = [] {
  std::array<unsigned char, 256> a{};
  a[static_cast<unsigned char>(' ')] = kSeparator;
  a[static_cast<unsigned char>('\t')] = kSeparator;
  a[0] = kTextEnd;
  return a;
}();

unsigned char CharClass(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

}  // namespace

bool LineTokens::skipToToken() {
  const char* p = m_p;  // a local pointer stays in a register through the run of blanks
  while (p < m_pEnd && CharClass(*p) == kSeparator) ++p;
  m_p = p;
  if (p == m_pEnd || CharClass(*p) == kTextEnd) {
    m_pEnd = p;  // a NUL ends the text of the line
    return false;
  }
  return true;
}

void LineTokens::skipRestOfToken() {
  while (m_p < m_pEnd && CharClass(*m_p) == kTokenChar) ++m_p;
  if (m_p < m_pEnd && CharClass(*m_p) == kTextEnd) m_pEnd = m_p;
}

bool LineTokens::Next(std::string_view& strToken) {
  if (!skipToToken()) return false;
  const char* pBegin = m_p;
  skipRestOfToken();
  strToken = std::string_view(pBegin, static_cast<std::size_t>(m_p - pBegin));
  return true;
}

namespace Kiv {

namespace {

// A run of decimal digits into the mantissa; false when the run makes more than the 19 digits
// that a 64-bit mantissa holds exactly (the mantissa is then of no use). The decimals of a number
// (bLongRuns) are taken up to eight at a time: in a word of eight characters the first that is
// not a digit is the lowest byte below '0' or above '9', and the digits before it, moved behind
// zeros, make their value by three multiplications (of pairs, quads and halves) that do not wait
// on one another as a sum over single digits does. The fifteen decimals of a yield-function value
// take two words, the five of a coordinate one.
template <bool bLongRuns>
[[gnu::always_inline]] inline bool ReadDigits(const char*& p, const char* pEnd,
                                              std::uint64_t& nMantissa, int& nDigits) {
  constexpr std::uint64_t kPow10Int[] = {1,      10,      100,      1000,     10000,
                                         100000, 1000000, 10000000, 100000000};
  const char* q = p;
  std::uint64_t n = nMantissa;
  while (bLongRuns && pEnd - q >= 8) {
    std::uint64_t v;
    std::memcpy(&v, q, 8);
    const std::uint64_t nOther =
        ((v + 0x4646464646464646u) | (v - 0x3030303030303030u)) & 0x8080808080808080u;
    const int nRun = nOther == 0 ? 8 : std::countr_zero(nOther) / 8;
    if (nRun == 0) break;
    v -= 0x3030303030303030u;
    if (nRun < 8) v <<= 8 * (8 - nRun);
    v = v * 10 + (v >> 8);
    constexpr std::uint64_t kLow = 0x000000FF000000FFu;
    v = (((v & kLow) * (100 + (std::uint64_t{1000000} << 32))) +
         (((v >> 16) & kLow) * (1 + (std::uint64_t{10000} << 32)))) >>
        32;
    n = n * kPow10Int[nRun] + (v & 0xFFFFFFFFu);
    q += nRun;
    if (nRun < 8) break;
  }
  for (; q < pEnd && static_cast<unsigned char>(*q - '0') < 10; ++q)
    n = n * 10 + static_cast<unsigned>(*q - '0');
  nDigits += static_cast<int>(q - p);
  if (nDigits > 19) return false;
  nMantissa = n;
  p = q;
  return true;
}

// Every integer form: sign, automatic base, clamp at the 64-bit limits.
const char* ParseIntegerGeneral(const char* p, const char* pEnd, std::int64_t& nResult) {
  bool bNeg = false;
  if (p < pEnd && (*p == '+' || *p == '-')) {
    bNeg = *p == '-';
    ++p;
  }
  unsigned nBase = 10;
  if (p < pEnd && *p == '0') {
    nBase = 8;
    if (p + 2 < pEnd && (p[1] == 'x' || p[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(p[2]))) {
      nBase = 16;
      p += 2;
    }
  }
  // Magnitude limit of the clamp: 2^63 - 1 upwards, 2^63 downwards.
  const std::uint64_t nLimit = bNeg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t nValue = 0;
  bool bOverflow = false;
  for (; p < pEnd; ++p) {
    unsigned nDigit;
    const char c = *p;
    if (c >= '0' && c <= '9')
      nDigit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      nDigit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      nDigit = static_cast<unsigned>(c - 'A' + 10);
    else
      break;
    if (nDigit >= nBase) break;
    if (!bOverflow) {
      if (nValue > (nLimit - nDigit) / nBase)
        bOverflow = true;
      else
        nValue = nValue * nBase + nDigit;
    }
  }
  if (bOverflow) nValue = nLimit;
  if (bNeg) {
    nResult = nValue == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                 : -static_cast<std::int64_t>(nValue);
  } else {
    nResult = static_cast<std::int64_t>(nValue);
  }
  return p;
}

}  // namespace

const char* ParseIntegerAt(const char* p, const char* pEnd, std::int64_t& nResult) {
  // Node numbers and counts: decimal, no leading zero, far from the 64-bit limit.
  const char* q = p;
  const bool bNeg = q < pEnd && *q == '-';
  if (q < pEnd && (*q == '+' || *q == '-')) ++q;
  if (q < pEnd && *q >= '1' && *q <= '9') {
    std::uint64_t nValue = 0;
    int nDigits = 0;
    if (ReadDigits<false>(q, pEnd, nValue, nDigits) && nDigits <= 18) {
      nResult = bNeg ? -static_cast<std::int64_t>(nValue) : static_cast<std::int64_t>(nValue);
      return q;
    }
  }
  return ParseIntegerGeneral(p, pEnd, nResult);
}

std::int64_t ParseInteger(std::string_view strToken) {
  std::int64_t n = 0;
  ParseIntegerAt(strToken.data(), strToken.data() + strToken.size(), n);
  return n;
}

namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The plain decimal forms of the result files ("-0.30000E+06", "0.500000000000000"): digits and
// decimal exponent go into an exact double product or quotient, which IEEE arithmetic rounds
// once. Rounding that double to single precision gives the correctly rounded single value unless
// the double lies exactly halfway between two singles; such values, and every form this does not
// cover, take the general path (nullptr).
const char* ParsePlainReal(const char* p, const char* pEnd, float& f) {
  std::uint64_t nMantissa = 0;
  int nDigits = 0;
  const char* pStart = p;
  if (!ReadDigits<false>(p, pEnd, nMantissa, nDigits)) return nullptr;
  bool bAnyDigit = p != pStart;
  int nExp10 = 0;
  if (p < pEnd && *p == '.') {
    const char* pFraction = ++p;
    if (!ReadDigits<true>(p, pEnd, nMantissa, nDigits)) return nullptr;
    nExp10 = -static_cast<int>(p - pFraction);
    bAnyDigit = bAnyDigit || p != pFraction;
  }
  if (!bAnyDigit) return nullptr;
  if (p < pEnd && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool bNegExp = false;
    if (q < pEnd && (*q == '+' || *q == '-')) bNegExp = *q++ == '-';
    if (q < pEnd && *q >= '0' && *q <= '9') {  // without digits the 'E' is not part of the number
      int nExp = 0;
      for (; q < pEnd && *q >= '0' && *q <= '9'; ++q)
        if (nExp < 10000) nExp = nExp * 10 + (*q - '0');
      nExp10 += bNegExp ? -nExp : nExp;
      p = q;
    }
  }
  if (nMantissa > (std::uint64_t{1} << 53) || nExp10 < -22 || nExp10 > 22) return nullptr;
  const double d = nExp10 >= 0 ? static_cast<double>(nMantissa) * kPow10[nExp10]
                               : static_cast<double>(nMantissa) / kPow10[-nExp10];
  std::uint64_t nBits;
  std::memcpy(&nBits, &d, sizeof nBits);
  // A double halfway between two singles ends in a one followed by 28 zero bits.
  if ((nBits & 0x1FFFFFFFu) == 0x10000000u) return nullptr;
  f = static_cast<float>(d);
  return p;
}

}  // namespace

const char* ParseRealAt(const char* p, const char* pEnd, float& fResult) {
  fResult = 0.0f;
  bool bNeg = false;
  if (p < pEnd && (*p == '+' || *p == '-')) {
    bNeg = *p == '-';
    ++p;
  }
  if (p == pEnd || *p == '+' || *p == '-') return p;
  float f = 0.0f;
  const char* pStop = ParsePlainReal(p, pEnd, f);
  if (pStop == nullptr) {
    const std::from_chars_result res = std::from_chars(p, pEnd, f, std::chars_format::general);
    pStop = res.ptr;
    if (res.ec == std::errc::invalid_argument) return p;
    if (res.ec == std::errc::result_out_of_range) {
      // Beyond the single-precision range: the C library gives the infinity or the tiny value.
      char szBuff[TextLineReader::kLineChars + 1];
      const std::size_t n = static_cast<std::size_t>(pStop - p) < TextLineReader::kLineChars
                                ? static_cast<std::size_t>(pStop - p)
                                : TextLineReader::kLineChars;
      std::memcpy(szBuff, p, n);
      szBuff[n] = '\0';
      f = std::strtof(szBuff, nullptr);
    }
  }
  fResult = bNeg ? -f : f;
  return pStop;
}

float ParseReal(std::string_view strToken) {
  float f = 0.0f;
  ParseRealAt(strToken.data(), strToken.data() + strToken.size(), f);
  return f;
}

}  // namespace Kiv

bool LineTokens::NextInteger(std::int64_t& n) {
  if (!skipToToken()) return false;
  m_p = Kiv::ParseIntegerAt(m_p, m_pEnd, n);
  // A number mostly ends where its token does.
  if (m_p < m_pEnd && CharClass(*m_p) != kSeparator) skipRestOfToken();
  return true;
}

bool LineTokens::NextReal(float& f) {
  if (!skipToToken()) return false;
  m_p = Kiv::ParseRealAt(m_p, m_pEnd, f);
  // A number mostly ends where its token does.
  if (m_p < m_pEnd && CharClass(*m_p) != kSeparator) skipRestOfToken();
  return true;
}
