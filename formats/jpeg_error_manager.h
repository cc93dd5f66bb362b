// libjpeg reports an error by calling error_exit, which must not return.
// Ours jumps back to the guarded step that entered the library; the caller
// then raises the failure from ordinary C++ code, so no exception ever
// crosses the library's C frames.
#pragma once

#include <csetjmp>

#include "formats/jpeg_library.h"

namespace mefa {

struct JpegErrorManager {
  jpeg_error_mgr pub;  // first, so the library's pointer is ours too
  std::jmp_buf landing;
};

// Every field zero but the methods: warnings and trace messages are
// ignored, no message table is attached.
void InitJpegErrorManager(JpegErrorManager& manager);

struct JpegStepOutcome {
  bool failed = false;
  int msg_code = 0;
};

using JpegStep = void (*)(j_decompress_ptr cinfo, void* context);

// Runs one step of library work with the landing point set. The step, and
// everything it calls, must hold no object with a non-trivial destructor
// and must not throw: an error leaves them all by longjmp.
JpegStepOutcome RunJpegStep(j_decompress_ptr cinfo, JpegStep step, void* context) noexcept;

}  // namespace mefa
