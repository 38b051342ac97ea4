/*
 * Provides the HTTPS and HTTP servers the update tests talk to on the loopback address.
 * LocalHttpsServer makes a throwaway self-signed certificate with the openssl command, runs
 * "openssl s_server -WWW" in the background to serve files from a folder, and learns the port from
 * that server's log. ScriptedHttpsServer makes its certificate the same way but answers through
 * OpenSSL itself: a listening thread accepts connections and each connection gets a thread that
 * replies to one request as the mode registered with Serve for its path says. PlainHttpServer
 * answers every connection with one fixed body over plain HTTP and counts the requests. Each
 * reports its address as "localhost:" plus its port.
 */
#include "app/update/tests/LocalHttps.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace app::testservers {

namespace {

// Spawns args with stdin from /dev/null and both stdout and stderr into `out`, in `dir` when
// given; with `background` it stores the pid and returns 0 at once, otherwise it waits and returns
// the exit status, or -1 when spawning fails or the child did not exit normally.
int Run(std::vector<std::string> args, const std::string& out, const std::string& dir, pid_t* background) {
  std::vector<char*> argv;
  // argv points into the strings of args, which live until the function returns, after the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // stderr is duplicated from stdout after stdout is opened, so both land in the same file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (background) {
    *background = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A socket listening on a free port of the loopback address; `port` stays 0
// when none could be had.
int ListenOnLoopback(int backlog, int& port) {
  // The zeroed address has port 0, so bind takes a free port and getsockname reads which; on
  // failure the socket is still returned for the caller to close, and port keeps the 0 the caller
  // must start it at.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener, backlog) != 0)
    return listener;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return listener;
}

}  // namespace

LocalHttpsServer::LocalHttpsServer(const std::string& root, const std::string& work) {
  certificate_ = work + "/cert.pem";
  std::string key = work + "/key.pem";
  if (Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", key, "-out", certificate_, "-days", "2", "-subj", "/CN=localhost", "-addext",
           "subjectAltName=DNS:localhost,IP:127.0.0.1"},
          work + "/req.log", "", nullptr) != 0)
    return;
  std::string log = work + "/server.log";
  // Port 0 lets the system choose; -WWW serves paths relative to the working directory, which is
  // why root is passed as the folder.
  if (Run({"openssl", "s_server", "-WWW", "-accept", "127.0.0.1:0", "-cert", certificate_, "-key", key},
          log, root, &pid_) != 0)
    return;
  // The server names its port once it listens.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The log is reread every 20 ms for up to 10 seconds; if the line never appears the port is left
  // as it was.
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
      auto at = line.find("ACCEPT 127.0.0.1:");
      if (at != std::string::npos) {
        port_ = std::stoi(line.substr(at + 17));
        return;
      }
    }
    usleep(20000);
  }
}

LocalHttpsServer::~LocalHttpsServer() {
  if (pid_ > 0) {
    // SIGTERM then waitpid, so the child is gone before the folders are removed.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string LocalHttpsServer::Host() const { return "localhost:" + std::to_string(port_); }

ScriptedHttpsServer::ScriptedHttpsServer(const std::string& work) {
  certificate_ = work + "/cert.pem";
  const std::string key = work + "/key.pem";
  if (Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
           "-keyout", key, "-out", certificate_, "-days", "2", "-subj", "/CN=localhost", "-addext",
           "subjectAltName=DNS:localhost,IP:127.0.0.1"},
          work + "/req.log", "", nullptr) != 0)
    return;
  // context_ is kept only once both the certificate and the key have loaded; otherwise the context
  // is freed and the server is not started.
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (!context || SSL_CTX_use_certificate_file(context, certificate_.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context);
    return;
  }
  context_ = context;
  // A client that goes away while the server writes must not end the test.
  signal(SIGPIPE, SIG_IGN);
  listener_ = ListenOnLoopback(8, port_);
  if (!port_) return;
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // The 50 ms timeout lets the loop see stop_ at least that often.
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // Each connection gets its own thread, so a reply that stalls (silent, endless, trickle)
      // never blocks the next request.
      if (client >= 0) clients_.emplace_back([this, client] { Reply(client); });
    }
  });
}

ScriptedHttpsServer::~ScriptedHttpsServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // The listening thread is joined first, so clients_ no longer grows while its threads are
  // joined.
  for (std::thread& client : clients_) client.join();
  if (listener_ >= 0) close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string ScriptedHttpsServer::Host() const { return "localhost:" + std::to_string(port_); }

