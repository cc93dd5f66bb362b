// A drop as the shell hands it over, for the native window's tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "core/paths_windows.h"

namespace mefa::window::test {

// The names, wide, one after another and ended by an empty one; the window
// that takes the WM_DROPFILES frees it with DragFinish.
inline HGLOBAL ShellDropOf(const std::vector<std::string>& paths) {
  std::wstring names;
  for (const std::string& path : paths) names += WideFromUtf8(path) + L'\0';
  names += L'\0';
  HGLOBAL drop = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(drop);
  return drop;
}

}  // namespace mefa::window::test
