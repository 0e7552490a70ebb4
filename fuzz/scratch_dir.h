// A scratch directory for the files a fuzz target hands to the viewer, one per process.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// Created on first use, removed when the process ends normally.
inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "lumetrax-fuzz-XXXXXX").string();
    if (mkdtemp(strTemplate.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(ScratchDir(), ec);
    });
    return std::filesystem::path(strTemplate);
  }();
  return dir;
}

// False when the file could not be written (a full disk): the input then tests nothing.
inline bool WriteFile(const std::filesystem::path& path, std::string_view strBytes) {
  std::FILE* pFile = std::fopen(path.c_str(), "wb");
  if (pFile == nullptr) return false;
  const bool bWritten = strBytes.empty() ||
                        std::fwrite(strBytes.data(), 1, strBytes.size(), pFile) == strBytes.size();
  return std::fclose(pFile) == 0 && bWritten;
}

}  // namespace fuzz
