#pragma once
// A small file system of the test's own, full but for a few bytes: a tmpfs
// mounted on a folder, which needs the right to mount (root, or a
// container that grants it). Unmounted when the object goes.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace platform::testing {

class SmallFileSystem {
 public:
  // Mounts a file system of `size` bytes on `folder` (made when missing) and
  // fills it but for `room` bytes. Mounted() tells whether that could be done.
  SmallFileSystem(const std::string& folder, long size, long room) : folder_(folder) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(size) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why_ = "cannot mount a small file system here (" + std::string(std::strerror(errno)) + ")";
      return;
    }
    mounted_ = true;
    const std::string filler = folder + "/.filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    static const char block[4096] = {};
    off_t written = 0;
    for (ssize_t n; (n = ::write(fd, block, sizeof block)) > 0;) written += n;
    if (::ftruncate(fd, written > room ? written - room : 0) != 0) why_ = "the filler cannot be cut";
    ::close(fd);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_ && why_.empty(); }
  const std::string& Why() const { return why_; }

 private:
  std::string folder_, why_;
  bool mounted_ = false;
};

}  // namespace platform::testing
