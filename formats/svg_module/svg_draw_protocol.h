/* What the programs and the drawing program (mefa-pix-svg-draw) share.

   The programs start the drawing program once, on their first SVG, with
   one end of a control socket. It loads the module (some fifty libraries,
   tens of milliseconds), says whether that worked, and then, for each
   drawing the programs send it, forks a drawing process of its own: that
   process keeps only the drawing's shared area and folder, takes its
   limits, shuts itself into the sandbox and draws. Forking a process that
   already loaded the module costs a fraction of a millisecond; the
   drawing program has one thread, so the fork is safe. It ends when the
   programs close the control socket (also when they die), and its drawing
   processes die with it.

   Plain C, like the module. */
#ifndef MEFA_SVG_DRAW_PROTOCOL_H
#define MEFA_SVG_DRAW_PROTOCOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEFA_SVG_DRAW_PROGRAM "mefa-pix-svg-draw"
#define MEFA_SVG_DRAW_MAGIC 0x4d535644u

/* The drawing program's control socket (SOCK_SEQPACKET); every other
   descriptor is closed, apart from standard input, output and error, all
   three /dev/null. */
#define MEFA_SVG_DRAW_CONTROL_FD 3

/* A drawing process's descriptors; every other one is closed. */
enum {
  MEFA_SVG_DRAW_AREA_FD = 3,   /* the shared area, a sealed memfd */
  MEFA_SVG_DRAW_FOLDER_FD = 4, /* the document's real folder, O_PATH */
  MEFA_SVG_DRAW_FIRST_FREE_FD = 5
};

/* The drawing program's first message on the control socket. */
typedef struct MefaSvgDrawHello {
  int32_t status; /* MEFA_SVG_OK, or MEFA_SVG_DRAW_NO_MODULE */
  char message[1024];
} MefaSvgDrawHello;

/* A drawing, on the control socket: the document's name in its folder
   (the data, NUL-terminated) and three descriptors: the drawing's own
   socket (on which the drawing program sends the drawing process's wait
   status when it ended, and which the programs close to have it killed),
   the shared area and the folder. */
enum { MEFA_SVG_DRAW_JOB_FDS = 3 };

/* Statuses beyond MefaSvgStatus. */
enum {
  MEFA_SVG_DRAW_NO_MODULE = 100, /* the module could not be loaded; message says why */
  MEFA_SVG_DRAW_NO_SANDBOX = 101 /* the kernel has Landlock but refused the rules */
};

/* At the start of the area; then size_count int32 sides, the document at
   document_offset, and the squares (premultiplied BGRA, one after another,
   in the order of the sides) at pixels_offset. */
typedef struct MefaSvgDrawHeader {
  /* Written by the programs before the drawing. */
  uint32_t magic;
  uint32_t size_count;
  uint64_t document_offset;
  uint64_t document_bytes;
  uint64_t pixels_offset;
  uint32_t cpu_seconds;
  uint32_t address_mebibytes;
  uint32_t check_scripting; /* 1: draw nothing, look for scripting instead */
  /* Written by the drawing process. */
  int32_t finished;      /* 0 until the work ran to its end */
  int32_t status;        /* MefaSvgStatus or one of the above */
  int32_t sandbox;       /* the Landlock ABI in force, 0 with none */
  int32_t filtered;      /* 1 with the system call filter in force */
  int32_t scripting;     /* a MefaSvgScripting, when asked for */
  int32_t out_of_memory; /* 1 once an allocation failed: an abort that
                            follows is the memory limit, not a crash */
  double width;
  double height;
  char message[1024];
} MefaSvgDrawHeader;

#ifdef __cplusplus
}
#endif

#endif
