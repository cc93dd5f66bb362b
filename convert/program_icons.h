// --list and --extract on a Windows program or library: each icon group
// as NAME-ID.ico and each cursor group as NAME-ID.cur beside it, and the
// listing of each group's images.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/extract.h"
#include "core/file_id.h"

namespace mefa {

class ByteSource;
class Folder;

// Whether the bytes start as a program's do.
bool LooksLikeProgram(ByteSource& file);

// "icon group 1 (4 images):" or "cursor group NAME (1 image):" for each
// group, then its images as an .ico's or a .cur's listing gives them.
// Every group is checked before the first is listed; fails as
// ReadProgramResources and GroupAsIconFile do, and with kNoProgramIcons.
std::vector<std::string> ListProgramIcons(ByteSource& file);

// The file name for a group: `base`, "-" and its number or its name (each
// character but ASCII letters, digits, '-', '_' and '.' as '_'), then
// ".ico" or ".cur"; a name already taken gets "-2", "-3" ... after it.
std::string GroupFileName(const std::string& base, const std::string& name, bool cursor,
                          std::vector<std::string>& taken);

// Writes every group beside the program through the safe save, after
// every group is checked (a damaged file writes nothing). Each file
// written is reported to `saved`.
ExtractionResult ExtractProgramIcons(const Folder& folder, const std::string& path, ByteSource& file,
                                     const std::vector<FileId>& sources, const ExtractionSink& saved);

}  // namespace mefa
