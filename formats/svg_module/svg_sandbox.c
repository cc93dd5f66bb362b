/* Landlock for the drawing program: read-only access to the document's
   folder and to what librsvg reads on its own, nothing else. Rights a newer
   kernel knows are handled (so denied) when the kernel knows them; the
   headers may be older than the kernel, so the numbers are spelt out. */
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

enum {
  kFsAbi1 = (1 << 13) - 1, /* execute ... make_sym */
  kFsRefer = 1 << 13,      /* ABI 2 */
  kFsTruncate = 1 << 14,   /* ABI 3 */
  kFsIoctlDev = 1 << 15,   /* ABI 5 */
  kNetBindTcp = 1 << 0,    /* ABI 4 */
  kNetConnectTcp = 1 << 1,
  kScopeAbstractUnix = 1 << 0, /* ABI 6 */
  kScopeSignal = 1 << 1
};

struct RulesetAttributes {
  uint64_t handled_access_fs;
  uint64_t handled_access_net;
  uint64_t scoped;
};

int MefaLandlockAbi(void) {
  const long abi = syscall(SYS_landlock_create_ruleset, NULL, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi > 0 ? (int)abi : 0;
}

static int AllowReading(int ruleset, int folder) {
  struct landlock_path_beneath_attr rule = {
      .allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR, .parent_fd = folder};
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
  struct RulesetAttributes attributes = {kFsAbi1, 0, 0};
  size_t attributes_size = sizeof attributes.handled_access_fs;
  if (abi >= 2) attributes.handled_access_fs |= kFsRefer;
  if (abi >= 3) attributes.handled_access_fs |= kFsTruncate;
  if (abi >= 4) {
    attributes.handled_access_net = kNetBindTcp | kNetConnectTcp;
    attributes_size = offsetof(struct RulesetAttributes, scoped);
  }
  if (abi >= 5) attributes.handled_access_fs |= kFsIoctlDev;
  if (abi >= 6) {
    attributes.scoped = kScopeAbstractUnix | kScopeSignal;
    attributes_size = sizeof attributes;
  }
  const int ruleset = (int)syscall(SYS_landlock_create_ruleset, &attributes, attributes_size, 0);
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
