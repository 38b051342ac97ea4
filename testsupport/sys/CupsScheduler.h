#pragma once
// A CUPS scheduler of the test's own: cupsd started with its own folders
// under a temporary directory (configuration, spool, state, logs) and its own
// port on the loopback interface, so several test processes can each run one
// at the same time, and nothing of the machine's print system is touched.
// Its queues are described by PPDs of the test's choice; their printer is a
// small filter that writes each job to a file of its own ("job<id>.ps"),
// which the test reads back. The scheduler is stopped when the object goes,
// and with the test process should that die first.
//
// While it runs, libcups in this process (and the programs the test starts)
// talk to it alone: CUPS_SERVER names it.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::testing {

class CupsScheduler {
 public:
  struct Queue {
    std::string Name;
    std::string Ppd;  // the PPD's text
    bool IsDefault = false;
    bool Stopped = false;   // paused, as after cupsdisable: it takes jobs and holds them
    bool Accepting = true;  // false: refuses jobs, as after cupsreject
    bool Password = false;  // a job asks for a user's password first (Basic authentication)
  };

  // The test data's laser printer, A4 and Letter among its papers, with
  // `defaultPaper` as its default and the filter that writes the jobs.
  static std::string LaserPpd(const std::string& defaultPaper) {
    std::ifstream in(std::string(PENVIK_TESTSUPPORT_DATA) + "/fake-laser.ppd", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string ppd = text.str();
    for (const char* key : {"*DefaultPageSize: ", "*DefaultPageRegion: ", "*DefaultImageableArea: ",
                            "*DefaultPaperDimension: "}) {
      const size_t at = ppd.find(key);
      if (at == std::string::npos) continue;
      const size_t value = at + std::string(key).size(), end = ppd.find_first_of("\r\n", value);
      ppd.replace(value, end - value, defaultPaper);
    }
    const size_t version = ppd.find("*PSVersion");
    ppd.insert(version, "*cupsFilter: \"application/vnd.cups-postscript 0 penvik-jobfile\"\n");
    return ppd;
  }

  // With `passwordForAll`, every request asks for a user's password first,
  // the listing of the queues too (a scheduler locked down as a whole).
  explicit CupsScheduler(const std::vector<Queue>& queues, bool passwordForAll = false)
      : passwordForAll_(passwordForAll) {
    char dir[] = "/tmp/penvik-cups-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("no temporary folder for the scheduler");
    root_ = dir;
    try {
      Start(queues);
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~CupsScheduler() { Stop(); }
  CupsScheduler(const CupsScheduler&) = delete;
  CupsScheduler& operator=(const CupsScheduler&) = delete;

  int Port() const { return port_; }
  const std::string& Folder() const { return root_; }

  // The scheduler stops answering (SIGSTOP): it takes connections, as the
  // system does for it, and answers nothing until it is resumed.
  void Pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void Resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }
  // The print service is stopped: nothing listens on its port any more.
  void Halt() { Kill(); }

  // Deletes a queue, as an administrator does while the program runs.
  void DeleteQueue(const std::string& name) {
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     name.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    if (cupsLastError() > IPP_STATUS_OK_CONFLICTING)
      throw std::runtime_error("the queue was not deleted: " + std::string(cupsLastErrorString()));
  }

  // Waits until the queue has no job left to print (a stopped queue's jobs
  // stay), then returns the file of each job printed so far, by job number.
  std::vector<std::string> PrintedJobs(const std::string& queue) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ActiveJobs(queue, false) > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::map<int, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/jobs")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("job", 0) == 0 && name.size() > 6 && name.compare(name.size() - 3, 3, ".ps") == 0)
        files[std::stoi(name.substr(3))] = entry.path().string();
    }
    std::vector<std::string> result;
    for (const auto& [id, file] : files) result.push_back(file);
    return result;
  }

