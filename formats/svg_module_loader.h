// Loading the SVG module and running its work apart from the program: the
// platform's side of SVG drawing (formats/svg_module_loader_<platform>.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "formats/svg_module/svg_module_abi.h"

namespace mefa {

inline constexpr const char* kSvgModuleFileName = "mefa-pix-svg.so";

// The module, loaded on first use; fails with InvalidPicture saying it is
// not installed (and where it was looked for). Looked for under the
// library folder beside the program's own folder, then in the program's
// own folder (the build folder).
const MefaSvgModule& LoadSvgModule();

// Sends what the module's libraries print (warnings, allocation failures)
// nowhere: the program reports failures itself. Called after loading, so
// the dynamic loader's own reports still show.
void SilenceSvgModule();

// Tests name the built module; nothing: the usual places.
void OverrideSvgModulePath(std::optional<std::string> path);

// Outcome of confined work.
enum class ConfinedEnd { kDone, kTooSlow, kTooCostly };

// Runs `work` on a zeroed shared area of `bytes` bytes in a process of its
// own, limited to `seconds` (wall clock and processor) and `mebibytes` of
// address space, and copies the area into `out` when it ends normally.
// Where that is not possible the work runs here.
ConfinedEnd RunConfined(std::uint64_t bytes, int seconds, std::uint64_t mebibytes,
                        const std::function<void(std::span<std::uint8_t>)>& work, std::span<std::uint8_t> out);

}  // namespace mefa
