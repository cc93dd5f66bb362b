#include "formats/svg_module_loader.h"

#include "core/failures.h"

namespace mefa {

// SVG drawing is not built for Windows yet: there is no module to load.
const MefaSvgModule& LoadSvgModule() {
  throw InvalidPicture("SVG drawings need the SVG module, which this Windows build does not have");
}

void SilenceSvgModule() {}

void OverrideSvgModulePath(std::optional<std::string>) {}

ConfinedEnd RunConfined(std::uint64_t, int, std::uint64_t, const std::function<void(std::span<std::uint8_t>)>& work,
                        std::span<std::uint8_t> out) {
  work(out);
  return ConfinedEnd::kDone;
}

}  // namespace mefa
