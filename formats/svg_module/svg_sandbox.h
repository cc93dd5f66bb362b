/* The drawing program's kernel sandbox (Landlock). */
#ifndef MEFA_SVG_SANDBOX_H
#define MEFA_SVG_SANDBOX_H

#ifdef __cplusplus
extern "C" {
#endif

/* The Landlock ABI this kernel offers, 0 without Landlock. */
int MefaLandlockAbi(void);

/* From here on this process may read only below `folder_fd` (an O_PATH
   folder) and the fonts, their configuration and the picture loaders
   librsvg reads, and use no other right the kernel's Landlock knows: it
   may write nothing and, where the ABI has the rights, use no TCP or UDP
   port, reach no Unix socket and signal no other process. Returns the ABI
   in force, 0 on a kernel without Landlock, -1 when the kernel has it but
   the rules could not be put in force. */
int MefaEnterSandbox(int folder_fd);

#ifdef __cplusplus
}
#endif

#endif
