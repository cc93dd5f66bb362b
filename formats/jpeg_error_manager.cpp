/*
 * Confines libjpeg's fatal errors to one guarded call: RunJpegStep marks the landing point and
 * runs the step, and LeaveLibrary jumps back there from error_exit.
 */
#include "formats/jpeg_error_manager.h"

#include <cstring>

namespace mefa {
namespace {

[[noreturn]] void LeaveLibrary(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(manager->landing, 1);
}

void IgnoreMessage(j_common_ptr, int) {}
void OutputNothing(j_common_ptr) {}
void FormatNothing(j_common_ptr, char*) {}
void ForgetMessage(j_common_ptr cinfo) { cinfo->err->msg_code = 0; }

}  // namespace

void InitJpegErrorManager(JpegErrorManager& manager) {
  std::memset(&manager.pub, 0, sizeof manager.pub);
  manager.pub.error_exit = LeaveLibrary;
  manager.pub.emit_message = IgnoreMessage;
  manager.pub.output_message = OutputNothing;
  manager.pub.format_message = FormatNothing;
  manager.pub.reset_error_mgr = ForgetMessage;
}

// The manager has one landing point, so a step must not call RunJpegStep on the same decompressor:
// the inner call would overwrite the outer one's landing.
JpegStepOutcome RunJpegStep(j_decompress_ptr cinfo, JpegStep step, void* context) noexcept {
  JpegErrorManager* const manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (setjmp(manager->landing) != 0) return JpegStepOutcome{true, manager->pub.msg_code};
  step(cinfo, context);
  return JpegStepOutcome{};
}

}  // namespace mefa
