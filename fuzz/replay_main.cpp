// Runs a fuzz target once on every file of the corpora named on the command line, without
// libFuzzer: the corpora become tests of the ordinary (and the sanitizer) build.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> vFiles;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) vFiles.push_back(entry.path());
    } else {
      vFiles.push_back(arg);
    }
  }
  std::sort(vFiles.begin(), vFiles.end());
  if (vFiles.empty()) {
    std::fprintf(stderr, "no corpus input found\n");
    return 1;
  }
  for (const auto& path : vFiles) {
    std::ifstream ifs(path, std::ios::binary);
    const std::string strBytes((std::istreambuf_iterator<char>(ifs)),
                               std::istreambuf_iterator<char>());
    // Named before it runs: a crash leaves the input it came from as the last line.
    std::fprintf(stderr, "%s\n", path.c_str());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(strBytes.data()), strBytes.size());
  }
  std::fprintf(stderr, "%zu inputs passed\n", vFiles.size());
  return 0;
}
