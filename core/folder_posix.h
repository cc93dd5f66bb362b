// The open folder on POSIX systems, for the *_posix.cpp files only.
#pragma once

#include "core/folder.h"

namespace mefa {

struct Folder::Native {
  Native(int descriptor_in, int error_in) : descriptor(descriptor_in), error(error_in) {}
  ~Native();
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // Opened with O_PATH, which needs no read permission: a folder the user
  // may write and search but not list (0333) works too.
  int descriptor;
  int error;  // errno of the failed open, when descriptor < 0
};

}  // namespace mefa
