// One decompressor for one phase (header check or decoding): created with
// our error manager, destroyed on every path out.
#pragma once

#include <exception>

#include "formats/jpeg_error_manager.h"

namespace mefa {

class JpegSession {
 public:
  // Creates the decompressor for API level 62.
  JpegSession();
  ~JpegSession();
  JpegSession(const JpegSession&) = delete;
  JpegSession& operator=(const JpegSession&) = delete;

  j_decompress_ptr cinfo() { return &cinfo_; }

  // Runs a step of library work. A library error leaves as JpegFailure
  // "JPEG error #n", its out-of-memory error as OutOfMemory, and an error
  // that stands for a failure parked by the data source as that failure.
  void Run(JpegStep step, void* context);

  // Where a data source parks a C++ failure that it must not throw through
  // the library; it then ends the step with a library error.
  std::exception_ptr& parked_failure() { return parked_failure_; }

 private:
  JpegErrorManager errors_;
  jpeg_decompress_struct cinfo_;
  std::exception_ptr parked_failure_;
};

}  // namespace mefa
