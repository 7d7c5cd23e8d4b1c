#pragma once

// An owned file descriptor, closed when its owner goes away.

#include <unistd.h>

#include <utility>

namespace vemo::registry {

class UniqueFd {  // move-only: declaring the move leaves the copies deleted
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      discard();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { discard(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }

  // Closes the descriptor now and tells whether the close succeeded (errno says why not). A
  // writer must check this: a failed close can mean that written data never reached the file.
  [[nodiscard]] bool close() noexcept {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  // The path of early returns: whatever close reports, the descriptor is gone.
  void discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

  int fd_ = -1;
};

}  // namespace vemo::registry
