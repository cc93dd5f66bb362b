// Whether this build runs under AddressSanitizer: its drawing processes
// then take no address-space limit (the sanitizer reserves terabytes up
// front), so nothing in them runs out of memory at 512 MiB.
#pragma once

#include "formats/svg_module/svg_sanitized.h"

namespace mefa::test {

#ifdef MEFA_SANITIZED
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

}  // namespace mefa::test