  // The jobs of a queue that wait or print; `held` counts only those the
  // queue holds back because it is stopped. Asked on a connection of its
  // own, closed after: the test keeps none open.
  int ActiveJobs(const std::string& queue, bool held) {
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http) return 0;
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    httpClose(http);
    int n = 0;
    for (int i = 0; i < count; ++i)
      if (!held || jobs[i].state == IPP_JSTATE_PENDING || jobs[i].state == IPP_JSTATE_HELD) ++n;
    cupsFreeJobs(count, jobs);
    return n;
  }

  // The names of the queue's jobs, printed or not, by job number (UTF-8).
  std::vector<std::string> JobNames(const std::string& queue) {
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http) return {};
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    httpClose(http);
    std::map<int, std::string> names;
    for (int i = 0; i < count; ++i) names[jobs[i].id] = jobs[i].title ? jobs[i].title : "";
    cupsFreeJobs(count, jobs);
    std::vector<std::string> result;
    for (const auto& [id, name] : names) result.push_back(name);
    return result;
  }

  // The connections made to the scheduler that it has not served and closed
  // yet, as the system's table of TCP sockets shows its ends of them: a
  // stopped scheduler keeps each one the program made.
  int OpenConnections() const {
    // It listens on 127.0.0.1 alone: its ends are those with that address and its port.
    char address[32];
    std::snprintf(address, sizeof address, "0100007F:%04X", static_cast<unsigned>(port_));
    int open = 0;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      // Its listening socket, and ends already closed, count for nothing.
      if (local == address && state != "0A" && state != "06" && state != "07") ++open;
    }
    return open;
  }

  // Waits until the scheduler has served and closed every connection made to
  // it; false when one is still open after a minute.
  bool Served() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (OpenConnections() > 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  std::string Log() const { return Read(root_ + "/log/error_log"); }

 private:
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void Write(const std::string& file, const std::string& text, mode_t mode = 0644) {
    std::ofstream(file, std::ios::binary) << text;
    chmod(file.c_str(), mode);
  }

  // A port on the loopback interface nobody listens on now.
  static int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    close(s);
    return port;
  }

  // The scheduler answers when a connection to its port is taken and its
  // queues are listed (or, locked down, the listing is refused for want of
  // a password: the test gives none, and is never asked on a terminal).
  bool Answers() {
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 200, nullptr);
    if (!http) return false;
    cupsSetPasswordCB2([](const char*, http_t*, const char*, const char*, void*) -> const char* { return nullptr; },
                       nullptr);
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http, &dests);
    const ipp_status_t status = cupsLastError();
    cupsFreeDests(count, dests);
    httpClose(http);
    if (passwordForAll_)
      return status == IPP_STATUS_ERROR_NOT_AUTHORIZED || status == IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED ||
             status == IPP_STATUS_ERROR_NOT_AUTHENTICATED || status == IPP_STATUS_ERROR_FORBIDDEN;
    return count > 0;
  }

  void Start(const std::vector<Queue>& queues) {
    namespace fs = std::filesystem;
    // The filters run as the scheduler's user (lp when it runs as root):
    // they must reach the program folder and write into the jobs folder.
    chmod(root_.c_str(), 0755);
    for (const char* folder : {"etc/ppd", "spool", "tmp", "run", "cache", "log", "bin/filter", "jobs"})
      fs::create_directories(root_ + "/" + folder);
    chmod((root_ + "/jobs").c_str(), 01777);
    fs::create_directory_symlink("/usr/lib/cups/daemon", root_ + "/bin/daemon");
    fs::create_directory_symlink("/usr/lib/cups/backend", root_ + "/bin/backend");
    Write(root_ + "/bin/filter/penvik-jobfile",
          "#!/bin/sh\n"
          "# The printer of the test's queues: each job into a file of its own, whole or not at all.\n"
          "out='" + root_ + "/jobs/job'\"$1\"\n"
          "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out.part\" && mv \"$out.part\" \"$out.ps\"\n",
          0755);
    std::string printers;
    for (const Queue& q : queues) {
      Write(root_ + "/etc/ppd/" + q.Name + ".ppd", q.Ppd);
      const std::string tag = q.IsDefault ? "DefaultPrinter" : "Printer";
      printers += "<" + tag + " " + q.Name + ">\nInfo " + q.Name + "\nDeviceURI file:///dev/null\nState " +
                  (q.Stopped ? "Stopped" : "Idle") + "\nAccepting " + (q.Accepting ? "Yes" : "No") +
                  "\nShared No\n" + (q.Password ? "OpPolicy password\n" : "") + "</" + tag + ">\n";
    }
    Write(root_ + "/etc/printers.conf", printers, 0600);
    Write(root_ + "/etc/cups-files.conf",
          "ServerRoot " + root_ + "/etc\nServerBin " + root_ + "/bin\nRequestRoot " + root_ + "/spool\nTempDir " +
              root_ + "/tmp\nStateDir " + root_ + "/run\nCacheDir " + root_ + "/cache\nErrorLog " + root_ +
              "/log/error_log\nAccessLog " + root_ + "/log/access_log\nPageLog " + root_ + "/log/page_log\nPrintcap " +
              root_ + "/run/printcap\nFileDevice Yes\n",
          0640);

    const char* oldServer = std::getenv("CUPS_SERVER");
    oldServer_ = oldServer ? oldServer : "";
    hadServer_ = oldServer != nullptr;
    // A port taken by another process between choosing and listening: another one.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = FreePort();
      Write(root_ + "/etc/cupsd.conf",
            "Listen 127.0.0.1:" + std::to_string(port_) +
                "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\nMaxJobs 0\n" +
                (passwordForAll_ ? "<Location />\nAuthType Basic\nRequire valid-user\n</Location>\n" : "") +
                "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n"
                "<Policy password>\n<Limit Create-Job Print-Job Print-URI Validate-Job Send-Document>\n"
                "AuthType Basic\nRequire valid-user\nOrder deny,allow\n</Limit>\n"
                "<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n",
            0640);
      Launch();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      bool answered = false;
      while (!answered && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        answered = Answers();
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!answered) Kill();
    }
    if (pid_ <= 0) throw std::runtime_error("the test's CUPS scheduler did not start:\n" + Log());
    const std::string server = "127.0.0.1:" + std::to_string(port_);
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(server.c_str());
  }

  void Launch() {
    const std::string conf = root_ + "/etc/cupsd.conf", files = root_ + "/etc/cups-files.conf";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The scheduler goes with the test process, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  void Kill() {
    if (pid_ <= 0) return;
    // A paused scheduler takes its end only once it runs again.
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

  void Stop() {
    Kill();
    if (port_ > 0) {
      if (hadServer_) setenv("CUPS_SERVER", oldServer_.c_str(), 1);
      else unsetenv("CUPS_SERVER");
      cupsSetServer(nullptr);
    }
    // PENVIK_KEEP_PRINT=1 keeps the scheduler's folder (its log and jobs) to look at.
    std::error_code ignored;
    if (!root_.empty() && !std::getenv("PENVIK_KEEP_PRINT")) std::filesystem::remove_all(root_, ignored);
  }

  bool passwordForAll_ = false;
  std::string root_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string oldServer_;
  bool hadServer_ = false;
};

// A print server whose connections never come about, as one behind a
// firewall that drops them or one overloaded: its port takes one connection
// and never accepts it, so its queue is full and the system answers no more
// attempts. libcups in this process is sent to it while it lives.
class UnconnectablePrintServer {
 public:
  UnconnectablePrintServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 0) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no port for the print server");
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    if (filler_ < 0 || connect(filler_, reinterpret_cast<sockaddr*>(&address), size) != 0)
      throw std::runtime_error("the print server's queue could not be filled");
    const char* oldServer = std::getenv("CUPS_SERVER");
    hadServer_ = oldServer != nullptr;
    oldServer_ = hadServer_ ? oldServer : "";
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(server.c_str());
  }
  ~UnconnectablePrintServer() {
    if (hadServer_) setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    else unsetenv("CUPS_SERVER");
    cupsSetServer(hadServer_ ? oldServer_.c_str() : nullptr);
    close(filler_);
    close(listener_);
  }
  UnconnectablePrintServer(const UnconnectablePrintServer&) = delete;
  UnconnectablePrintServer& operator=(const UnconnectablePrintServer&) = delete;

 private:
  int listener_ = -1, filler_ = -1;
  std::string oldServer_;
  bool hadServer_ = false;
};

