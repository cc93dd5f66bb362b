/* Every file the drawing program's libraries open goes through here (the
   program exports these names, so they come before the C library's): what
   an href names is looked at before it is opened, and only a regular file
   or a folder is ever opened. A FIFO would block in open() for good, and a
   device's open may do something; both are refused. The folder the
   sandbox allows may hold anything its owner put there, so Landlock alone
   does not keep them out. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define EXPORTED __attribute__((visibility("default")))

static int RawOpen(int folder, const char* path, int flags, mode_t mode) {
  return (int)syscall(SYS_openat, folder, path, flags, mode);
}

/* Opens the file the O_PATH descriptor `probe` holds, which needs no second
   lookup of the name; without /proc, opens the name again without waiting
   and checks that it found a regular file or a folder. */
static int OpenProbed(int probe, int folder, const char* path, int flags, mode_t mode) {
  char own[64];
  snprintf(own, sizeof own, "/proc/self/fd/%d", probe);
  const int reopen_flags = flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW);
  int opened = RawOpen(AT_FDCWD, own, reopen_flags, mode);
  if (opened >= 0 || (errno != ENOENT && errno != ENOTDIR)) return opened;
  opened = RawOpen(folder, path, (flags & ~O_CREAT) | O_NONBLOCK, mode);
  if (opened < 0) return opened;
  struct stat found;
  if (fstat(opened, &found) != 0 || !(S_ISREG(found.st_mode) || S_ISDIR(found.st_mode))) {
    close(opened);
    errno = ENXIO;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) fcntl(opened, F_SETFL, fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  return opened;
}

static int SafeOpen(int folder, const char* path, int flags, mode_t mode) {
  const int probe = RawOpen(folder, path, O_PATH | O_CLOEXEC | (flags & (O_NOFOLLOW | O_DIRECTORY)), 0);
  if (probe < 0) {
    /* Nothing there: a file may be made (where the sandbox lets it). */
    if (errno == ENOENT && (flags & O_CREAT)) return RawOpen(folder, path, flags, mode);
    return -1;
  }
  struct stat found;
  if (fstat(probe, &found) != 0) {
    const int error = errno;
    close(probe);
    errno = error;
    return -1;
  }
  if (!(S_ISREG(found.st_mode) || S_ISDIR(found.st_mode)) && !(flags & O_PATH)) {
    close(probe);
    errno = S_ISLNK(found.st_mode) ? ELOOP : ENXIO;
    return -1;
  }
  if (flags & O_PATH) {
    if (!(flags & O_CLOEXEC)) fcntl(probe, F_SETFD, 0);
    return probe;
  }
  const int opened = OpenProbed(probe, folder, path, flags, mode);
  const int error = errno;
  close(probe);
  errno = error;
  return opened;
}

static mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

EXPORTED int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return SafeOpen(AT_FDCWD, path, flags, mode);
}

EXPORTED int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return SafeOpen(AT_FDCWD, path, flags, mode);
}

EXPORTED int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return SafeOpen(folder, path, flags, mode);
}

EXPORTED int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return SafeOpen(folder, path, flags, mode);
}

/* What fortified callers use when they give no mode. */
EXPORTED int __open_2(const char* path, int flags) { return SafeOpen(AT_FDCWD, path, flags, 0); }
EXPORTED int __open64_2(const char* path, int flags) { return SafeOpen(AT_FDCWD, path, flags, 0); }
EXPORTED int __openat_2(int folder, const char* path, int flags) { return SafeOpen(folder, path, flags, 0); }
EXPORTED int __openat64_2(int folder, const char* path, int flags) { return SafeOpen(folder, path, flags, 0); }
