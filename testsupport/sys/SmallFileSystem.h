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
  // With `files`, it holds that many files and folders at most, itself among them.
  SmallFileSystem(const std::string& folder, long size, long room, long files = 0) : folder_(folder) {
    std::filesystem::create_directories(folder);
    const std::string options =
        "size=" + std::to_string(size) + ",mode=0755" + (files > 0 ? ",nr_inodes=" + std::to_string(files) : "");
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

  // Takes the room that is left, to the last byte, as another program
  // filling the disk would; `name` is the file that holds it.
  void Fill(const std::string& name = ".filler2") {
    const int fd = ::open((folder_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    static const char block[4096] = {};
    for (std::size_t size = sizeof block; fd >= 0 && size > 0; size /= 2)
      while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
      }
    if (fd >= 0) ::close(fd);
  }
  // Takes every file the file system can still hold (its inodes), so no
  // file more can be made in it, whatever room its disk has.
  void UseUpFiles() {
    for (int n = 0;; ++n) {
      const int fd = ::open((folder_ + "/.file" + std::to_string(n)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0) break;
      ::close(fd);
    }
  }

  bool Mounted() const { return mounted_ && why_.empty(); }
  const std::string& Why() const { return why_; }

 private:
  std::string folder_, why_;
  bool mounted_ = false;
};

}  // namespace platform::testing
