#include <windows.h>

#include <bitset>

#include "cli/batch.h"

namespace mefa {

// The processors of this process's affinity mask.
unsigned UsableProcessorCount() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process_mask).count());
  }
  return 1;
}

}  // namespace mefa
