// The report blocks that the viewer prints, read from the fixture report_blocks.txt: the tests
// compare what the console shows with them.
#pragma once

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace viewer_test {

// The blocks of the fixture in its order, each with the name of its site.
inline const std::vector<std::pair<std::string, std::string>>& FixtureBlocks() {
  static const std::vector<std::pair<std::string, std::string>> s_blocks = [] {
    std::vector<std::pair<std::string, std::string>> blocks;
    std::ifstream ifs(VIEWER_FIXTURES_DIR "/report_blocks.txt");
    for (std::string strLine; std::getline(ifs, strLine);) {
      if (strLine.size() > 2 && strLine.front() == '[' && strLine.back() == ']')
        blocks.emplace_back(strLine.substr(1, strLine.size() - 2), "");
      else if (!blocks.empty())
        blocks.back().second += strLine + "\n";
    }
    return blocks;
  }();
  return s_blocks;
}

// The block of a site, by its name in the fixture (e.g. "kInitConvert").
inline std::string Block(const std::string& strSite) {
  for (const auto& [strName, strBlock] : FixtureBlocks())
    if (strName == strSite) return strBlock;
  return "(no block " + strSite + " in report_blocks.txt)\n";
}

// The blocks of several sites in a row, as one failure prints them.
template <class... Sites>
std::string Blocks(const Sites&... sites) {
  return (Block(sites) + ...);
}

// The warning that says where the results stop and why.
inline std::string ResultsStop(const std::string& strMessage) {
  std::string str = Block("kCreateResultsStop");
  const std::size_t n = str.find("%s");
  return n == std::string::npos ? str : str.replace(n, 2, strMessage);
}

}  // namespace viewer_test
