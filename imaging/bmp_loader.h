// BMP files: a header probe (size only, nothing allocated) and the full load.
#pragma once

#include "imaging/bitmap.h"
#include "imaging/picture_size.h"

namespace mefa {

class TStream;

// Reads and checks the headers, masks and colour table as the full load
// would, failing the same way, but makes no pixel store. An empty stream
// gives 0 × 0.
DeclaredSize ProbeBmp(TStream& stream);

// Loads the whole picture from the stream's position: a DIB in the file's
// own format, or a 32-bit device bitmap for run-length files. An empty
// stream gives null (an empty picture).
HBITMAP LoadBmpStore(TStream& stream);

}  // namespace mefa
