/*
 * Builds text keys to compare batch jobs by: one from the identity of an existing file, one from
 * the folder and folded name of a file to be written.
 */
#include "cli/job_keys.h"

#include "core/file_id.h"
#include "core/paths.h"

namespace mefa {
namespace {

// A folder that cannot be opened fails every job in it; its text is enough.
std::string NameKey(const std::string& path_utf8, const std::string& tail) {
  const std::optional<FileId> folder = FolderIdOf(path_utf8);
  const std::string where = folder ? FileIdText(*folder) : "text " + AbsolutePathText(FolderOf(path_utf8));
  return "name " + where + "/" + FoldedName(FileNameOf(path_utf8)) + tail;
}

}  // namespace

std::vector<std::string> ReadFileKeys(const std::string& path_utf8) {
  const std::optional<FileId> file = ExistingFileId(path_utf8);
  if (!file) return {};
  return {"file " + FileIdText(*file)};
}

std::vector<std::string> WrittenFileKeys(const std::string& path_utf8) {
  // The identity matches another link to an existing file; the name matches a file not there yet.
  std::vector<std::string> keys = ReadFileKeys(path_utf8);
  keys.push_back(NameKey(path_utf8, ""));
  return keys;
}

std::vector<std::string> WrittenFamilyKeys(const std::string& base_utf8) { return {NameKey(base_utf8, "-*")}; }

}  // namespace mefa
