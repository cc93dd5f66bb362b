// TIcon: holds an icon handle and saves it as a .ico file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "icon/icon_handle.h"

namespace mefa {

class TIcon {
 public:
  HICON Handle() const { return handle_; }
  void SetHandle(HICON handle) {
    handle_ = std::move(handle);
    file_image_.clear();
  }

  // The file image, built at the first save and kept.
  const std::vector<std::uint8_t>& FileImage();
  // Builds the file image before the disk is touched, then replaces the
  // target in one step: a failed save leaves no partial file and any
  // earlier file of that name untouched.
  void SaveToFile(const std::string& path_utf8);

 private:
  HICON handle_;
  std::vector<std::uint8_t> file_image_;
};

}  // namespace mefa