void ScriptedHttpsServer::Serve(const std::string& path, Mode mode, std::string body) {
  // Client threads read answers_ concurrently, so the entry for a path is replaced under the lock;
  // a later Serve overrides an earlier one.
  std::lock_guard<std::mutex> lock(mutex_);
  answers_[path] = {mode, std::move(body)};
}

void ScriptedHttpsServer::Reply(int client) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
  SSL_set_fd(ssl, client);
  // Waits of its own in short steps: the server stops with the test.
  auto pause = [this](int milliseconds) {
    // Sleeps in 10 ms steps and stops early once stop_ is set, so the destructor never waits a
    // full pause.
    for (int waited = 0; waited < milliseconds && !stop_; waited += 10) usleep(10000);
  };
  // The client went away (it stopped the transfer) or the test ends.
  auto gone = [&] {
    pollfd p{client, POLLRDHUP, 0};
    // A zero timeout makes this a check, not a wait; a closed or broken client connection counts
    // as gone.
    return stop_ || (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0);
  };
  auto send = [&](const std::string& bytes) { return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0; };
  if (neverHandshake_) {
    while (!gone()) pause(20);
    SSL_free(ssl);
    close(client);
    return;
  }
  std::string request;
  if (SSL_accept(ssl) == 1) {
    char buffer[4096];
    // Reads until the blank line that ends the headers; a failed handshake or read leaves the
    // request empty or partial.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
  }
  // For "GET /a.ver HTTP/1.1", start is 4 and end is the space before "HTTP", giving "/a.ver";
  // with no space, find gives npos, start wraps to 0 and the path is "", which matches no answer.
  const size_t start = request.find(' ') + 1, end = request.find(' ', start);
  const std::string path = start > 0 && end != std::string::npos ? request.substr(start, end - start) : "";
  std::pair<Mode, std::string> answer;
  bool known = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = answers_.find(path);
    known = it != answers_.end();
    if (known) answer = it->second;
  }
  const std::string& body = answer.second;
  if (!known) {
    // An unregistered path gets a 404 with an empty body.
    send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (answer.first == kRedirect) {
    send("HTTP/1.1 302 Found\r\nLocation: " + body + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (answer.first == kStatus) {
    send("HTTP/1.1 " + body + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body);
  } else if (answer.first == kUnsizedClosed || answer.first == kUnsizedCut) {
    // HTTP/1.0 without a length: the body ends only with the connection; kUnsizedClosed goes on to
    // SSL_shutdown below and sends TLS's close, kUnsizedCut returns before it.
    send("HTTP/1.0 200 OK\r\n\r\n" + body);
    if (answer.first == kUnsizedCut) {
      // The connection ends without TLS's close: the client cannot tell
      // the end of the body from a cut.
      SSL_free(ssl);
      close(client);
      return;
    }
  } else if (answer.first == kEndless) {
    // No length given: the body ends only when the client stops reading.
    if (send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) {
      // 64 KiB blocks are written until the client leaves or a write fails.
      const std::string block(65536, 'x');
      while (!gone() && send(block)) {
      }
    }
  } else {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (answer.first == kWhole) {
      send(head + body);
    } else if (answer.first == kSilent) {
      // The headers promise the body's length but no byte of it follows, until the client leaves.
      if (send(head))
        while (!gone()) pause(20);
    } else {
      // A byte now and then: never silent long, never done.
      bool sent = send(head);
      // One byte every 800 ms, stopping when the client leaves or a write fails.
      for (size_t i = 0; sent && i < body.size() && !gone(); ++i) {
        sent = send(body.substr(i, 1));
        pause(800);
      }
    }
  }
  // Sends TLS's close before the socket is closed, so the client sees a clean end.
  SSL_shutdown(ssl);
  SSL_free(ssl);
  close(client);
}

// Reads the request once without looking at it, answers with the fixed body and a length, and
// closes; requests_ counts accepted connections.
PlainHttpServer::PlainHttpServer(std::string body) : body_(std::move(body)) {
  listener_ = ListenOnLoopback(4, port_);
  if (!port_) return;
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      ++requests_;
      char buffer[4096];
      (void)!read(client, buffer, sizeof buffer);
      std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_;
      (void)!write(client, answer.data(), answer.size());
      close(client);
    }
  });
}

PlainHttpServer::~PlainHttpServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

std::string PlainHttpServer::Host() const { return "localhost:" + std::to_string(port_); }

}  // namespace app::testservers
