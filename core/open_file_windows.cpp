#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "core/failures.h"
#include "core/folder_windows.h"
#include "core/open_file.h"
#include "core/paths_windows.h"

namespace mefa {

OpenedFile OpenFileForReading(const Folder& folder, const std::string& path_utf8, std::uint64_t max_bytes) {
  if (const auto problem = ReservedNameProblem(path_utf8)) throw CannotOpenFile(path_utf8, *problem);
  // Others may read meanwhile, but not write.
  const HANDLE handle = CreateFileW(SystemPathIn(folder, path_utf8).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw CannotOpenFile(path_utf8, WindowsErrorText(GetLastError()));
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    throw CannotOpenFile(path_utf8, kNotRegularFile);
  }
  if (!GetFileSizeEx(handle, &size)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    throw CannotOpenFile(path_utf8, WindowsErrorText(error));
  }
  if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes) {
    CloseHandle(handle);
    throw CannotOpenFile(path_utf8, ErrnoText(EFBIG));  // our limit, not the system's
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    throw CannotOpenFile(path_utf8, WindowsErrorText(error));
  }
  const FileId id{information.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    throw CannotOpenFile(path_utf8, ErrnoText(EMFILE));
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) {
    _close(descriptor);
    throw CannotOpenFile(path_utf8, ErrnoText(ENOMEM));
  }
  return {file, static_cast<std::uint64_t>(size.QuadPart), id};
}

void SeekFile(std::FILE* file, std::uint64_t position) { _fseeki64(file, static_cast<long long>(position), SEEK_SET); }

}  // namespace mefa