// A proxy in front of the test's scheduler that breaks connections partway,
// as a router, a firewall or a restarted server does: once a connection has
// carried `after` bytes from the program, both its ends are reset, for the
// first `breaks` connections that get so far. Each piece of the scheduler's
// answers reaches the program `late`, as over a slow line. With `held`, the
// scheduler's first answer on a connection after it has carried `after`
// bytes (its answer to a document) is held back that long, as by a
// scheduler that takes its time to confirm, or with `heldAnswer` 1 the
// answer after that one (to the program's next request on the connection),
// as by a print server slow to list its printers; a program that gives up
// meanwhile ends the connection. libcups in this process is sent to it
// while it lives.
class BreakingProxy {
 public:
  BreakingProxy(int schedulerPort, std::size_t after, int breaks, std::chrono::milliseconds late = {},
                std::chrono::milliseconds held = {}, int heldAnswer = 0)
      : port_(schedulerPort),
        after_(after),
        late_(late),
        held_(held),
        heldAnswer_(heldAnswer),
        breaksLeft_(breaks),
        stop_(eventfd(0, EFD_CLOEXEC)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      throw std::runtime_error("no port for the proxy");
    const char* oldServer = std::getenv("CUPS_SERVER");
    oldServer_ = oldServer ? oldServer : "";
    const std::string server = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(server.c_str());
    accepting_ = std::thread([this] { Accept(); });
  }
  ~BreakingProxy() {
    const uint64_t one = 1;
    (void)!write(stop_, &one, sizeof one);
    accepting_.join();
    for (std::thread& t : connections_) t.join();
    close(listener_);
    close(stop_);
    setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    cupsSetServer(oldServer_.c_str());
  }
  BreakingProxy(const BreakingProxy&) = delete;
  BreakingProxy& operator=(const BreakingProxy&) = delete;

