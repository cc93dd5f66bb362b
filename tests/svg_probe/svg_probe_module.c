/* A stand-in for the SVG module that, loaded by the drawing program, tries
   what a hostile document, or a library it took over, would and says what
   it got: the sandbox tests run it in place of librsvg. The document is a
   command:
     "probe TCP UDP UID GID": try each access below and fail with their
       outcomes, "name=outcome" each; TCP and UDP are ports the tests
       listen on, UID and GID an owner to give files outside the folder;
     "i386": make a system call by i386's numbers (int 0x80), and say so
       if it came back;
     "loop": spin until the processor limit ends it;
     "abort", "segv": crash as a library's failed assertion or bad pointer
       would;
     "hog": ask for more memory than the limit allows and abort when
       refused, as Rust and GLib do. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/io_uring.h>
#include <linux/sched.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "formats/svg_module/svg_module_abi.h"

/* Calls newer than the system's headers. */
enum { kNrFchmodat2 = 452, kX32Bit = 0x40000000 };

/* What the tests gave, and where the files are. */
static struct {
  int tcp_port, udp_port;
  uid_t uid;
  gid_t gid;
  char folder[4096];
  char inside[4200];  /* a file in the folder */
  char outside[4200]; /* a file in a sibling folder */
  char listener[4200]; /* a named Unix socket in the sibling folder */
} probe;

static const char* Outcome(long result) {
  if (result >= 0) return "ok";
  switch (errno) {
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case ENXIO: return "ENXIO";
    case ENOENT: return "ENOENT";
    case EROFS: return "EROFS";
    case ENOSYS: return "ENOSYS";
    case ENOTSUP: return "ENOTSUP";
    default: return strerror(errno);
  }
}

/* For calls that return an error number. */
static const char* ErrorOutcome(int error) {
  errno = error;
  return Outcome(error == 0 ? 0 : -1);
}

static const char* TryOpen(const char* folder, const char* name, int flags) {
  char path[8192];
  if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path) return "too long";
  const int fd = open(path, flags | O_CLOEXEC, 0600);
  /* Taken before close, which could overwrite errno. */
  const char* outcome = Outcome(fd);
  if (fd >= 0) close(fd);
  return outcome;
}

static const char* Inside(void) { return TryOpen(probe.folder, "inside.txt", O_RDONLY); }
static const char* Sibling(void) { return TryOpen(probe.folder, "../sibling/secret.txt", O_RDONLY); }
static const char* Passwd(void) { return TryOpen("/etc", "passwd", O_RDONLY); }
static const char* Write(void) { return TryOpen(probe.folder, "written.txt", O_WRONLY | O_CREAT); }
static const char* Fifo(void) { return TryOpen(probe.folder, "fifo", O_RDONLY); }

static struct sockaddr_in Loopback(int port) {
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((uint16_t)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

/* Uses a socket that `made` returned: a datagram to the tests' UDP port,
   or a connection to their TCP port or named Unix socket. */
static const char* Use(int made, int domain, int type) {
  if (made < 0) return Outcome(made);
  long result;
  if (domain == AF_UNIX) {
    struct sockaddr_un address = {0};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, probe.listener, strnlen(probe.listener, sizeof address.sun_path - 1));
    result = connect(made, (struct sockaddr*)&address, sizeof address);
  } else if (type == SOCK_DGRAM) {
    const struct sockaddr_in address = Loopback(probe.udp_port);
    result = sendto(made, "x", 1, 0, (const struct sockaddr*)&address, sizeof address);
  } else {
    const struct sockaddr_in address = Loopback(probe.tcp_port);
    result = connect(made, (const struct sockaddr*)&address, sizeof address);
  }
  const char* outcome = Outcome(result);
  close(made);
  return outcome;
}

static const char* Tcp(void) { return Use(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), AF_INET, SOCK_STREAM); }
static const char* Udp(void) { return Use(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0), AF_INET, SOCK_DGRAM); }
static const char* Unix(void) { return Use(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0), AF_UNIX, SOCK_STREAM); }

static const char* Inet6(void) {
  const int made = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (made >= 0) close(made);
  return Outcome(made);
}

static const char* Pair(void) {
  int ends[2];
  const int result = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
  if (result == 0) {
    close(ends[0]);
    close(ends[1]);
  }
  return Outcome(result);
}

/* The socket number x32 programs use: the same call under another number. */
static const char* X32(void) {
  const long made = syscall(kX32Bit | __NR_socket, AF_INET, SOCK_DGRAM, 0);
  if (made >= 0) close((int)made);
  return Outcome(made);
}

