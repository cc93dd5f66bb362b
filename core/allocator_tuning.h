// Process-wide memory settings for programs that convert pictures.
#pragma once

namespace mefa {

// Keeps freed picture-sized blocks in the process for the next conversion
// instead of handing them back to the system after each one: a 256 × 256
// conversion makes a handful of quarter-megabyte stores, and faulting fresh
// pages in for every run costs more than the conversion itself. Large
// pictures still get memory of their own that goes back when freed.
// Call once at the start of main; does nothing where the C library has no
// such settings.
void TuneAllocatorForPictures();

}  // namespace mefa
