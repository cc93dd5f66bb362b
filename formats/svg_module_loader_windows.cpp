#include "formats/svg_module_loader.h"

#include "core/failures.h"

namespace mefa {

// SVG drawing is not built for Windows yet: there is no module to load.
const MefaSvgModule& LoadSvgModule() {
  throw InvalidPicture("SVG drawings need the SVG module, which this Windows build does not have");
}

void OverrideSvgModulePath(std::optional<std::string>) {}

ConfinedEnd DrawApart(std::uint64_t, const std::function<void(std::span<std::uint8_t>)>&, std::FILE*,
                      const DrawLimits&, std::span<std::uint8_t>) {
  LoadSvgModule();
  return ConfinedEnd::kCrashed;
}

std::string SvgSandboxNote() { return {}; }

}  // namespace mefa