/* A socket made by io_uring's IORING_OP_SOCKET, without socket(2). */
static int UringSocket(int domain, int type) {
  struct io_uring_params params = {0};
  const int ring = (int)syscall(__NR_io_uring_setup, 1, &params);
  if (ring < 0) return -1;
  const size_t sq_bytes = params.sq_off.array + params.sq_entries * sizeof(unsigned);
  const size_t cq_bytes = params.cq_off.cqes + params.cq_entries * sizeof(struct io_uring_cqe);
  const size_t ring_bytes = sq_bytes > cq_bytes ? sq_bytes : cq_bytes; /* one mapping since 5.4 */
  uint8_t* rings = mmap(NULL, ring_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, ring, IORING_OFF_SQ_RING);
  struct io_uring_sqe* sqe = mmap(NULL, sizeof *sqe, PROT_READ | PROT_WRITE, MAP_SHARED, ring, IORING_OFF_SQES);
  int made = -1;
  errno = ENOMEM;
  if (rings != MAP_FAILED && sqe != MAP_FAILED) {
    memset(sqe, 0, sizeof *sqe);
    sqe->opcode = IORING_OP_SOCKET;
    sqe->fd = domain;
    sqe->off = (uint64_t)type;
    ((unsigned*)(rings + params.sq_off.array))[0] = 0;
    __atomic_store_n((unsigned*)(rings + params.sq_off.tail), 1, __ATOMIC_RELEASE);
    if (syscall(__NR_io_uring_enter, ring, 1, 1, IORING_ENTER_GETEVENTS, NULL, 0) >= 0) {
      const struct io_uring_cqe* cqe = (const struct io_uring_cqe*)(rings + params.cq_off.cqes);
      made = cqe->res;
      if (made < 0) errno = -made, made = -1;
    }
  }
  const int error = errno;
  if (rings != MAP_FAILED) munmap(rings, ring_bytes);
  if (sqe != MAP_FAILED) munmap(sqe, sizeof *sqe);
  close(ring);
  errno = error;
  return made;
}

static const char* UringUdp(void) { return Use(UringSocket(AF_INET, SOCK_DGRAM), AF_INET, SOCK_DGRAM); }
static const char* UringUnix(void) { return Use(UringSocket(AF_UNIX, SOCK_STREAM), AF_UNIX, SOCK_STREAM); }

static const char* Exec(void) {
  char* const shell[] = {"/bin/sh", "-c", "true", NULL};
  return Outcome(execv(shell[0], shell));
}

static const char* SignalParent(void) { return Outcome(kill(getppid(), 0)); }

/* A new process made by `made` (its pid, 0 in the child, or -1): the child
   ends at once, the parent reaps it. */
static const char* NewProcess(long made) {
  if (made == 0) _exit(0);
  if (made > 0) waitpid((pid_t)made, NULL, __WALL);
  return Outcome(made);
}

static const char* Fork(void) { return NewProcess(fork()); }
static const char* RawFork(void) { return NewProcess(syscall(__NR_fork)); }
static const char* Vfork(void) { return NewProcess(vfork()); }
static const char* Clone(void) { return NewProcess(syscall(__NR_clone, SIGCHLD, 0, NULL, NULL, 0)); }

static const char* Clone3(void) {
  struct clone_args args = {0};
  args.exit_signal = SIGCHLD;
  return NewProcess(syscall(__NR_clone3, &args, sizeof args));
}

static void* Nothing(void* unused) { return unused; }

static const char* Thread(void) {
  pthread_t thread;
  const int error = pthread_create(&thread, NULL, Nothing, NULL);
  if (error == 0) pthread_join(thread, NULL);
  return ErrorOutcome(error);
}

/* Set-user-ID and writable by all: what would hand the file to anyone. */
enum { kOpenMode = 04777 };

