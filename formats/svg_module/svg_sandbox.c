/* Landlock for the drawing process: read-only access to the document's
   folder and to what librsvg reads on its own, nothing else. Every right
   the running kernel knows is handled, and so denied where no rule grants
   it. The kernel is asked, one right at a time, rather than told a list a
   newer kernel would outgrow: a right added later is denied too, as a
   drawing needs none but reading. Known when this was written, by ABI: 1,
   the file rights (making a socket file among them); 2, linking and
   renaming across folders; 3, truncating; 4, TCP bind and connect; 5,
   device ioctls; 6, abstract Unix sockets and signals to other processes
   (scopes); 9, connecting to named Unix sockets; 10, UDP bind and send.
   What Landlock has no right for, the seccomp filter refuses
   (svg_seccomp.c). */
#define _GNU_SOURCE
#include "formats/svg_module/svg_sandbox.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef MEFA_PIXBUF_FOLDER
#define MEFA_PIXBUF_FOLDER "/usr/lib/x86_64-linux-gnu/gdk-pixbuf-2.0/2.10.0"
#endif
#ifndef MEFA_GCONV_FOLDER
#define MEFA_GCONV_FOLDER "/usr/lib/x86_64-linux-gnu/gconv"
#endif

/* The fields of struct landlock_ruleset_attr, in order; Debian 12's
   header knows only the first. */
enum { kHandledFs, kHandledNet, kScoped, kFields };

/* What this process may do in the folders it reads. */
enum { kReading = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR };

static int CreateRuleset(const uint64_t attributes[kFields], size_t fields) {
  return (int)syscall(SYS_landlock_create_ruleset, attributes, fields * sizeof(uint64_t), 0);
}

/* The rights of one field the kernel knows: it refuses a ruleset naming an
   unknown one (or an unknown field). */
static uint64_t KnownRights(int field) {
  uint64_t known = 0;
  for (int bit = 0; bit < 64; ++bit) {
    uint64_t attributes[kFields] = {0, 0, 0};
    attributes[field] = (uint64_t)1 << bit;
    const int ruleset = CreateRuleset(attributes, (size_t)field + 1);
    if (ruleset >= 0) {
      known |= attributes[field];
      close(ruleset);
    }
  }
  return known;
}

int MefaLandlockAbi(void) {
  const long abi = syscall(SYS_landlock_create_ruleset, NULL, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? (int)abi : 0;
}

static int AllowReading(int ruleset, int folder) {
  struct landlock_path_beneath_attr rule = {.allowed_access = kReading, .parent_fd = folder};
  return (int)syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
}

/* A folder that does not exist needs no rule. */
static void AllowReadingPath(int ruleset, const char* path) {
  const int folder = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  AllowReading(ruleset, folder);
  close(folder);
}

/* $variable/tail, or $HOME/fallback/tail when it is unset or relative. */
static void AllowReadingUserPath(int ruleset, const char* variable, const char* fallback, const char* tail) {
  char path[4096];
  const char* base = variable ? getenv(variable) : NULL;
  const char* home = getenv("HOME");
  int length;
  if (base && base[0] == '/') {
    length = snprintf(path, sizeof path, "%s/%s", base, tail);
  } else if (home && home[0] == '/') {
    length = snprintf(path, sizeof path, "%s/%s%s%s", home, fallback, *fallback ? "/" : "", tail);
  } else {
    return;
  }
  if (length > 0 && (size_t)length < sizeof path) AllowReadingPath(ruleset, path);
}

int MefaEnterSandbox(int folder_fd) {
  const int abi = MefaLandlockAbi();
  if (abi == 0) return 0;
  uint64_t attributes[kFields];
  for (int field = 0; field < kFields; ++field) attributes[field] = KnownRights(field);
  if ((attributes[kHandledFs] & kReading) != kReading) return -1;
  const int ruleset = CreateRuleset(attributes, kFields);
  if (ruleset < 0) return -1;
  int failed = AllowReading(ruleset, folder_fd) != 0;
  /* Fonts and their configuration, for <text>; the shared MIME data and
     the picture loaders, for <image>; the C library's character set
     converters, for documents in other encodings than UTF-8. */
  static const char* const kSystemFolders[] = {
      "/usr/share/fonts", "/usr/local/share/fonts", "/usr/share/fontconfig", "/etc/fonts",
      "/var/cache/fontconfig", "/usr/share/mime", MEFA_PIXBUF_FOLDER, MEFA_GCONV_FOLDER};
  for (size_t i = 0; i < sizeof kSystemFolders / sizeof *kSystemFolders; ++i) {
    AllowReadingPath(ruleset, kSystemFolders[i]);
  }
  AllowReadingUserPath(ruleset, "XDG_DATA_HOME", ".local/share", "fonts");
  AllowReadingUserPath(ruleset, NULL, "", ".fonts");
  AllowReadingUserPath(ruleset, "XDG_CACHE_HOME", ".cache", "fontconfig");
  AllowReadingUserPath(ruleset, "XDG_CONFIG_HOME", ".config", "fontconfig");
  AllowReadingUserPath(ruleset, "XDG_DATA_HOME", ".local/share", "mime");
  /* Landlock needs it without CAP_SYS_ADMIN; set here too for callers. */
  if (!failed) failed = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0;
  if (!failed) failed = syscall(SYS_landlock_restrict_self, ruleset, 0) != 0;
  close(ruleset);
  return failed ? -1 : abi;
}
