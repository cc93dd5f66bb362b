/*
 * Shows the shell's open dialog and returns the chosen name in UTF-8. ExecuteOpenDialogFor creates
 * the dialog, sets its folder, filters and options, and only then shows it; ChosenName reads the
 * result. Small holder classes release the interfaces and strings on every return path. The
 * calling thread must have COM initialised, or creating the dialog fails and the answer is the
 * same as for a cancel.
 */
#include "window/file_dialog_windows.h"

#include <algorithm>

#include <shobjidl.h>

#include "convert/convert_picture.h"
#include "core/paths_windows.h"

namespace mefa::window {
namespace {

// Releases a COM interface at the end of its scope.
template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ~ComPointer() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }
  // Hands out the raw slot without releasing what it holds, so it is meant for one fill of an
  // empty holder.
  Interface** Out() { return &pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  Interface* pointer_ = nullptr;
};

// Frees a string the shell allocated.
class ShellString {
 public:
  ShellString() = default;
  ShellString(const ShellString&) = delete;
  ShellString& operator=(const ShellString&) = delete;
  // CoTaskMemFree accepts null, so a holder that was never filled needs no check.
  ~ShellString() { CoTaskMemFree(text_); }
  wchar_t** Out() { return &text_; }
  const wchar_t* Get() const { return text_; }

 private:
  wchar_t* text_ = nullptr;
};

std::wstring CurrentDirectory() {
  // With no buffer the call returns the size including the terminating null; the second call
  // returns the length without it. For "C:\pics" that is 8, then 7, and the resize cuts the spare
  // character.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(size, L'\0');
  folder.resize(GetCurrentDirectoryW(size, folder.data()));
  return folder;
}

std::optional<std::string> ChosenName(IShellItem& item) {
  ShellString name;
  // The display name is asked for only when the item has no file system path; if both fail there
  // is no name to return.
  if (FAILED(item.GetDisplayName(SIGDN_FILESYSPATH, name.Out())) &&
      FAILED(item.GetDisplayName(SIGDN_NORMALDISPLAY, name.Out()))) {
    return std::nullopt;
  }
  return Utf8FromWide(name.Get());
}

}  // namespace

// "A|*.a|B|*.b" gives the pairs (A, *.a) and (B, *.b). A description left without patterns is
// dropped.
std::vector<std::pair<std::wstring, std::wstring>> FilterPairs(std::string_view filter) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  // The bound includes the end so that an empty last part still counts: "A|" yields "A" and "".
  // After the last part start is one past the size, which ends the loop.
  while (start <= filter.size()) {
    const std::size_t bar = std::min(filter.find('|', start), filter.size());
    parts.push_back(WideFromUtf8(filter.substr(start, bar - start)));
    start = bar + 1;
  }
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

std::optional<std::string> ExecuteOpenDialog(HWND owner) { return ExecuteOpenDialogFor(owner, kDialogFilter); }

std::optional<std::string> ExecuteOpenDialogFor(HWND owner, std::string_view filter) {
  ComPointer<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.Out())))) {
    return std::nullopt;
  }
  // A folder the shell cannot parse leaves the dialog's own choice.
  ComPointer<IShellItem> start_folder;
  if (SUCCEEDED(SHCreateItemFromParsingName(CurrentDirectory().c_str(), nullptr, IID_PPV_ARGS(start_folder.Out())))) {
    dialog->SetFolder(start_folder.Get());
  }
  // Must outlive the filter specs below, which hold bare pointers into these strings.
  const auto pairs = FilterPairs(filter);
  std::vector<COMDLG_FILTERSPEC> types;
  for (const auto& [description, patterns] : pairs) types.push_back({description.c_str(), patterns.c_str()});
  dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data());
  // Passed as it is, though there is one pair only.
  dialog->SetFileTypeIndex(kDialogFilterIndex);
  // Alone: no path check, no fixed current directory, no file-system-only.
  dialog->SetOptions(FOS_FILEMUSTEXIST);
  // A cancel also arrives as a failure code, so it returns nothing just as an error does.
  if (FAILED(dialog->Show(owner))) return std::nullopt;
  ComPointer<IShellItem> chosen;
  if (FAILED(dialog->GetResult(chosen.Out()))) return std::nullopt;
  return ChosenName(*chosen.Get());
}

}  // namespace mefa::window
