#include "formats/jpeg_session.h"

#include <cstring>

#include "core/failures.h"

namespace mefa {
namespace {

// The failure numbers users see are this API level's message codes.
static_assert(JPEG_LIB_VERSION == 62, "libjpeg API level 62 expected");

void CreateStep(j_decompress_ptr cinfo, void*) { jpeg_create_decompress(cinfo); }

[[noreturn]] void RaiseFailure(const JpegStepOutcome& outcome, std::exception_ptr& parked) {
  if (parked) {
    const std::exception_ptr failure = parked;
    parked = nullptr;
    std::rethrow_exception(failure);
  }
  // The library's own allocations failing is the platform running out.
  if (outcome.msg_code == JERR_OUT_OF_MEMORY) ThrowOutOfMemory();
  throw JpegError(outcome.msg_code);
}

}  // namespace

JpegSession::JpegSession() {
  InitJpegErrorManager(errors_);
  std::memset(&cinfo_, 0, sizeof cinfo_);
  cinfo_.err = &errors_.pub;
  const JpegStepOutcome outcome = RunJpegStep(&cinfo_, CreateStep, nullptr);
  if (outcome.failed) {
    jpeg_destroy_decompress(&cinfo_);
    RaiseFailure(outcome, parked_failure_);
  }
}

JpegSession::~JpegSession() { jpeg_destroy_decompress(&cinfo_); }

void JpegSession::Run(JpegStep step, void* context) {
  const JpegStepOutcome outcome = RunJpegStep(&cinfo_, step, context);
  if (outcome.failed) RaiseFailure(outcome, parked_failure_);
}

}  // namespace mefa
