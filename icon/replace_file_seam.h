// The file replacement with its write step exchangeable, so that tests can
// make the disk run full. The program itself calls ReplaceFileContents.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

namespace mefa::detail {

// Writes the bytes to an open file; returns how many arrived.
using FileWriter = std::function<std::size_t(std::FILE* file, std::span<const std::uint8_t> bytes)>;

std::size_t WriteAll(std::FILE* file, std::span<const std::uint8_t> bytes);

void ReplaceFileContentsWith(const std::string& path_utf8, std::span<const std::uint8_t> bytes,
                             const FileWriter& write);

}  // namespace mefa::detail
