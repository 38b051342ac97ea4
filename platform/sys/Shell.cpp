/*
 * Starts child processes with posix_spawnp from an argument list, then waits for them, reaps them
 * on a detached thread, or polls them through TRunningProgram. ShellOpenAndWait runs xdg-open
 * through SpawnProgram. RegisterFileType writes a shared-mime-info XML file and a hidden desktop
 * entry under the user's data folder, then runs the tools that rebuild the desktop's caches.
 */
#include "platform/sys/Shell.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "library/files/KorPaths.h"
#include "library/text/Win1252.h"

extern char** environ;

namespace platform::sys {

namespace {

// The child's id, or -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workDir) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  // The char pointers point into argv's strings, which outlive the spawn call; the list ends in
  // the null pointer that exec requires.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  // The program ignores SIGPIPE; the programs it starts get their own
  // default, as from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void ReapInBackground(pid_t pid) {
  // A child that has ended stays a zombie until it is waited for; the detached thread does that
  // wait for the caller and retries only when a signal interrupts it.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// posix_spawnp reports a program that cannot be executed as exit code 127.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

bool SpawnProgram(const std::vector<std::string>& argv, const std::string& workDir, bool wait,
                  int* exitCode) {
  pid_t pid = Spawn(argv, workDir);
  if (pid < 0) return false;
  if (!wait) {
    ReapInBackground(pid);
    return true;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  int code = ExitCodeOf(status);
  if (exitCode) *exitCode = code;
  // Exit code 127 is read as a program that could not start, so a program that itself exits with
  // 127 also gives false.
  return code != 127;
}

bool SpawnProgramWatched(const std::vector<std::string>& argv, const std::string& workDir, int watchMs) {
  TRunningProgram program(argv, workDir);
  if (!program.Started()) return false;
  constexpr int step = 10;
  int code = 0;
  // The program is polled every 10 ms: a watchMs of 25 checks it at 0, 10 and 20 ms, and a watchMs
  // of 0 or less checks nothing and returns true.
  for (int waited = 0; waited < watchMs; waited += step) {
    if (program.Ended(code)) return code == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
  }
  // A program still running counts as success; the destructor of TRunningProgram hands it to a
  // background reaper.
  return true;
}

TRunningProgram::TRunningProgram(const std::vector<std::string>& argv, const std::string& workDir)
    : pid_(Spawn(argv, workDir)) {}

TRunningProgram::~TRunningProgram() {
  if (pid_ > 0 && !ended_) ReapInBackground(pid_);
}

bool TRunningProgram::Ended(int& exitCode) {
  if (pid_ > 0 && !ended_) {
    int status = 0;
    // WNOHANG returns 0 while the child runs, so it stays unended and reports the default 127; a
    // program that never started also counts as ended with 127.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      exitCode_ = ExitCodeOf(status);
    } else if (done < 0 && errno != EINTR) {
      // Reaped elsewhere: its end is known, its code is not.
      ended_ = true;
      exitCode_ = 0;
    }
  }
  exitCode = exitCode_;
  return pid_ <= 0 || ended_;
}

bool ShellOpenAndWait(const std::string& file, bool wait, int /*showCommand*/) {
  if (file.empty()) return false;
  // A target with "://" or starting with "mailto:" goes to xdg-open as given; anything else is
  // taken as a file name.
  bool isUrl = file.find("://") != std::string::npos || file.rfind("mailto:", 0) == 0;
  std::string target = file;
  std::string workDir;
  if (!isUrl) {
    target = kor::ResolveFileName(file);
    // An absolute name cannot be taken for an option of the opener.
    if (target[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) target = std::string(cwd) + "/" + target;
    }
    workDir = kor::ExtractFilePath(target);
  }
  int code = 0;
  if (!SpawnProgram({"xdg-open", target}, workDir, wait, &code)) return false;
  // Without wait only the start is checked; with wait, xdg-open must also exit with 0.
  return !wait || code == 0;
}

namespace {

std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A program path as one argument of a desktop entry's Exec line.
std::string ExecQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\') {
      // The path a\b is written as "a\\\\b": the desktop file's string escaping halves it to a\\b,
      // and the quoted argument's escaping halves it again to a\b. A % is doubled so it is not
      // read as a field code.
      out += "\\\\\\\\";  // escaped once for the string, once for the quoting
      continue;
    }
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

bool WriteText(const std::string& path, const std::string& text) {
  if (!kor::ForceDirs(kor::ExtractFilePath(path))) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  // The stream's state after close covers both the write and the flush, so a failed write gives
  // false.
  return static_cast<bool>(out);
}

std::string DataHome() {
  const char* v = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the base directory rules require; without HOME, the
  // root folder is used.
  if (v && *v == '/') return kor::AddBackslash(v);
  const char* home = std::getenv("HOME");
  return kor::AddBackslash(home && *home ? home : "/") + ".local/share/";
}

}  // namespace

bool RegisterFileType(const std::string& extension, const std::string& description) {
  std::string ext = extension;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  // These characters would break the file names, the glob or the XML. Example: ".PVK" becomes
  // "PVK", then "pvk" in the type application/x-<base>-pvk.
  if (ext.empty() || ext.find_first_of("/\\ \"'<>&*?") != std::string::npos) return false;
  std::string base = kor::GetExeBaseName();
  std::string lowerExt = kor::LowerCase1252(ext);
  std::string mimeType = "application/x-" + base + "-" + lowerExt;
  std::string data = DataHome();
  std::string desc = kor::Win1252ToUtf8(description);
  for (char& c : desc)
    if (static_cast<unsigned char>(c) < 32) c = ' ';

  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + mimeType + "\">\n"
      "    <comment>" + XmlEscape(desc) + "</comment>\n"
      "    <glob pattern=\"*." + XmlEscape(lowerExt) + "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" + base + "\n"
      "Comment=" + desc + "\n"
      "Exec=" + ExecQuote(kor::GetExeDir() + kor::GetExeFileName()) + " %f\n"
      "MimeType=" + mimeType + ";\n"
      "NoDisplay=true\n";
  bool ok = WriteText(data + "mime/packages/" + base + "-" + lowerExt + ".xml", xml) &&
            WriteText(data + "applications/" + base + ".desktop", entry);
  if (ok) {
    // The desktop reads the new type once its caches are rebuilt; a desktop
    // without these tools finds the files itself.
    int code = 0;
    // The tools' results are ignored; only the writing of the two files decides the result.
    SpawnProgram({"update-mime-database", data + "mime"}, "", true, &code);
    SpawnProgram({"update-desktop-database", data + "applications"}, "", true, &code);
  }
  return ok;
}

}  // namespace platform::sys
