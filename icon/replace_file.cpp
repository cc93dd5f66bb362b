/*
 * Replaces a file through a PendingFile: the contents go piece by piece into a new file, which
 * takes the target's place only after the writes and Finish have succeeded. Both public overloads
 * end in the ContentsWriter form, with WriteAll as the write step. An exception on the way
 * destroys the pending file, which removes the new file.
 */
#include "icon/replace_file.h"

#include <random>

#include "core/failures.h"
#include "icon/pending_file.h"
#include "icon/replace_file_seam.h"

namespace mefa {
namespace detail {

std::string TemporaryName() {
  static std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t value = generator();
  std::string name = ".mefa-";
  // Uses the low 48 random bits; the name is 6 + 12 + 4 = 22 characters long.
  for (int i = 0; i < 12; ++i, value >>= 4) name.push_back(kDigits[value & 15]);
  return name + ".tmp";
}

std::size_t WriteAll(std::FILE* file, std::span<const std::uint8_t> bytes) {
  // An empty span may have a null data pointer, which fwrite must not be given.
  if (bytes.empty()) return 0;
  return std::fwrite(bytes.data(), 1, bytes.size(), file);
}

void ReplaceFileContentsWith(const std::string& path_utf8, std::span<const std::uint8_t> bytes,
                             const FileWriter& write, Durability durability) {
  ReplaceFileContentsWith(
      path_utf8, [bytes](const ByteSink& out) { out(bytes); }, write, durability);
}

void ReplaceFileContentsWith(const std::string& path_utf8, const ContentsWriter& write_contents,
                             const FileWriter& write, Durability durability) {
  const std::unique_ptr<PendingFile> pending = BeginReplacing(path_utf8);
  write_contents([&](std::span<const std::uint8_t> piece) {
    if (write(pending->File(), piece) != piece.size()) ThrowStreamWriteError();
  });
  // Some write errors show only at flush or close, so this must come before Commit.
  if (!pending->Finish(durability)) ThrowStreamWriteError();
  pending->Commit(durability);
}

}  // namespace detail

void ReplaceFileContents(const std::string& path_utf8, std::span<const std::uint8_t> bytes) {
  detail::ReplaceFileContentsWith(path_utf8, bytes, detail::WriteAll);
}

void ReplaceFileContents(const std::string& path_utf8, const ContentsWriter& write_contents) {
  detail::ReplaceFileContentsWith(path_utf8, write_contents, detail::WriteAll);
}

}  // namespace mefa
