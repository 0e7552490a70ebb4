// The file name that a dialog hands back: the default extension added where the name has none.
#include "FileDialog.h"

namespace KivPlatform {

std::string AddDefaultExtension(const std::string& strPath, const char* pszDefaultExt) {
  if (pszDefaultExt == nullptr || *pszDefaultExt == '\0') {
    return strPath;
  }
  const std::string::size_type nSlash = strPath.find_last_of('/');
  const std::string::size_type nStart = (nSlash == std::string::npos) ? 0 : nSlash + 1;
  const std::string::size_type nDot = strPath.find_last_of('.');
  const bool bHasDot = nDot != std::string::npos && nDot >= nStart;
  // A leading dot marks a hidden name, not an extension.
  if (bHasDot && nDot > nStart && nDot + 1 < strPath.size()) {
    return strPath;
  }
  const char* pszExt = (*pszDefaultExt == '.') ? pszDefaultExt + 1 : pszDefaultExt;
  if (bHasDot && nDot + 1 == strPath.size() && nDot > nStart) {
    return strPath + pszExt;
  }
  return strPath + "." + pszExt;
}

}  // namespace KivPlatform
