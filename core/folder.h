// The folder a picture sits in, opened once: the picture is read from it
// and its icon written into it, so both land in one folder however the
// names on the way change meanwhile.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace mefa {

class Folder {
 public:
  // Opens the folder part of `file_path_utf8` (the current folder when it
  // has none), letting the system resolve it. Never throws: a folder that
  // cannot be opened keeps the system's reason, and every use of it fails
  // with that reason for the file's path.
  explicit Folder(const std::string& file_path_utf8);

  // What the platform holds: defined in core/folder_<platform>.h.
  struct Native;
  // A folder a platform's own code has opened.
  explicit Folder(std::shared_ptr<const Native> native) : native_(std::move(native)) {}

  const Native& native() const { return *native_; }

 private:
  std::shared_ptr<const Native> native_;
};

}  // namespace mefa
