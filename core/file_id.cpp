#include "core/file_id.h"

namespace mefa {

std::string FileIdText(const FileId& id) { return std::to_string(id.volume) + ":" + std::to_string(id.file); }

}  // namespace mefa
