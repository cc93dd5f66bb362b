/* mefa-pix-svg-draw: loads the SVG module once, then forks a drawing
   process for each drawing the programs send (svg_draw_protocol.h). A
   drawing process takes its limits and shuts itself into the sandbox
   before it reads a byte of the document.
   Usage (by the programs only): mefa-pix-svg-draw MODULE */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/svg_module/svg_allocation_watch.h"
#include "formats/svg_module/svg_capabilities.h"
#include "formats/svg_module/svg_draw_protocol.h"
#include "formats/svg_module/svg_module_abi.h"
#include "formats/svg_module/svg_placement.h"
#include "formats/svg_module/svg_sanitized.h"
#include "formats/svg_module/svg_sandbox.h"
#include "formats/svg_module/svg_seccomp.h"

static void Say(MefaSvgDrawHeader* header, int status, const char* text) {
  header->status = status;
  snprintf(header->message, sizeof header->message, "%s", text);
}

static void Limit(int resource, rlim_t soft, rlim_t hard) {
  const struct rlimit limit = {soft, hard};
  setrlimit(resource, &limit);
}

static void TakeLimits(const MefaSvgDrawHeader* header) {
  /* Past the soft limit SIGXCPU ends the process, past the hard one SIGKILL. */
  Limit(RLIMIT_CPU, header->cpu_seconds, (rlim_t)header->cpu_seconds + 1);
  Limit(RLIMIT_CORE, 0, 0);
  Limit(RLIMIT_FSIZE, 0, 0);
#ifndef MEFA_SANITIZED
  /* The sanitizers reserve terabytes of address space up front. */
  const rlim_t address_space = (rlim_t)header->address_mebibytes << 20;
  Limit(RLIMIT_AS, address_space, address_space);
#endif
}

/* The area, or NULL when it is not one the programs made. */
static MefaSvgDrawHeader* MapArea(size_t* bytes) {
  struct stat status;
  if (fstat(MEFA_SVG_DRAW_AREA_FD, &status) != 0 || (uint64_t)status.st_size < sizeof(MefaSvgDrawHeader)) return NULL;
  *bytes = (size_t)status.st_size;
  void* area = mmap(NULL, *bytes, PROT_READ | PROT_WRITE, MAP_SHARED, MEFA_SVG_DRAW_AREA_FD, 0);
  if (area == MAP_FAILED) return NULL;
  MefaSvgDrawHeader* header = area;
  const uint64_t sides_end = sizeof *header + (uint64_t)header->size_count * sizeof(int32_t);
  if (header->magic != MEFA_SVG_DRAW_MAGIC || header->size_count > 1024 || sides_end > *bytes ||
      header->document_offset < sides_end || header->document_offset > *bytes ||
      header->document_bytes > *bytes - header->document_offset || header->pixels_offset > *bytes) {
    return NULL;
  }
  return header;
}

static const MefaSvgModule* LoadModule(const char* path, MefaSvgDrawHello* hello) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  const MefaSvgEntry entry = library ? (MefaSvgEntry)dlsym(library, MEFA_SVG_ENTRY_NAME) : NULL;
  const MefaSvgModule* module = entry ? entry() : NULL;
  if (!module || module->abi_version != MEFA_SVG_ABI_VERSION || module->struct_size < sizeof(MefaSvgModule)) {
    hello->status = MEFA_SVG_DRAW_NO_MODULE;
    snprintf(hello->message, sizeof hello->message, "the SVG module %s cannot be used: %s", path,
             library ? "it is not this version's" : dlerror());
    return NULL;
  }
  return module;
}

static void Draw(const MefaSvgModule* module, MefaSvgDrawHeader* header, size_t bytes, const char* base_path) {
  uint8_t* area = (uint8_t*)header;
  const int32_t* sides = (const int32_t*)(area + sizeof *header);
  MefaSvgDocument* document = NULL;
  header->status = module->open(area + header->document_offset, header->document_bytes, base_path, &document,
                                &header->width, &header->height, header->message, sizeof header->message);
  if (header->status != MEFA_SVG_OK) return;
  uint64_t offset = header->pixels_offset;
  for (uint32_t i = 0; i < header->size_count && header->status == MEFA_SVG_OK; ++i) {
    const int side = sides[i];
    const uint64_t square = (uint64_t)side * (uint64_t)side * 4;
    if (side < 1 || side > 1024 || square > bytes - offset) {
      Say(header, MEFA_SVG_FAILED, "bad size");
      break;
    }
    const MefaSvgPlace place = MefaPlaceSvgViewport(header->width, header->height, side);
    header->status = module->render(document, side, place.x, place.y, place.width, place.height, area + offset,
                                    header->message, sizeof header->message);
    offset += square;
  }
  module->close(document);
}

