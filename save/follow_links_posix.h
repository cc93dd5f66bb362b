// How a save walks folders on POSIX systems: one name at a time from an open
// folder, a link followed only when it is the user's own. The one rule for
// the link at a file's name and for the folders a set is written into.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace mefa::detail {

inline constexpr int kMaxLinkHops = 40;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A second descriptor of the same open folder. Fails with CreateFailure
// for `path_utf8`.
Descriptor DuplicateFolder(int folder, const std::string& path_utf8);

// The text of the link `name` in `folder`.
std::string ReadLinkAt(int folder, const std::string& name, const std::string& path_utf8);

// Refuses a link the user does not own (kForeignLinkNotFollowed).
void RefuseForeignLink(const struct stat& link, const std::string& path_utf8);

// Opens the folder `name` in `folder` without letting the kernel follow a
// link there: a link is checked where it sits and its text walked name by
// name, each link on the way checked in turn. A link that leads nowhere is
// refused (kLinkLeadsNowhere), as is the 41st link (`hops` counts them).
// Fails with CreateFailure for `path_utf8`.
Descriptor EnterFolder(int folder, const std::string& name, const std::string& path_utf8, int& hops);

// Opens the folder a link's text names (`folder`, relative to `base` unless
// absolute) in the same way.
Descriptor WalkFolder(int base, const std::filesystem::path& folder, const std::string& path_utf8, int& hops);

}  // namespace mefa::detail
