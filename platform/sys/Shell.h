#pragma once
// Starting other programs and documents, and making the desktop know the
// case-file type. Programs are started with an argument list, never through
// a shell.
#include <string>
#include <vector>

namespace platform::sys {

// Starts argv[0] (looked up on PATH when it has no "/") with the arguments.
// With `wait`, returns after it ends and gives its exit code in *exitCode;
// without, the child is reaped in the background. False when it could not start.
bool SpawnProgram(const std::vector<std::string>& argv, const std::string& workDir, bool wait,
                  int* exitCode = nullptr);

// Starts the program and watches it for `watchMs` milliseconds: false when
// it could not start or ended with an error meanwhile. A program still
// running then is left to itself; nobody waits for it to end.
bool SpawnProgramWatched(const std::vector<std::string>& argv, const std::string& workDir, int watchMs);
// A program started and left to run, whose end is asked for without waiting.
class TRunningProgram {
 public:
  // Starts argv[0] (looked up on PATH when it has no "/") with the arguments.
  TRunningProgram(const std::vector<std::string>& argv, const std::string& workDir);
  // One still running is left to itself; its end is reaped in the background.
  ~TRunningProgram();
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  // True once it has ended (or never started), with its exit code (128 +
  // the signal's number when a signal ended it).
  bool Ended(int& exitCode);

 private:
  int pid_ = -1;
  bool ended_ = false;
  int exitCode_ = 127;
};

// Opens a file or URL with the desktop's program for it (xdg-open). The show
// command of the Windows call has no meaning here and is ignored. With wait,
// returns once the opener has ended, true when it ended with success.
bool ShellOpenAndWait(const std::string& file, bool wait, int showCommand = 1);

// Registers the file type for the current user: a MIME type for
// "*.<extension>" and a desktop entry that opens such files with this
// program. "pvk" and ".pvk" are the same. False when the files could not be written.
bool RegisterFileType(const std::string& extension, const std::string& description);

}  // namespace platform::sys