/* Asked for when the document is to be published as it is: parsed here,
   where hostile documents are, never in the programs; and in a process of
   its own that draws nothing, so that a library the drawing subverted
   cannot vouch for the document. */
static void CheckScripting(const MefaSvgModule* module, MefaSvgDrawHeader* header) {
  const uint8_t* document = (const uint8_t*)header + header->document_offset;
  header->scripting = module->check_scripting ? module->check_scripting(document, header->document_bytes)
                                              : MEFA_SVG_SCRIPTING_UNREADABLE;
  header->status = MEFA_SVG_OK;
}

/* In the drawing process, from the fork on. */
static void DrawOne(const MefaSvgModule* module, pid_t server, int area_fd, int folder_fd, const char* name) {
  /* Dies with the drawing program; one that died before this line is noticed here. */
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != server) _exit(70);
  /* Only its own area and folder, on fixed numbers. */
  const int area = fcntl(area_fd, F_DUPFD, 64), folder = fcntl(folder_fd, F_DUPFD, 64);
  if (area < 0 || folder < 0 || dup2(area, MEFA_SVG_DRAW_AREA_FD) < 0 || dup2(folder, MEFA_SVG_DRAW_FOLDER_FD) < 0) {
    _exit(71);
  }
  syscall(SYS_close_range, MEFA_SVG_DRAW_FIRST_FREE_FD, ~0u, 0);
  size_t bytes = 0;
  MefaSvgDrawHeader* header = MapArea(&bytes);
  if (!header) _exit(65);
  header->out_of_memory = 0;
  MefaWatchAllocations(&header->out_of_memory);
  TakeLimits(header);
  char folder_path[PATH_MAX];
  char own[64];
  snprintf(own, sizeof own, "/proc/self/fd/%d", MEFA_SVG_DRAW_FOLDER_FD);
  const ssize_t length = readlink(own, folder_path, sizeof folder_path - 1);
  if (length <= 0) {
    Say(header, MEFA_SVG_FAILED, "the document's folder cannot be found");
    _exit(0);
  }
  folder_path[length] = '\0';
  char base_path[PATH_MAX + NAME_MAX + 2];
  snprintf(base_path, sizeof base_path, "%s%s%s", folder_path, strcmp(folder_path, "/") == 0 ? "" : "/", name);
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  const int privileged = MefaDropCapabilities() != 0;
  header->sandbox = MefaEnterSandbox(MEFA_SVG_DRAW_FOLDER_FD);
  header->filtered = MefaEnterSeccomp();
  if (header->sandbox < 0 || privileged) {
    Say(header, MEFA_SVG_DRAW_NO_SANDBOX, "the sandbox cannot be set up");
    _exit(0);
  }
  if (header->check_scripting) {
    CheckScripting(module, header);
  } else {
    Draw(module, header, bytes, base_path);
  }
  header->finished = 1;
  /* No exit handlers: the libraries' caches die with the process. */
  _exit(0);
}

/* A drawing process and what the programs wait on for it. */
typedef struct Job {
  pid_t pid;
  int pidfd;
  int socket; /* the programs' drawing socket */
  int killed;
} Job;

enum { kMostJobs = 1024 };

/* A drawing from the control socket: forks its process; 0 when the
   programs closed the socket. */
