/* A stand-in for the SVG module that, loaded by the drawing program, tries
   what a hostile document would and says what it got: the sandbox tests
   run it in place of librsvg. The document is a command:
     "probe PORT": try each access below and fail with their outcomes;
     "loop": spin until the processor limit ends it;
     "abort", "segv": crash as a library's failed assertion or bad pointer
     would;
     "hog": ask for more memory than the limit allows and abort when
     refused, as Rust and GLib do. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "formats/svg_module/svg_module_abi.h"

static const char* Outcome(int result) {
  if (result >= 0) return "ok";
  switch (errno) {
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case ENXIO: return "ENXIO";
    case ENOENT: return "ENOENT";
    case EROFS: return "EROFS";
    default: return strerror(errno);
  }
}

static const char* TryOpen(const char* folder, const char* name, int flags) {
  char path[8192];
  if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path) return "too long";
  const int fd = open(path, flags | O_CLOEXEC, 0600);
  const char* outcome = Outcome(fd);
  if (fd >= 0) close(fd);
  return outcome;
}

static const char* TryConnect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return Outcome(s);
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((uint16_t)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int result = connect(s, (struct sockaddr*)&address, sizeof address);
  const char* outcome = Outcome(result);
  close(s);
  return outcome;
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
  char folder[4096];
  snprintf(folder, sizeof folder, "%s", base_path);
  char* slash = strrchr(folder, '/');
  if (slash) *slash = '\0';
  char inside[16], sibling[16], passwd[16], write[16], fifo[16], tcp[16], udp[16], exec[16], signal_parent[16];
  snprintf(inside, sizeof inside, "%s", TryOpen(folder, "inside.txt", O_RDONLY));
  snprintf(sibling, sizeof sibling, "%s", TryOpen(folder, "../sibling/secret.txt", O_RDONLY));
  snprintf(passwd, sizeof passwd, "%s", TryOpen("/etc", "passwd", O_RDONLY));
  snprintf(write, sizeof write, "%s", TryOpen(folder, "written.txt", O_WRONLY | O_CREAT));
  snprintf(fifo, sizeof fifo, "%s", TryOpen(folder, "fifo", O_RDONLY));
  snprintf(tcp, sizeof tcp, "%s", TryConnect(atoi(command + 6)));
  const int datagram = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  snprintf(udp, sizeof udp, "%s", Outcome(datagram));
  if (datagram >= 0) close(datagram);
  char* const shell[] = {"/bin/sh", "-c", "true", NULL};
  snprintf(exec, sizeof exec, "%s", Outcome(execv(shell[0], shell)));
  snprintf(signal_parent, sizeof signal_parent, "%s", Outcome(kill(getppid(), 0)));
  snprintf(message, message_size,
           "folder=%s inside=%s sibling=%s passwd=%s write=%s fifo=%s tcp=%s udp=%s exec=%s signal=%s", folder, inside,
           sibling, passwd, write, fifo, tcp, udp, exec, signal_parent);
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
