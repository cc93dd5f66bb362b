/*
 * Sends text straight to standard output or error with write calls, going on after a partial write
 * until no bytes remain or an error ends it.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/console.h"

namespace mefa {
namespace {

ConsoleWrite WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor inherited from the caller: wait for room.
      pollfd ready{descriptor, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    // A write that returns 0 sets no errno, so EIO supplies the words; without this exit the loop
    // could spin forever.
    return {false, std::strerror(written < 0 ? errno : EIO)};
  }
  return {};
}

}  // namespace

ConsoleWrite WriteStandardOutput(std::string_view text) { return WriteAll(STDOUT_FILENO, text); }

ConsoleWrite WriteStandardError(std::string_view text) { return WriteAll(STDERR_FILENO, text); }

}  // namespace mefa
