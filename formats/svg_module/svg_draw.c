/* mefa-pix-svg-draw: draws one SVG document at each size asked for, started
   by the programs for every document (see svg_draw_protocol.h). It takes
   its limits first, loads the module, then shuts itself into the sandbox
   before it reads a byte of the document.
   Usage (by the programs only): mefa-pix-svg-draw MODULE PARENT_PID NAME */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/svg_module/svg_draw_protocol.h"
#include "formats/svg_module/svg_module_abi.h"
#include "formats/svg_module/svg_placement.h"
#include "formats/svg_module/svg_sandbox.h"
#include "formats/svg_module/svg_seccomp.h"

#if defined(__SANITIZE_ADDRESS__)
#define MEFA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEFA_SANITIZED 1
#endif
#endif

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

static const MefaSvgModule* LoadModule(const char* path, MefaSvgDrawHeader* header) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  const MefaSvgEntry entry = library ? (MefaSvgEntry)dlsym(library, MEFA_SVG_ENTRY_NAME) : NULL;
  const MefaSvgModule* module = entry ? entry() : NULL;
  if (!module || module->abi_version != MEFA_SVG_ABI_VERSION || module->struct_size < sizeof(MefaSvgModule)) {
    char text[sizeof header->message];
    snprintf(text, sizeof text, "the SVG module %s cannot be used: %s", path,
             library ? "it is not this version's" : dlerror());
    Say(header, MEFA_SVG_DRAW_NO_MODULE, text);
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
    if (side < 1 || side > 256 || square > bytes - offset) {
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

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  /* Dies with the program; one that died before this line is noticed here. */
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != (pid_t)strtol(argv[2], NULL, 10)) return 70;
  size_t bytes = 0;
  MefaSvgDrawHeader* header = MapArea(&bytes);
  if (!header) return 65;
  TakeLimits(header);
  const MefaSvgModule* module = LoadModule(argv[1], header);
  if (!module) _exit(0);
  char folder[PATH_MAX];
  char own[64];
  snprintf(own, sizeof own, "/proc/self/fd/%d", MEFA_SVG_DRAW_FOLDER_FD);
  const ssize_t length = readlink(own, folder, sizeof folder - 1);
  if (length <= 0) {
    Say(header, MEFA_SVG_FAILED, "the document's folder cannot be found");
    _exit(0);
  }
  folder[length] = '\0';
  char base_path[PATH_MAX + NAME_MAX + 2];
  snprintf(base_path, sizeof base_path, "%s%s%s", folder, strcmp(folder, "/") == 0 ? "" : "/", argv[3]);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  header->sandbox = MefaEnterSandbox(MEFA_SVG_DRAW_FOLDER_FD);
  header->filtered = MefaEnterSeccomp();
  if (header->sandbox < 0) {
    Say(header, MEFA_SVG_DRAW_NO_SANDBOX, "the sandbox cannot be set up");
    _exit(0);
  }
  /* What the libraries print: the programs report failures themselves. */
  if (nowhere >= 0) dup2(nowhere, STDERR_FILENO);
  Draw(module, header, bytes, base_path);
  header->finished = 1;
  /* No exit handlers: the libraries' caches die with the process. */
  _exit(0);
}