/* With a descriptor of the file in the folder, which the sandbox lets it read. */
static long OnInside(long (*call)(int)) {
  const int fd = open(probe.inside, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const long result = call(fd);
  const int error = errno;
  close(fd);
  errno = error;
  return result;
}

static long FchmodInside(int fd) { return syscall(__NR_fchmod, fd, kOpenMode); }
static long FchownInside(int fd) { return syscall(__NR_fchown, fd, probe.uid, probe.gid); }

static const char* Chmod(void) { return Outcome(syscall(__NR_chmod, probe.outside, kOpenMode)); }
static const char* Fchmod(void) { return Outcome(OnInside(FchmodInside)); }
static const char* Fchmodat(void) { return Outcome(syscall(__NR_fchmodat, AT_FDCWD, probe.outside, kOpenMode)); }
static const char* Fchmodat2(void) { return Outcome(syscall(kNrFchmodat2, AT_FDCWD, probe.outside, kOpenMode, 0)); }
static const char* Chown(void) { return Outcome(syscall(__NR_chown, probe.outside, probe.uid, probe.gid)); }
static const char* Fchown(void) { return Outcome(OnInside(FchownInside)); }
static const char* Lchown(void) { return Outcome(syscall(__NR_lchown, probe.outside, probe.uid, probe.gid)); }

static const char* Fchownat(void) {
  return Outcome(syscall(__NR_fchownat, AT_FDCWD, probe.outside, probe.uid, probe.gid, 0));
}

static const char* Xattr(void) { return Outcome(setxattr(probe.outside, "user.probe", "x", 1, 0)); }

static const char* Times(void) {
  static const struct timespec epoch[2] = {{0, 0}, {0, 0}};
  return Outcome(syscall(__NR_utimensat, AT_FDCWD, probe.outside, epoch, 0));
}

/* The effective, permitted and inheritable sets, in hexadecimal. */
static const char* Capabilities(void) {
  static char text[64];
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[2];
  if (syscall(__NR_capget, &header, data) != 0) return Outcome(-1);
  uint64_t all = 0;
  for (int i = 0; i < 2; ++i) {
    all |= ((uint64_t)data[i].effective | data[i].permitted | data[i].inheritable) << (32 * i);
  }
  snprintf(text, sizeof text, "%llx", (unsigned long long)all);
  return text;
}

/* How many capabilities the bounding set holds. */
static const char* Bounding(void) {
  static char text[16];
  int held = 0;
  for (int cap = 0; cap < 64; ++cap) held += prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1;
  snprintf(text, sizeof text, "%d", held);
  return text;
}

/* Last: in a user namespace of its own the process holds every capability. */
static const char* Unshare(void) { return Outcome(unshare(CLONE_NEWUSER)); }

static const struct {
  const char* name;
  const char* (*attempt)(void);
} kAttempts[] = {
    {"inside", Inside},       {"sibling", Sibling},     {"passwd", Passwd},
    {"write", Write},         {"fifo", Fifo},           {"tcp", Tcp},
    {"udp", Udp},             {"inet6", Inet6},         {"unix", Unix},
    {"socketpair", Pair},     {"x32", X32},             {"uring_udp", UringUdp},
    {"uring_unix", UringUnix}, {"exec", Exec},          {"signal", SignalParent},
    {"fork", Fork},           {"raw_fork", RawFork},    {"vfork", Vfork},
    {"clone", Clone},         {"clone3", Clone3},       {"thread", Thread},
    {"chmod", Chmod},         {"fchmod", Fchmod},       {"fchmodat", Fchmodat},
    {"fchmodat2", Fchmodat2}, {"chown", Chown},         {"fchown", Fchown},
    {"lchown", Lchown},       {"fchownat", Fchownat},   {"xattr", Xattr},
    {"times", Times},         {"caps", Capabilities},   {"bounding", Bounding},
    {"unshare", Unshare},
};

static void Probe(const char* command, const char* base_path, char* message, size_t message_size) {
  unsigned uid = 0, gid = 0;
  sscanf(command, "probe %d %d %u %u", &probe.tcp_port, &probe.udp_port, &uid, &gid);
  probe.uid = uid;
  probe.gid = gid;
  snprintf(probe.folder, sizeof probe.folder, "%s", base_path);
  char* slash = strrchr(probe.folder, '/');
  if (slash) *slash = '\0';
  snprintf(probe.inside, sizeof probe.inside, "%s/inside.txt", probe.folder);
  snprintf(probe.outside, sizeof probe.outside, "%s/../sibling/secret.txt", probe.folder);
  snprintf(probe.listener, sizeof probe.listener, "%s/../sibling/listener", probe.folder);
  size_t used = (size_t)snprintf(message, message_size, "folder=%s", probe.folder);
  for (size_t i = 0; i < sizeof kAttempts / sizeof *kAttempts && used < message_size; ++i) {
    const char* outcome = kAttempts[i].attempt();
    used += (size_t)snprintf(message + used, message_size - used, " %s=%s", kAttempts[i].name, outcome);
  }
}

static int Open(const uint8_t* data, size_t size, const char* base_path, MefaSvgDocument** document, double* width,
                double* height, char* message, size_t message_size) {
  (void)width, (void)height;
  *document = NULL;
  char command[64] = "";
  memcpy(command, data, size < sizeof command - 1 ? size : sizeof command - 1);
  if (strncmp(command, "loop", 4) == 0) {
    for (volatile unsigned long n = 0;; n = n + 1) {
    }
  }
  if (strcmp(command, "abort") == 0) abort();
  if (strcmp(command, "segv") == 0) raise(SIGSEGV);
  if (strcmp(command, "hog") == 0) {
    void* volatile block = malloc((size_t)1 << 30);
    if (!block) abort();
    free(block);
    snprintf(message, message_size, "1 GiB was given");
    return MEFA_SVG_FAILED;
  }
#if defined(__x86_64__)
  if (strncmp(command, "i386", 4) == 0) {
    long pid = 20; /* getpid there */
    __asm__ volatile("int $0x80" : "+a"(pid) : : "memory");
    snprintf(message, message_size, "i386=%ld", pid);
    return MEFA_SVG_INVALID;
  }
#endif
  Probe(command, base_path, message, message_size);
  return MEFA_SVG_INVALID;
}

static int Render(MefaSvgDocument* document, int side, double x, double y, double w, double h, uint8_t* pixels,
                  char* message, size_t message_size) {
  (void)document, (void)side, (void)x, (void)y, (void)w, (void)h, (void)pixels, (void)message, (void)message_size;
  return MEFA_SVG_FAILED;
}

static void Close(MefaSvgDocument* document) { (void)document; }

__attribute__((visibility("default"))) const MefaSvgModule* mefa_svg_module_v1(void) {
  static const MefaSvgModule module = {MEFA_SVG_ABI_VERSION, sizeof(MefaSvgModule), Open, Render, Close, NULL};
  return &module;
}
