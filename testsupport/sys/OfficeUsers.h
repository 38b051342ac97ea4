#pragma once
// The users of an office in the group database, for a test that acts as
// them (root only): the owner of a case (43001), two colleagues (43002,
// 43003, each with his own group too) in the group "kontor" (43000), and an
// outsider (43009) in no group but his own. The calling thread gets a mount
// namespace of its own, in which the system's /etc/passwd and /etc/group,
// with these users added, are mounted over the real ones: getpwuid() and
// getgrouplist() of this process and of the children it makes from here
// know them, no other program's do. Unmounted when the object goes.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace platform::testing {

class OfficeUsers {
 public:
  static constexpr unsigned kKontor = 43000, kOwner = 43001, kColleague = 43002, kSecondColleague = 43003,
                            kOutsider = 43009;

  OfficeUsers() {
    if (::geteuid() != 0) {
      why_ = "acting as the office's users takes root";
      return;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why_ = "no mount namespace of the test's own (" + std::string(std::strerror(errno)) + ")";
      return;
    }
    folder_ = std::filesystem::temp_directory_path() / ("office_users_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    Add("/etc/passwd",
        "eier:x:43001:43001::/nonexistent:/usr/sbin/nologin\n"
        "kollega:x:43002:43002::/nonexistent:/usr/sbin/nologin\n"
        "kollega2:x:43003:43003::/nonexistent:/usr/sbin/nologin\n"
        "utenfor:x:43009:43009::/nonexistent:/usr/sbin/nologin\n");
    Add("/etc/group",
        "kontor:x:43000:eier,kollega,kollega2\n"
        "eier:x:43001:\n"
        "kollega:x:43002:\n"
        "kollega2:x:43003:\n"
        "utenfor:x:43009:\n");
  }
  ~OfficeUsers() {
    for (const char* file : {"/etc/passwd", "/etc/group"})
      if (mounted_) ::umount2(file, MNT_DETACH);
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  OfficeUsers(const OfficeUsers&) = delete;
  OfficeUsers& operator=(const OfficeUsers&) = delete;

  bool Ready() const { return why_.empty(); }
  const std::string& Why() const { return why_; }

 private:
  void Add(const char* system, const std::string& lines) {
    if (!why_.empty()) return;
    std::ifstream in(system);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() != '\n') text += '\n';
    const std::string mine = (folder_ / std::filesystem::path(system).filename()).string();
    std::ofstream(mine) << text << lines;
    if (::mount(mine.c_str(), system, nullptr, MS_BIND, nullptr) != 0) {
      why_ = "cannot mount the office's " + std::string(system) + " (" + std::strerror(errno) + ")";
      return;
    }
    mounted_ = true;
  }

  std::filesystem::path folder_;
  std::string why_;
  bool mounted_ = false;
};

}  // namespace platform::testing
