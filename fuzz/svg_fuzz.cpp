// SVG documents through the module's code, in this process: looked at for
// scripting, parsed with hrefs resolved against a folder that does not
// exist, drawn at two sizes fitted into their squares, made straight and
// written as an icon set.
#include <cstdint>
#include <vector>

#include "core/picture.h"
#include "formats/svg_module/svg_module_abi.h"
#include "formats/svg_renderer.h"
#include "icon/icon_set_writer.h"

// Left to the leak checker's judgement otherwise: fontconfig keeps its font
// cache for the life of the process, and librsvg 2.54 keeps the text of
// each parsed entity declaration.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:xmlParseEntityValue\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;  // the cap is larger; big inputs only slow the search
  const MefaSvgModule* module = mefa_svg_module_v1();
  const int scripting = module->check_scripting(data, size);
  if (scripting < MEFA_SVG_SCRIPTING_NONE || scripting > MEFA_SVG_SCRIPTING_STYLESHEET) __builtin_trap();
  MefaSvgDocument* document = nullptr;
  double width = 0, height = 0;
  char message[256];
  if (module->open(data, size, "/nonexistent-mefa-fuzz/d.svg", &document, &width, &height, message, sizeof message) !=
      MEFA_SVG_OK) {
    return 0;
  }
  std::vector<mefa::Picture> entries;
  for (const int side : {16, 32}) {
    const mefa::SvgPlacement place = mefa::PlaceSvgViewport(width, height, side);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
    if (module->render(document, side, place.x, place.y, place.width, place.height, pixels.data(), message,
                       sizeof message) == MEFA_SVG_OK) {
      entries.push_back(mefa::StraightFromPremultiplied(pixels, side));
    }
  }
  module->close(document);
  if (!entries.empty()) mefa::WriteIconSet(entries);
  return 0;
}
