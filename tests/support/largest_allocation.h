// Watches the largest single memory request a piece of code makes, so a
// test can show that a decoder refused a picture before allocating for it.
// The watch wraps the C library's allocator and anonymous mmap (where
// large pixel buffers come from); sanitizer builds have their
// own allocator, so there it reports nothing (Available() is false).
#pragma once

#include <cstddef>
#include <functional>

namespace mefa::testing {

bool LargestAllocationAvailable();

// Runs `work` (exceptions pass through after the watch ends) and returns
// the largest malloc/calloc/realloc/anonymous mmap request made meanwhile,
// on any thread.
std::size_t LargestAllocationDuring(const std::function<void()>& work);

// The most memory from malloc/calloc/realloc held at once while `work`
// runs, beyond what was held when it began (0 where the watch is not
// available). Blocks freed meanwhile that were allocated before count
// against it, so it never overstates.
std::size_t PeakHeldDuring(const std::function<void()>& work);

}  // namespace mefa::testing
