/* The drawing program's system call filter (seccomp). */
#ifndef MEFA_SVG_SECCOMP_H
#define MEFA_SVG_SECCOMP_H

#ifdef __cplusplus
extern "C" {
#endif

/* Needs no_new_privs set first. Returns 1 when the filter is in force, 0
   where it is not built for this processor or the kernel refused it. */
int MefaEnterSeccomp(void);

#ifdef __cplusplus
}
#endif

#endif
