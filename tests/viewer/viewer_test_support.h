// Helpers of the viewer tests: the one scratch directory, whole-file writing and reading, and the
// report block of a failed check.
#pragma once

#include <unistd.h>

#include <cstdio>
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

// The report block that a failed check prints.
inline std::string Report(const std::string& strFile, const std::string& strFunction, int nLine,
                          const std::string& strExpr) {
  return "FATAL ERROR\n  FILE     : " + strFile + "\n  FUNCTION : " + strFunction +
         "\n  LINE     : " + std::to_string(nLine) +
         "\n  MESSAGE  : Assertion failed.(EXPR: " + strExpr + " )\nSYSTEM ERROR\n\n";
}

}  // namespace viewer_test