static int TakeJob(const MefaSvgModule* module, Job* jobs, int* count) {
  char name[NAME_MAX + 2] = "";
  union {
    struct cmsghdr header;
    char space[CMSG_SPACE(sizeof(int) * MEFA_SVG_DRAW_JOB_FDS)];
  } control;
  struct iovec data = {name, sizeof name - 1};
  struct msghdr message = {.msg_iov = &data, .msg_iovlen = 1, .msg_control = control.space,
                           .msg_controllen = sizeof control.space};
  const ssize_t got = recvmsg(MEFA_SVG_DRAW_CONTROL_FD, &message, MSG_CMSG_CLOEXEC);
  if (got == 0) return 0;
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  const struct cmsghdr* passed = CMSG_FIRSTHDR(&message);
  if (!passed || passed->cmsg_type != SCM_RIGHTS ||
      passed->cmsg_len != CMSG_LEN(sizeof(int) * MEFA_SVG_DRAW_JOB_FDS)) {
    return 1;
  }
  int fds[MEFA_SVG_DRAW_JOB_FDS];
  memcpy(fds, CMSG_DATA(passed), sizeof fds);
  name[got] = '\0';
  const pid_t server = getpid();
  const pid_t child = *count < kMostJobs ? fork() : -1;
  if (child == 0) DrawOne(module, server, fds[1], fds[2], name);
  close(fds[1]);
  close(fds[2]);
  const int pidfd = child > 0 ? (int)syscall(SYS_pidfd_open, child, 0) : -1;
  if (pidfd < 0) {
    /* Not started, or not to be watched: the programs see the socket close
       with no status. */
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, NULL, 0);
    }
    close(fds[0]);
    return 1;
  }
  fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  jobs[(*count)++] = (Job){child, pidfd, fds[0], 0};
  return 1;
}

/* The job's process ended: its wait status goes to the programs. */
static void EndJob(Job* jobs, int* count, int i) {
  int status = 0;
  while (waitpid(jobs[i].pid, &status, 0) < 0 && errno == EINTR) {
  }
  const int32_t sent = status;
  send(jobs[i].socket, &sent, sizeof sent, MSG_NOSIGNAL);
  close(jobs[i].socket);
  close(jobs[i].pidfd);
  jobs[i] = jobs[--*count];
}

/* Until the programs close the control socket (or poll fails). */
static void ServeUntilClosed(const MefaSvgModule* module, Job* jobs, int* count) {
  static struct pollfd watched[1 + 2 * kMostJobs];
  for (;;) {
    watched[0] = (struct pollfd){MEFA_SVG_DRAW_CONTROL_FD, POLLIN, 0};
    for (int i = 0; i < *count; ++i) {
      watched[1 + 2 * i] = (struct pollfd){jobs[i].pidfd, POLLIN, 0};
      watched[2 + 2 * i] = (struct pollfd){jobs[i].killed ? -1 : jobs[i].socket, POLLIN, 0};
    }
    if (poll(watched, (nfds_t)(1 + 2 * *count), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    /* From the end, so that removing a job moves only ones already seen. */
    for (int i = *count - 1; i >= 0; --i) {
      if (watched[1 + 2 * i].revents) {
        EndJob(jobs, count, i);
      } else if (watched[2 + 2 * i].revents) {
        /* The programs gave up on it (their wall-clock guard). */
        kill(jobs[i].pid, SIGKILL);
        jobs[i].killed = 1;
      }
    }
    if (watched[0].revents && !TakeJob(module, jobs, count)) return;
    if (watched[0].revents & (POLLHUP | POLLERR) && !(watched[0].revents & POLLIN)) return;
  }
}

static void Serve(const MefaSvgModule* module) {
  static Job jobs[kMostJobs];
  int count = 0;
  ServeUntilClosed(module, jobs, &count);
  /* The programs are going and wait for this program: none of its drawing
     processes may outlive it, even for the moment a parent-death signal
     takes. */
  while (count > 0) {
    kill(jobs[count - 1].pid, SIGKILL);
    EndJob(jobs, &count, count - 1);
  }
}

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  /* librsvg draws filters on a pool of a thread per processor, which
     spends the processor-time limit that many times faster and makes the
     limit depend on the machine. One drawing, one thread of work: -j is how
     the programs use many processors. Set before the module is loaded, and
     over whatever the caller's environment says. */
  setenv("RAYON_NUM_THREADS", "1", 1);
  MefaSvgDrawHello hello = {MEFA_SVG_OK, ""};
  const MefaSvgModule* module = LoadModule(argv[1], &hello);
  if (send(MEFA_SVG_DRAW_CONTROL_FD, &hello, sizeof hello, MSG_NOSIGNAL) != (ssize_t)sizeof hello || !module) _exit(0);
  /* Serve ends every drawing process when the programs close the socket;
     if this program is killed instead, each dies by its parent-death
     signal. No exit handlers: nothing to tidy. */
  Serve(module);
  _exit(0);
}
