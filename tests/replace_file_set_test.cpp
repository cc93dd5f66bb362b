// Files saved as one set: none is put in place before all are written, and
// a failure on the way leaves every old file and no new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/failures.h"
#include "core/folder.h"
#include "save/replace_file_seam.h"
#include "save/replace_file_set.h"
#include "support/temp_dir.h"

namespace mefa {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::NamesIn;
using test::ReadFileBytes;
using test::TempDir;

const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', 1, 2, 3};

const std::vector<std::string> kSet = {"a.png", "b.png", "c.png"};

TEST(FileSetReplacement, PutsNothingInPlaceBeforeEveryFileIsWritten) {
  TempDir dir;
  for (const std::string& name : kSet) dir.Write(name, kOld);
  const Folder folder(dir.File("a.png"));
  FileSetReplacement set(KeptSources{{}, kIconWouldReplaceSource});
  for (const std::string& name : kSet) set.Add(folder, dir.File(name), kNew);
  for (const std::string& name : kSet) EXPECT_EQ(ReadFileBytes(dir.File(name)), kOld) << name;
  set.Commit();
  for (const std::string& name : kSet) EXPECT_EQ(ReadFileBytes(dir.File(name)), kNew) << name;
  EXPECT_EQ(NamesIn(dir.path()), kSet);
}

// The disk runs full while the last file is written; the new files have
// names meanwhile, or (where the system offers it) none.
TEST(FileSetReplacement, AFileThatFailsLeavesTheOldSetAndNoNewFiles) {
  for (const bool unnamed : {false, true}) {
    SCOPED_TRACE(unnamed ? "unnamed new files" : "named new files");
    detail::AllowUnnamedTemporaryFiles(unnamed);
    TempDir dir;
    for (const std::string& name : kSet) dir.Write(name, kOld);
    const Folder folder(dir.File("a.png"));
    {
      FileSetReplacement set(KeptSources{{}, kIconWouldReplaceSource});
      set.Add(folder, dir.File("a.png"), kNew);
      set.Add(folder, dir.File("new.png"), kNew);
      EXPECT_THROW(set.Add(folder, dir.File("b.png"),
                           [](const ByteSink& out) {
                             out(kNew);
                             ThrowStreamWriteError();
                           }),
                   WriteFailure);
      EXPECT_THROW(set.Commit(), std::logic_error);
      for (const std::string& name : kSet) EXPECT_EQ(ReadFileBytes(dir.File(name)), kOld) << name;
    }
    EXPECT_EQ(NamesIn(dir.path()), kSet);
  }
  detail::AllowUnnamedTemporaryFiles(true);
}

}  // namespace
}  // namespace mefa
