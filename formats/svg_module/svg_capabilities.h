/* The drawing process's capabilities, which it gives up before drawing. */
#ifndef MEFA_SVG_CAPABILITIES_H
#define MEFA_SVG_CAPABILITIES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Empties every capability set of this process: effective, permitted,
   inheritable, ambient, and the bounding set where it may (which takes
   CAP_SETPCAP; without it there is nothing the set could still give, as
   exec is refused and no_new_privs set). Returns 0 when no capability is
   left in the first four, -1 otherwise. */
int MefaDropCapabilities(void);

#ifdef __cplusplus
}
#endif

#endif
