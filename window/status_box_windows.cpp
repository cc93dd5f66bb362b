#include "window/status_box_windows.h"

namespace mefa::window {

HWND CreateStatusBox(HWND parent, int id, const RECT& bounds) {
  // No ES_AUTOHSCROLL: long lines wrap. No ES_WANTRETURN: Enter in the box
  // runs nothing and types nothing.
  constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY;
  HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", kStyle, bounds.left, bounds.top,
                             bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
  // The box holds any amount; the default limit would stop it at 32767.
  SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
  return box;
}

void AppendToStatusBox(HWND box, const std::wstring& text) {
  const std::wstring current = StatusBoxText(box);
  const bool at_line_start = current.empty() || current.ends_with(L"\r\n");
  const std::wstring insertion = at_line_start ? text + L"\r\n" : L"\r\n" + text;
  const auto end = static_cast<WPARAM>(current.size());
  SendMessageW(box, EM_SETSEL, end, static_cast<LPARAM>(end));
  SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(insertion.c_str()));
  SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

std::wstring StatusBoxText(HWND box) {
  const int length = GetWindowTextLengthW(box);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(box, text.data(), length + 1)));
  return text;
}

}  // namespace mefa::window
