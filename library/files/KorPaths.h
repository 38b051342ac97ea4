#pragma once
// Folders and files of the program: the program folder, the data folder
// chosen at start-up, the settings files, temporary files and the path and
// file helpers the whole system uses.
//
// File names here are native file-system names (UTF-8 on Linux) with "/"
// between folders; folder results end with "/". Names read from setup and
// case files are Windows-1252 and may carry "\" and another case than the
// file on disk: ResolveFileName and LocateDataFile accept those.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/dates/KorDates.h"
#include "library/core/KorError.h"
#include "library/core/Stream.h"

namespace kor {

KOR_ERROR_CLASS(ERegistryError, EKorError);

// ---- program and data folder ---------------------------------------------

// The program's command-line arguments, without the program name. main()
// hands them over before InitDataDir; GetCmdLineOption and the log read them.
// The folder current at the hand-over is the folder the program was started
// in, where a file named on the command line is.
void SetCommandLine(std::vector<std::string> args);
const std::vector<std::string>& GetCommandLine();
// A file named on the command line with its folder: a relative name is a
// file of the folder the program was started in, whatever folder is current
// now.
std::string CommandLineFileName(std::string_view name);
// Overrides the running program's file (tests, and a library loaded by a host
// that wants another program folder). Empty restores /proc/self/exe.
void SetExePath(std::string path);

std::string GetExeDir();
// With `dropHashSuffix`, "penvik#2.bin" becomes "penvik.bin".
std::string GetExeFileName(bool dropHashSuffix = false);
std::string GetExeBaseName();

std::string GetDataDir();
// Sets the data folder directly (a library's own start-up, tests).
void SetDataDir(std::string folder);
bool IsDataDirElsewhere();
std::string GetDataIniName();
std::string GetUserIniName();
std::string LocateDataFile(std::string_view fileName);
bool IsDevelopmentRun();

// Where start-up asks the user something. The library has no windows: the
// program installs message boxes; without them a warning goes to stderr and
// a question is answered no.
struct StartupDialogs {
  std::function<void(const std::string& caption, const std::string& text)> warn;
  std::function<bool(const std::string& caption, const std::string& text)> confirm;
};
void SetStartupDialogs(StartupDialogs dialogs);

// The start-up choice of the data folder: "/path=", else the directory file
// next to the program, else the program folder.
void InitDataDir();
// Clears `folder` when it is set but does not exist, warning once per run.
void CheckDataDir(std::string& folder);
void WarnDataDirMissing();
void CleanUpMisplacedInstall();
// Forgets what start-up and first use computed (tests).
void ResetPathState();

// ---- special folders -----------------------------------------------------

constexpr int kFolderAppData = 26;   // $XDG_CONFIG_HOME
constexpr int kFolderPersonal = 5;   // the user's documents
std::string GetSpecialFolder(int folder);
std::string GetPersonalDir();
// The user's home folder ($HOME), with a trailing slash.
std::string GetHomeDir();
// Where older versions kept per-machine files: $XDG_DATA_HOME/penvik/.
std::string GetWindowsDir();
// A private folder (mode 0700) under $XDG_RUNTIME_DIR or /tmp.
std::string GetTempDir();
// Creates a new empty file "STMP..." in GetTempDir() exclusively.
std::string NewTempFileName();

// The text after `prefix` of the first argument that begins with it (case
// ignored); "" when none.
std::string GetCmdLineOption(std::string_view prefix);

// ---- path texts ----------------------------------------------------------

std::string AddBackslash(std::string_view path);
std::string RemoveBackslash(std::string_view path);
std::string JoinPath(std::string_view folder, std::string_view name);
// Replaces the extension of the last path component (cut at its first ".").
std::string SetFileExt(std::string_view fileName, std::string_view ext);
std::string ExtractFilePath(std::string_view fileName);  // with trailing "/"
std::string ExtractFileName(std::string_view fileName);
std::string ExtractFileExt(std::string_view fileName);   // with the "."
bool SamePath(std::string_view a, std::string_view b);
bool HasPathChars(std::string_view text);
bool IsNetworkPath(std::string_view path);

// A name from a setup or case file as a native name: Windows-1252 becomes
// UTF-8, "\" becomes "/", and where the name does not exist as written each
// missing component is matched without regard to case. A name with no match
// comes back converted but otherwise unchanged.
std::string ResolveFileName(std::string_view name);

// ---- files and folders ---------------------------------------------------

bool DirExists(std::string_view folder);
bool FileExists(std::string_view fileName);
bool ForceDirs(std::string_view folder);
bool IsDirWritable(std::string_view folder);
// An existing file is writable when it is a regular file that opens for
// appending (a FIFO or a device is never opened so that it waits).
bool IsFileWritable(std::string_view fileName);
// errno of opening the file for reading; 0 when readable.
int FileReadError(std::string_view fileName);
bool CopyFileOverwrite(std::string_view source, std::string_view target);
// The file a save of `fileName` replaces, its links followed as a save
// follows them. A symbolic link, of the file or of a folder on its way, is
// followed (to a name not made yet too) only where nobody else could have
// put it: in a folder others may write a colleague may have planted it to
// have the save overwrite a file of the user's. There the file's own link is
// replaced by the save, and a link to a folder stops the save: `error`, when
// given, is set to ELOOP (or the errno of another step of the way that
// failed, the name then given back as it is; 0 when the way was found).
// Others may write a folder that is another user's, or that everybody may
// write, or that its group may write where that group is not the user's
// own private group.
std::string SaveTargetOf(const std::string& fileName, int* error = nullptr);
// Writes the bytes to a temporary file beside the file (through a symbolic
// link, beside the file it names, as SaveTargetOf tells), syncs it and
// renames it over the file, which keeps its mode, its group where the caller
// may give it and its owner where the caller may (only the owner and root
// may): a crash or a full disk leaves the old file as it was. The folder is
// found once, and every step goes through what was found. In a folder with
// the sticky bit, where only its owner may rename over another user's file,
// the bytes are written into the file once the disk has given room for them,
// the file locked meanwhile (LockWholeFile), as readers of it lock it, and a
// whole copy of the save, a new file of the saver's own, kept beside it
// until the write ends (FinishCutSave). The temporary
// name is kept within the folder's name length, also beside a file whose name
// fills it; temporary files earlier saves of the file left behind, their
// programs gone, are removed. Returns 0, or the errno of the step that
// failed.
// With `ownOrGroups` (a save as a new file) an existing file is written
// into only where the saver may write it as its owner or through its group:
// never a file an outsider left for everybody to write, which a save as
// new would otherwise fill with the case (EACCES then).
int ReplaceFileContents(const std::string& fileName, std::string_view bytes, bool ownOrGroups = false);
// A save written into the file in place (ReplaceFileContents) whose program
// ended half way is finished: where the file is a mix of what it held and
// the save, the whole copy of the save kept beside it is written into it,
// the file locked meanwhile, and the copy removed. Called before a file is
// read, with the deadline (LockDeadline) the read's own wait keeps too, so
// both wait no longer than one wait in all. Returns 0 when there was none,
// or it is done; else the errno of the step that failed (the file is then
// read as it is). Temporary files the reader's own earlier saves of the file
// left behind, their programs gone, are removed first.
int FinishCutSave(const std::string& fileName, uint64_t deadline);
// Locks an open file against saves written into it (exclusive) or for a
// read (shared), waiting a while (20 s) for a save that holds it. 0 when
// locked or where the file system gives no locks; EWOULDBLOCK when the wait
// ran out.
int LockWholeFile(int fd, bool exclusive);
// The same, waiting no later than `deadline`, in Clock::Ticks() milliseconds.
int LockWholeFileUntil(int fd, bool exclusive, uint64_t deadline);
// The end of one wait for a lock begun now.
uint64_t LockDeadline();
// What LockWholeFile does between its tries, in place of sleeping for the
// time given: the window's thread keeps its windows painted. Set once at
// start, before other threads read files.
void SetLockWaitPause(std::function<void(std::chrono::microseconds)> pause);
// Why a file could not be written, in Norwegian, from its errno: "det er
// ikke plass på disken".
std::string WhyNotWritten(int code);
// The owner and group of a file (its links followed), taken before it is
// replaced, so that what the replacement could not keep can be told.
struct FileOwnership {
  bool known = false;
  unsigned uid = 0, gid = 0, mode = 0;
};
FileOwnership OwnershipOf(const std::string& fileName);
// What a file replaced since `before` was taken did not keep, as its user
// reads it: empty when it kept its owner and group, or when only the owner
// changed and the group, kept, holds every right the owner had (the group's
// members, the old owner among them, use it as before). Windows-1252.
std::string OwnershipNotKept(const std::string& fileName, const FileOwnership& before);
int64_t FileSizeOf(std::string_view fileName);
// Seconds since 1970 of the file's modification, 0 when there is no such file.
int64_t FileModificationTime(std::string_view fileName);
// The local date of a modification time (seconds since 1970); 0 for 0.
TDateInt FileDateToDateInt(int64_t stamp);
// The file's modification date; 0 when there is no such file.
TDateInt FileDateInt(std::string_view fileName);

enum class FindSort { None, Name, Size, Time };
struct FoundFile {
  std::string name;
  int64_t size = 0;
  bool directory = false;
  int64_t modified = 0;  // seconds since 1970
};
struct FindFilesOptions {
  bool recursive = false;  // below the first level every file is taken
  bool fullNames = false;
  FindSort sort = FindSort::None;
  bool descending = false;
};
// Files (not folders) matching a mask of "*" and "?" in the mask's folder.
std::vector<FoundFile> FindFilesRecursive(std::string_view mask, const FindFilesOptions& options);
std::vector<std::string> FindFileNames(std::string_view mask);

std::string ReadProfileString(std::string_view fileName, std::string_view section,
                              std::string_view key, std::string_view defaultValue);
std::string ReadTextFile(std::string_view fileName);
std::unique_ptr<FileStream> OpenFileStreamRetry(const std::string& fileName, FileMode mode);
KOR_ERROR_CLASS(ENotRegularFile, EStreamError);
// The bytes of a file read from outside, where it is a regular file
// (checked on the open descriptor): the open of a pipe does not wait for a
// writer, and a device is never read. `counted` is told the size of each
// piece as it is read and may throw to stop there. Throws ENotRegularFile,
// or EStreamError when the file cannot be opened or read (the file
// layer's UTF-8 text).
std::string ReadRegularFile(const std::string& fileName, const std::function<void(size_t)>& counted = nullptr);
std::string LoadStreamText(Stream& stream);
void SaveStreamToFile(Stream& stream, const std::string& fileName);
void BusyWait(int milliseconds);
bool IsProcessRunning(std::string_view text);

// ---- the settings store in place of the registry -------------------------

enum class RegRoot { CurrentUser, LocalMachine };
// The INI file that holds the keys of a root: $XDG_CONFIG_HOME/penvik/ for
// the user, the first of $XDG_CONFIG_DIRS (/etc/xdg) /penvik/ for the machine.
std::string RegistryFileName(RegRoot root);
// Writes a value; the key path is the section. Raises ERegistryError when the
// file cannot be written.
void WriteRegString(RegRoot root, std::string_view keyPath, std::string_view valueName,
                    std::string_view text);
void RegisterAppPath();

}  // namespace kor
