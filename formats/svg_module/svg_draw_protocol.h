/* What the programs and the drawing program (mefa-pix-svg-draw) share: the
   descriptors it is started with and the layout of the one shared area
   through which the document goes in and the squares come back. Plain C,
   like the module. */
#ifndef MEFA_SVG_DRAW_PROTOCOL_H
#define MEFA_SVG_DRAW_PROTOCOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEFA_SVG_DRAW_PROGRAM "mefa-pix-svg-draw"
#define MEFA_SVG_DRAW_MAGIC 0x4d535644u

/* The drawing program's descriptors; every other one is closed, apart from
   standard input and output (/dev/null) and standard error. */
enum {
  MEFA_SVG_DRAW_AREA_FD = 3,   /* the shared area, a sealed memfd */
  MEFA_SVG_DRAW_END_FD = 4,    /* write end of a pipe: its end of file says the program ended */
  MEFA_SVG_DRAW_FOLDER_FD = 5, /* the document's real folder, O_PATH */
  MEFA_SVG_DRAW_FIRST_FREE_FD = 6
};

/* Statuses beyond MefaSvgStatus. */
enum {
  MEFA_SVG_DRAW_NO_MODULE = 100, /* the module could not be loaded; message says why */
  MEFA_SVG_DRAW_NO_SANDBOX = 101 /* the kernel has Landlock but refused the rules */
};

/* At the start of the area; then size_count int32 sides, the document at
   document_offset, and the squares (premultiplied BGRA, one after another,
   in the order of the sides) at pixels_offset. */
typedef struct MefaSvgDrawHeader {
  /* Written by the program before the start. */
  uint32_t magic;
  uint32_t size_count;
  uint64_t document_offset;
  uint64_t document_bytes;
  uint64_t pixels_offset;
  uint32_t cpu_seconds;
  uint32_t address_mebibytes;
  /* Written by the drawing program. */
  int32_t finished; /* 0 until the work ran to its end */
  int32_t status;   /* MefaSvgStatus or one of the above */
  int32_t sandbox;  /* the Landlock ABI in force, 0 with none */
  int32_t filtered; /* 1 with the system call filter in force */
  double width;
  double height;
  char message[1024];
} MefaSvgDrawHeader;

#ifdef __cplusplus
}
#endif

#endif
