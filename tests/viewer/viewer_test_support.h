// Helpers of the viewer tests: the one scratch directory, whole-file writing and reading, and text
// as a regular expression.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace viewer_test {

// A fresh directory under the system's temporary directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "lumetrax-XXXXXX").string();
    m_path = mkdtemp(strTemplate.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string operator/(const std::string& strName) const { return (m_path / strName).string(); }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline void WriteFile(const std::string& strName, const std::string& strText) {
  std::ofstream ofs(strName, std::ios::binary);
  ofs << strText;
}

inline std::string ReadFile(const std::string& strName) {
  std::ifstream ifs(strName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(ifs), std::istreambuf_iterator<char>());
}

// Text as a regular expression that matches it exactly.
inline std::string RegexOf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (std::strchr("().*+?[]{}|\\^$", c) != nullptr) r += '\\';
    r += c;
  }
  return r;
}

}  // namespace viewer_test