  // The connections broken so far.
  int Broken() const { return broken_; }
  // The answers held back so far (each from the moment it came).
  int Held() const { return heldAnswers_; }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }
  // A reset, not a close: the other end reads ECONNRESET.
  static void Reset(int fd) {
    linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(fd);
  }
  void Accept() {
    pollfd polls[2] = {{stop_, POLLIN, 0}, {listener_, POLLIN, 0}};
    while (poll(polls, 2, -1) > 0 && !(polls[0].revents & POLLIN)) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) connections_.emplace_back([this, client] { Forward(client); });
    }
  }
  // Waits `held_`; false when the program ended its connection meanwhile,
  // or the proxy goes.
  bool HoldBack(int client) {
    pollfd polls[2] = {{stop_, POLLIN, 0}, {client, POLLIN, 0}};
    const auto until = std::chrono::steady_clock::now() + held_;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return true;
      const int ready = poll(polls, 2, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) return false;
      if (ready > 0) return false;
    }
  }
  void Forward(int client) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(port_);
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (server >= 0) close(server);
      close(client);
      return;
    }
    // Nothing held back to fill a packet: the proxy delays no answer, it only breaks.
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::size_t carried = 0;
    bool held = false;
    // The answers begun since `after` bytes were carried: one begins with the
    // scheduler's first bytes after the program's last, but for a bare
    // "100 Continue".
    int answers = 0;
    bool asked = true;
    pollfd polls[3] = {{stop_, POLLIN, 0}, {client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[8192];
    while (poll(polls, 3, -1) > 0 && !(polls[0].revents & POLLIN)) {
      const bool fromClient = polls[1].revents != 0;
      const int from = fromClient ? client : server, to = fromClient ? server : client;
      std::size_t want = sizeof buffer;
      const bool breaking = fromClient && breaksLeft_ > 0 && carried + want >= after_;
      if (breaking) want = after_ - carried;
      const ssize_t n = want > 0 ? read(from, buffer, want) : 0;
      // "100 Continue" alone is no answer: the request's own comes after it.
      static constexpr std::string_view kGoOn = "HTTP/1.1 100 Continue\r\n\r\n";
      const bool interim = n == static_cast<ssize_t>(kGoOn.size()) && std::string_view(buffer, kGoOn.size()) == kGoOn;
      if (n > 0 && !fromClient && carried >= after_ && asked && !interim) {
        asked = false;
        ++answers;
      }
      if (n > 0 && fromClient && carried >= after_) asked = true;
      if (n > 0 && !fromClient && held_.count() > 0 && !held && carried >= after_ && answers == heldAnswer_ + 1) {
        held = true;
        ++heldAnswers_;
        if (!HoldBack(client)) break;
      }
      if (n > 0 && !fromClient) std::this_thread::sleep_for(late_);
      if (n > 0 && send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
      if (n > 0 && fromClient) carried += static_cast<std::size_t>(n);
      if (breaking && carried >= after_ && breaksLeft_-- > 0) {
        ++broken_;
        Reset(client);
        Reset(server);
        return;
      }
      if (n <= 0 && !breaking) break;
    }
    close(client);
    close(server);
  }

  int port_;
  std::size_t after_;
  std::chrono::milliseconds late_, held_;
  int heldAnswer_;
  std::atomic<int> breaksLeft_, broken_{0}, heldAnswers_{0};
  int stop_, listener_ = -1;
  std::string oldServer_;
  std::thread accepting_;
  std::vector<std::thread> connections_;
};

}  // namespace platform::testing
