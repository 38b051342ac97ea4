#pragma once
// Servers on the loopback interface for the download tests: an HTTPS server
// (openssl s_server -WWW) serving the files of a folder with a throwaway
// certificate, and a plain HTTP server that answers every request with a
// fixed text. Nothing leaves this machine.
#include <sys/types.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app::testservers {

class LocalHttpsServer {
 public:
  // Serves `root` (files by their path below it); the certificate and key
  // for "localhost" are made in `work`.
  LocalHttpsServer(const std::string& root, const std::string& work);
  ~LocalHttpsServer();
  bool Running() const { return port_ > 0; }
  // "localhost:<port>"
  std::string Host() const;
  // The certificate the client is told to trust.
  const std::string& Certificate() const { return certificate_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string certificate_;
};

// An HTTPS server on loopback (OpenSSL in this process, a throwaway
// certificate for "localhost" made in `work`) whose answer to each path the
// test chooses: the body as it stands, bytes without end, the headers and
// then nothing, the body a byte at a time with pauses, a redirect to the
// path the body names, an answer with the status the body begins with
// ("500 Internal Server Error"), or the body without a length (HTTP/1.0, its
// end the connection's close) closed with TLS's own close or cut without it.
// A path it was not told of is not found.
class ScriptedHttpsServer {
 public:
  enum Mode { kWhole, kEndless, kSilent, kTrickle, kRedirect, kStatus, kUnsizedClosed, kUnsizedCut };
  explicit ScriptedHttpsServer(const std::string& work);
  ~ScriptedHttpsServer();
  bool Running() const { return port_ > 0; }
  std::string Host() const;
  const std::string& Certificate() const { return certificate_; }
  void Serve(const std::string& path, Mode mode, std::string body = {});
  // While set, the server takes each connection and never answers its TLS
  // handshake.
  void NeverHandshake(bool never) { neverHandshake_ = never; }

 private:
  void Reply(int client);
  int listener_ = -1;
  int port_ = 0;
  void* context_ = nullptr;
  std::string certificate_;
  std::mutex mutex_;
  std::map<std::string, std::pair<Mode, std::string>> answers_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> neverHandshake_{false};
  std::thread thread_;
  std::vector<std::thread> clients_;
};

class PlainHttpServer {
 public:
  explicit PlainHttpServer(std::string body);
  ~PlainHttpServer();
  std::string Host() const;
  // How many requests reached it.
  int Requests() const { return requests_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::string body_;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace app::testservers
