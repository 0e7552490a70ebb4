// File chooser for the view-point commands: a modal GTK 3 dialog that starts in the current
// directory.
#pragma once

#include <string>

namespace KivPlatform {

// What one dialog shows and which file names it completes. Texts are UTF-8.
struct FileDialogSettings {
  const char* pszTitle;          // window title
  const char* pszFilterLabel;    // the one entry of the file-type list
  const char* pszFilterPattern;  // e.g. "*.cmrbin"
  const char* pszDefaultExt;     // added to a chosen name that has no extension, e.g. ".cmrbin"
};

// Save dialog: new names are accepted, an existing file is replaced only after the user agrees.
// True with the chosen path; false when the user cancelled or no dialog could be shown.
bool ShowSaveFileDialog(const FileDialogSettings& settings, std::string& strPath);

// Open dialog: only names of existing files are accepted.
// True with the chosen path; false when the user cancelled or no dialog could be shown.
bool ShowOpenFileDialog(const FileDialogSettings& settings, std::string& strPath);

// The chosen name with the default extension added when its last path component has none.
// A name ending in a dot takes the extension without doubling the dot.
std::string AddDefaultExtension(const std::string& strPath, const char* pszDefaultExt);

}  // namespace KivPlatform
