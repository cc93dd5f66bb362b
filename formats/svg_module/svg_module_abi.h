/* The C interface between the programs and the SVG module, which they load
   at run time so that librsvg and its libraries are mapped only when an SVG
   is converted. Plain C: the module and the programs need not share a C++
   runtime. */
#ifndef MEFA_SVG_MODULE_ABI_H
#define MEFA_SVG_MODULE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEFA_SVG_ABI_VERSION 1u
/* The one symbol the module exports. */
#define MEFA_SVG_ENTRY_NAME "mefa_svg_module_v1"

enum MefaSvgStatus {
  MEFA_SVG_OK = 0,
  MEFA_SVG_INVALID = 1, /* not a document librsvg accepts; message says why */
  MEFA_SVG_NO_SIZE = 2, /* neither a width and height in absolute units nor a viewBox */
  MEFA_SVG_FAILED = 3   /* rendering failed; message says why */
};

/* What check_scripting found: the first thing in the document, in its
   order, that a browser opening the file would run or that could carry
   such a thing. */
enum MefaSvgScripting {
  MEFA_SVG_SCRIPTING_UNCHECKED = 0,   /* not looked at */
  MEFA_SVG_SCRIPTING_NONE = 1,        /* looked at: nothing */
  MEFA_SVG_SCRIPTING_UNREADABLE = 2,  /* not namespace-well-formed XML, or over the parser's limits */
  MEFA_SVG_SCRIPTING_SCRIPT = 3,      /* a script (or handler, listener) element */
  MEFA_SVG_SCRIPTING_EVENT = 4,       /* an on... attribute, declared or animated */
  MEFA_SVG_SCRIPTING_LINK = 5,        /* a javascript: (or vbscript:) URL in any attribute */
  MEFA_SVG_SCRIPTING_FOREIGN = 6,     /* a foreignObject element */
  MEFA_SVG_SCRIPTING_HTML = 7,        /* an element in the XHTML namespace */
  MEFA_SVG_SCRIPTING_STYLESHEET = 8   /* an xml-stylesheet instruction (XSLT can make a page) */
};

typedef struct MefaSvgDocument MefaSvgDocument;

typedef struct MefaSvgModule {
  uint32_t abi_version;
  uint32_t struct_size;
  /* Parses `size` bytes. `base_path` is the file's absolute path: hrefs
     resolve against it and may reach only files in its folder or below;
     other schemes than data: are refused. On success, *width and *height
     are the document's viewport in pixels at 96 dpi (finite, positive). */
  int (*open)(const uint8_t* data, size_t size, const char* base_path, MefaSvgDocument** document, double* width,
              double* height, char* message, size_t message_size);
  /* Clears a side x side surface of premultiplied BGRA (stride 4 * side)
     and draws the viewport into the rectangle x, y, w, h of it. */
  int (*render)(MefaSvgDocument* document, int side, double x, double y, double w, double h, uint8_t* pixels,
                char* message, size_t message_size);
  void (*close)(MefaSvgDocument* document);
  /* Parses `size` bytes as XML, loading nothing (no DTD, no external
     entity, no network), and says whether they hold scripting: a
     MefaSvgScripting. */
  int (*check_scripting)(const uint8_t* data, size_t size);
} MefaSvgModule;

typedef const MefaSvgModule* (*MefaSvgEntry)(void);

const MefaSvgModule* mefa_svg_module_v1(void);

#ifdef __cplusplus
}
#endif

#endif
