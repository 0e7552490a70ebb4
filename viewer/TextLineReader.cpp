// Line reader and number parsing for the result files: locale-free and without copies.
#include "TextLineReader.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

TextLineReader::TextLineReader(const std::string& strName, std::size_t szBlock)
    : m_szBlock(szBlock < 4 * (kLineChars + 2) ? 4 * (kLineChars + 2) : szBlock) {
  m_pFile = std::fopen(strName.c_str(), "rb");
  if (m_pFile != nullptr) m_pBuff.reset(new char[m_szBlock]);
}

void TextLineReader::close() {
  if (m_pFile != nullptr) {
    std::fclose(m_pFile);
    m_pFile = nullptr;
    m_bClosed = true;
  }
}

bool TextLineReader::refill() {
  if (m_pFile == nullptr || m_bSourceDone) return false;
  if (m_szPos > 0) {
    std::memmove(m_pBuff.get(), m_pBuff.get() + m_szPos, m_szEnd - m_szPos);
    m_szEnd -= m_szPos;
    m_szPos = 0;
  }
  while (m_szEnd < m_szBlock) {
    const std::size_t n = std::fread(m_pBuff.get() + m_szEnd, 1, m_szBlock - m_szEnd, m_pFile);
    if (n == 0) {
      m_bSourceDone = true;  // end of file or a read error: both end the file's lines
      break;
    }
    m_szEnd += n;
  }
  return true;
}

bool TextLineReader::ReadLine(std::string_view& strLine) {
  strLine = std::string_view();
  if (m_bFailed || m_bEof || m_pFile == nullptr) {
    m_bFailed = true;
    return false;
  }
  // A decision needs 255 characters, a CR and the LF.
  constexpr std::size_t kLook = kLineChars + 2;
  if (m_szEnd - m_szPos < kLook && !m_bSourceDone) refill();
  const std::size_t szAvail = m_szEnd - m_szPos;
  if (szAvail == 0) {
    m_bEof = m_bFailed = true;
    return false;
  }
  const char* p = m_pBuff.get() + m_szPos;
  const std::size_t szLook = szAvail < kLook ? szAvail : kLook;
  const char* pLf = static_cast<const char*>(std::memchr(p, '\n', szLook));
  if (pLf != nullptr) {
    std::size_t szLen = static_cast<std::size_t>(pLf - p);
    if (szLen > 0 && p[szLen - 1] == '\r') --szLen;
    if (szLen > kLineChars) {
      strLine = std::string_view(p, kLineChars);
      m_bFailed = true;
      return false;
    }
    strLine = std::string_view(p, szLen);
    m_szPos += static_cast<std::size_t>(pLf - p) + 1;
    return true;
  }
  if (szAvail > kLineChars) {  // 255 characters stored and the next one is not the line end
    strLine = std::string_view(p, kLineChars);
    m_bFailed = true;
    return false;
  }
  // The last line of the file has no line feed: still a line, and the end is reached.
  strLine = std::string_view(p, szAvail);
  m_szPos = m_szEnd;
  m_bEof = true;
  return true;
}

LineTokens::LineTokens(std::string_view strLine) : m_p(strLine.data()), m_pEnd(strLine.data() + strLine.size()) {
  if (const void* pNul = std::memchr(m_p, '\0', strLine.size())) m_pEnd = static_cast<const char*>(pNul);
}

bool LineTokens::Next(std::string_view& strToken) {
  while (m_p < m_pEnd && (*m_p == ' ' || *m_p == '\t')) ++m_p;
  if (m_p == m_pEnd) return false;
  const char* pBegin = m_p;
  while (m_p < m_pEnd && *m_p != ' ' && *m_p != '\t') ++m_p;
  strToken = std::string_view(pBegin, static_cast<std::size_t>(m_p - pBegin));
  return true;
}

namespace Kiv {

std::int64_t ParseInteger(std::string_view strToken) {
  const char* p = strToken.data();
  const char* pEnd = p + strToken.size();
  bool bNeg = false;
  if (p < pEnd && (*p == '+' || *p == '-')) {
    bNeg = *p == '-';
    ++p;
  }
  unsigned nBase = 10;
  if (p < pEnd && *p == '0') {
    nBase = 8;
    if (p + 2 < pEnd && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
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
    if (c >= '0' && c <= '9') nDigit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') nDigit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') nDigit = static_cast<unsigned>(c - 'A' + 10);
    else break;
    if (nDigit >= nBase) break;
    if (!bOverflow) {
      if (nValue > (nLimit - nDigit) / nBase) bOverflow = true;
      else nValue = nValue * nBase + nDigit;
    }
  }
  if (bOverflow) nValue = nLimit;
  if (bNeg) return nValue == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                       : -static_cast<std::int64_t>(nValue);
  return static_cast<std::int64_t>(nValue);
}

float ParseReal(std::string_view strToken) {
  const char* p = strToken.data();
  const char* pEnd = p + strToken.size();
  bool bNeg = false;
  if (p < pEnd && (*p == '+' || *p == '-')) {
    bNeg = *p == '-';
    ++p;
  }
  if (p == pEnd || *p == '+' || *p == '-') return 0.0f;
  float f = 0.0f;
  const std::from_chars_result res = std::from_chars(p, pEnd, f, std::chars_format::general);
  if (res.ec == std::errc::invalid_argument) return 0.0f;
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the single-precision range: the C library gives the infinity or the tiny value.
    char szBuff[TextLineReader::kLineChars + 1];
    const std::size_t n = static_cast<std::size_t>(pEnd - p) < TextLineReader::kLineChars
                              ? static_cast<std::size_t>(pEnd - p)
                              : TextLineReader::kLineChars;
    std::memcpy(szBuff, p, n);
    szBuff[n] = '\0';
    f = std::strtof(szBuff, nullptr);
  }
  return bNeg ? -f : f;
}

}  // namespace Kiv
