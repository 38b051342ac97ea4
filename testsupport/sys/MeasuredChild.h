#pragma once
// A program run as a process of its own, its peak memory and wall time
// taken from the kernel when it ends (wait4), so that what the test program
// itself holds is not counted. Under the address sanitizer the child keeps
// only a small quarantine of freed blocks, so its peak is what it held.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace penvik::testing {

struct MeasuredRun {
  bool ended = false;    // false: killed at the deadline
  int status = -1;       // the exit code, or 128 + the signal
  long peakMb = 0;       // peak resident memory
  double seconds = 0;    // wall time
  double cpuSeconds = 0; // processor time, user and system: what the run did, whatever the machine's load
};

// Runs `argv` with `environment` added to this process's; kills it past `deadline`.
inline MeasuredRun RunMeasured(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                               std::chrono::seconds deadline = std::chrono::seconds(300)) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(entry);
  }
  env.push_back("ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=4:allocator_release_to_os_interval_ms=0");
  env.insert(env.end(), environment.begin(), environment.end());
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    // What the child says on its output is not the test's.
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 1);
    execve(args[0], args.data(), vars.data());
    _exit(127);
  }
  MeasuredRun run;
  if (child < 0) return run;
  int status = 0;
  rusage usage{};
  while (true) {
    const pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    if (std::chrono::steady_clock::now() - start > deadline) {
      kill(child, SIGKILL);
      wait4(child, &status, 0, &usage);
      run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.ended = true;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakMb = usage.ru_maxrss / 1024;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

// This test program's own file, to run one of its tests as a child.
inline std::string OwnProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace penvik::testing
