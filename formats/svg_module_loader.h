// Loading the SVG module and running the drawing apart from the program:
// the platform's side of SVG drawing (formats/svg_module_loader_<platform>.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "formats/svg_module/svg_module_abi.h"

namespace mefa {

inline constexpr const char* kSvgModuleFileName = "mefa-pix-svg.so";

// The module, loaded into this process on first use (the drawing itself
// never loads it here; tests compare with it). Fails with InvalidPicture
// saying it is not installed (and where it was looked for).
const MefaSvgModule& LoadSvgModule();

// Tests name the built module; nothing: the usual places. The drawing
// program is looked for beside the module.
void OverrideSvgModulePath(std::optional<std::string> path);

// Outcome of a drawing in a drawing process.
enum class ConfinedEnd {
  kDone,         // it ran to its end
  kTooSlow,      // over its processor time
  kStalled,      // alive and not done at the wall-clock guard
  kOverMemory,   // ended by a signal or an exit status after an allocation failed
  kCrashed,      // ended by a signal or an exit status otherwise
  kLost,         // the drawing program did not say how it ended
};

struct DrawLimits {
  int cpu_seconds = 0;
  int wall_seconds = 0;
  std::uint64_t mebibytes = 0;
};

// Draws in a drawing process of the drawing program (started on first use,
// see svg_module/svg_draw_protocol.h): on a zeroed area of `bytes` bytes
// shared with it, which `fill` writes the request into; the area is copied
// into `out` when the drawing ends by itself. `document` is the opened
// document: the folder it really sits in is the only one the drawing may
// read. Fails with InvalidPicture when the module or the drawing program is
// not installed or cannot start.
ConfinedEnd DrawApart(std::uint64_t bytes, const std::function<void(std::span<std::uint8_t>)>& fill,
                      std::FILE* document, const DrawLimits& limits, std::span<std::uint8_t> out);

// For --version: a line saying SVG drawings run without a kernel sandbox
// here, or nothing.
std::string SvgSandboxNote();

}  // namespace mefa
