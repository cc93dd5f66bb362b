/* Giving up capabilities: a drawing started by root would otherwise keep
   them all, and with them the owner's rights over every file (mode, owner)
   that Landlock has no right for. Raw system calls: four of them do not
   call for a library. */
#define _GNU_SOURCE
#include "formats/svg_module/svg_capabilities.h"

#include <errno.h>
#include <linux/capability.h>
#include <stdint.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

static int ReadCapabilities(struct __user_cap_data_struct data[2]) {
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  return (int)syscall(SYS_capget, &header, data);
}

int MefaDropCapabilities(void) {
  struct __user_cap_data_struct data[2] = {{0, 0, 0}, {0, 0, 0}};
  if (ReadCapabilities(data) != 0) return -1;
  /* The bounding set first, while CAP_SETPCAP is still held; the kernel
     says EINVAL past the last capability it knows. */
  if (data[CAP_TO_INDEX(CAP_SETPCAP)].effective & CAP_TO_MASK(CAP_SETPCAP)) {
    for (int cap = 0; prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap) {
      if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return -1;
    }
  }
  /* Kernels before 4.3 have no ambient set. */
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) return -1;
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  const struct __user_cap_data_struct none[2] = {{0, 0, 0}, {0, 0, 0}};
  if (syscall(SYS_capset, &header, none) != 0 || ReadCapabilities(data) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    if (data[i].effective | data[i].permitted | data[i].inheritable) return -1;
  }
  return 0;
}
