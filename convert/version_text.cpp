#include "convert/version_text.h"

#include "formats/svg_module_loader.h"

namespace mefa {

std::string VersionText(std::string_view program_name) {
  return std::string(program_name) + " " + MEFA_VERSION + "\n" + SvgSandboxNote();
}

}  // namespace mefa
