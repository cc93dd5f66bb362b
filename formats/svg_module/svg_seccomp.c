/* A seccomp filter for the drawing process, beside Landlock: it refuses
   the system calls a drawing never needs and an exploited library would
   want first, above all those no Landlock right covers. */
#define _GNU_SOURCE
#include "formats/svg_module/svg_seccomp.h"

#include <endian.h>
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#if defined(__x86_64__)
#define MEFA_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define MEFA_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

#ifdef MEFA_AUDIT_ARCH

/* Numbers newer than Debian 12's headers, the same on both processors. */
enum { kNrFchmodat2 = 452, kNrSetxattrat = 463, kNrRemovexattrat = 466 };

typedef struct Refusal {
  unsigned number;
  int error;
} Refusal;

static const Refusal kRefusals[] = {
    /* Sockets of every family: Landlock rules on some ports and on named
       Unix sockets, never on making a socket. */
    {__NR_socket, EACCES},
    {__NR_socketpair, EACCES},
    /* io_uring's operations (a socket among them) are system calls that
       never pass this filter. Absent, as where a kernel turns it off. */
    {__NR_io_uring_setup, ENOSYS},
    {__NR_io_uring_enter, ENOSYS},
    {__NR_io_uring_register, ENOSYS},
    /* New processes, which would outlive the drawing, and programs; new
       namespaces. clone3 is absent, so that the C library starts threads
       with clone, whose flags the filter can read (below). */
#ifdef __NR_fork
    {__NR_fork, EACCES},
    {__NR_vfork, EACCES},
#endif
    {__NR_clone3, ENOSYS},
    {__NR_execve, EACCES},
    {__NR_execveat, EACCES},
    {__NR_unshare, EACCES},
    {__NR_setns, EACCES},
    /* A file's mode, owner, extended attributes (access lists among them)
       and times: no Landlock right covers them. */
#ifdef __NR_chmod
    {__NR_chmod, EACCES},
    {__NR_chown, EACCES},
    {__NR_lchown, EACCES},
    {__NR_utime, EACCES},
    {__NR_utimes, EACCES},
    {__NR_futimesat, EACCES},
#endif
    {__NR_fchmod, EACCES},
    {__NR_fchmodat, EACCES},
    {kNrFchmodat2, EACCES},
    {__NR_fchown, EACCES},
    {__NR_fchownat, EACCES},
    {__NR_utimensat, EACCES},
    {__NR_setxattr, EACCES},
    {__NR_lsetxattr, EACCES},
    {__NR_fsetxattr, EACCES},
    {kNrSetxattrat, EACCES},
    {__NR_removexattr, EACCES},
    {__NR_lremovexattr, EACCES},
    {__NR_fremovexattr, EACCES},
    {kNrRemovexattrat, EACCES},
    /* Reaching into other processes, and the kernel's larger surfaces. */
    {__NR_ptrace, EACCES},
    {__NR_process_vm_readv, EACCES},
    {__NR_process_vm_writev, EACCES},
    {__NR_bpf, EACCES},
    {__NR_perf_event_open, EACCES},
    {__NR_userfaultfd, EACCES},
    {__NR_keyctl, EACCES},
    {__NR_add_key, EACCES},
    {__NR_request_key, EACCES},
};

enum { kMostInstructions = 16 + 2 * sizeof kRefusals / sizeof *kRefusals };

/* The low half of the first argument, where clone's flags are. */
#if __BYTE_ORDER == __LITTLE_ENDIAN
#define MEFA_FIRST_ARGUMENT_LOW offsetof(struct seccomp_data, args[0])
#else
#define MEFA_FIRST_ARGUMENT_LOW (offsetof(struct seccomp_data, args[0]) + 4)
#endif

static struct sock_filter Refuse(int error) {
  const struct sock_filter refuse = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((unsigned)error & SECCOMP_RET_DATA));
  return refuse;
}

/* The instructions, in `program`; returns how many. */
static unsigned short Build(struct sock_filter* program) {
  unsigned short n = 0;
  /* Another processor's numbers (i386 through int 0x80) name other calls:
     the process ends. */
  program[n++] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch));
  program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, MEFA_AUDIT_ARCH, 1, 0);
  program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  program[n++] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
#if defined(__x86_64__)
  /* x32 numbers (bit 30) reach the same calls under other numbers. */
  program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1);
#else
  program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0xffffffffu, 0, 1);
#endif
  program[n++] = Refuse(EACCES);
  for (size_t i = 0; i < sizeof kRefusals / sizeof *kRefusals; ++i) {
    program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kRefusals[i].number, 0, 1);
    program[n++] = Refuse(kRefusals[i].error);
  }
  /* clone makes threads (CLONE_THREAD: librsvg's filter worker) and
     nothing else. */
  program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 3);
  program[n++] = (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, MEFA_FIRST_ARGUMENT_LOW);
  program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0);
  program[n++] = Refuse(EACCES);
  program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  return n;
}

#endif

int MefaEnterSeccomp(void) {
#ifdef MEFA_AUDIT_ARCH
  struct sock_filter filter[kMostInstructions];
  struct sock_fprog program = {Build(filter), filter};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return 0;
#endif
}
