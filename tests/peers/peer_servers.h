// Real and scripted servers for the network tests, on 127.0.0.1 with ports
// the system hands out, and the watchdog that keeps any test from hanging.
// Every server process dies with the test process (PR_SET_PDEATHSIG), so a
// crashed test leaves nothing running.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace brivna::test {

// Ends the whole test program when a test runs longer than its limit.
class Watchdog {
 public:
  explicit Watchdog(int seconds, std::string what = "test") : what_(std::move(what)) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock lock(mutex_);
      if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "watchdog: %s still running after %d s; stopping the tests\n",
                     what_.c_str(), seconds);
        std::_Exit(124);
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

// tests/peers, found from the test binary's data folder (which need not exist).
inline std::string peers_dir() {
  return (std::filesystem::path(BRIVNA_TEST_DATA) / "../../peers").lexically_normal().string();
}

// A child process with its standard input on a socket (so that writing to
// a child that died fails instead of raising SIGPIPE) and its standard
// output on a pipe. It is killed when the object goes, and by the kernel
// when the test dies.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running() const { return pid_ > 0; }
  // One line of its output, waiting up to timeout_ms; "" on time-out.
  std::string read_line(int timeout_ms) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char c;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      if (::read(stdout_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line.push_back(c);
    }
    return {};
  }
  // Exactly count bytes of its output, waiting up to timeout_ms in all;
  // fewer when time ran out or the output ended.
  std::string read_bytes(std::size_t count, int timeout_ms) {
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[65536];
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(stdout_, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  // All of data to its standard input; false when it could not take it.
  bool write(const std::string& data) {
    for (std::size_t sent = 0; sent < data.size();) {
      ssize_t n = ::send(stdin_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  void stop() {
    if (stdin_ >= 0) ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
    stdin_ = stdout_ = -1;
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
};

// A port that was free a moment ago.
inline int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

inline bool accepts_connections(int port, bool ipv6 = false) {
  int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok;
  if (ipv6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(port));
    a.sin6_addr = in6addr_loopback;
    ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ::close(fd);
  return ok;
}

// Whether this machine can listen on the IPv6 loopback address ::1 (a
// container or a kernel may have IPv6 turned off).
inline bool has_ipv6_loopback() {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

inline bool wait_until_accepting(int port, const ChildProcess& process, int timeout_ms = 10000,
                                 bool ipv6 = false) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (accepts_connections(port, ipv6)) return true;
    if (!process.running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A copy of a template with every @KEY@ replaced.
inline std::string fill_template(const std::string& template_path,
                                 const std::map<std::string, std::string>& values) {
  std::string text = read_file(template_path);
  for (const auto& [key, value] : values) {
    std::string mark = "@" + key + "@";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
      text.replace(at, mark.size(), value);
  }
  return text;
}

// tests/peers/scripted_http.py: a server that answers each request with the
// exact bytes the test handed it, and keeps the requests it got.
class ScriptedHttpServer {
 public:
  // What the server does around the bytes of a reply.
  enum class Sending {
    at_once,       // the bytes, then it closes the connection
    byte_by_byte,  // one byte every 2 ms, then it closes
    then_reset,    // the bytes, a pause, then a reset instead of a close
    then_hold,     // the bytes, then it holds the connection until the client closes it
    then_endless,  // the bytes, then filler until the client goes away
    then_cut,      // the bytes, then a close (over TLS, without the closing message)
  };

  // address: where it listens, "127.0.0.1" or "::1". With a certificate and
  // its key, it speaks TLS.
  explicit ScriptedHttpServer(const std::string& address = "127.0.0.1",
                              const std::string& certificate = {}, const std::string& key = {})
      : process_(arguments(address, certificate, key)),
        host_(address.find(':') != std::string::npos ? "[" + address + "]" : address),
        scheme_(certificate.empty() ? "http" : "https") {
    port_ = std::atoi(process_.read_line(10000).c_str());
  }
  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  // "127.0.0.1:port" or "[::1]:port".
  std::string host() const { return host_ + ":" + std::to_string(port_); }
  std::string url(const std::string& path) const { return scheme_ + "://" + host() + path; }

  // The answer to the next request for path (the part of an address before
  // its query; a proxy request counts by the path of the address it names).
  // A reply answers one connection; several for one path answer in turn, and
  // a request with none waiting gets a 404 saying so. False when the server
  // did not take it.
  bool reply(const std::string& path, const std::string& bytes,
             Sending how = Sending::at_once) {
    static const char* const HOW[] = {"once", "bytewise", "reset", "hold", "endless", "cut"};
    return process_.write("reply " + path + " " + HOW[static_cast<int>(how)] + " " +
                          std::to_string(bytes.size()) + "\n" + bytes) &&
           process_.read_line(10000) == "ok";
  }
  // The requests for path since the last look, oldest first, byte for byte.
  std::vector<std::string> requests(const std::string& path) {
    std::vector<std::string> got;
    if (!process_.write("requests " + path + "\n")) return got;
    for (int count = std::atoi(process_.read_line(10000).c_str()); count > 0; --count) {
      auto length = static_cast<std::size_t>(std::atol(process_.read_line(10000).c_str()));
      got.push_back(process_.read_bytes(length, 10000));
    }
    return got;
  }
  // Drops every reply and request; how many replies no request asked for
  // (-1 when the server did not answer).
  int forget() {
    if (!process_.write("forget\n")) return -1;
    std::string unused = process_.read_line(10000);
    return unused.empty() ? -1 : std::atoi(unused.c_str());
  }

 private:
  static std::vector<std::string> arguments(const std::string& address,
                                            const std::string& certificate,
                                            const std::string& key) {
    std::vector<std::string> out = {"/usr/bin/python3", peers_dir() + "/scripted_http.py",
                                    "--lifetime", "300", "--address", address};
    if (!certificate.empty()) out.insert(out.end(), {"--tls", certificate, key});
    return out;
  }
  ChildProcess process_;
  std::string host_;
  std::string scheme_;
  int port_ = 0;
};

// A real nginx serving files of its own directory.
class NginxServer {
 public:
  // Where it listens: 127.0.0.1, ::1, or both on the same port.
  enum class Listen { ipv4, ipv6, both };

  explicit NginxServer(Listen listen = Listen::ipv4) : listen_(listen) {
    ::chmod(dir_.path().c_str(), 0755);  // the worker reads as another user
    std::filesystem::create_directories(root());
    ::chmod(root().c_str(), 0755);
    // nginx's own password-file scheme for plain text.
    write_readable(dir_ / "htpasswd", "reader:{PLAIN}open sesame\n");
    for (int attempt = 0; attempt < 3 && !started(); ++attempt) start();
  }
  bool started() const { return process_ && port_ > 0; }
  int port() const { return port_; }
  std::string root() const { return dir_ / "root"; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // A file under the document root, readable by the worker.
  void put(const std::string& name, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(root() + "/" + name).parent_path());
    write_readable(root() + "/" + name, content);
  }
  std::string error_log() const { return read_file(dir_ / "error.log"); }

 private:
  static void write_readable(const std::string& path, const std::string& content) {
    write_file(path, content);
    ::chmod(path.c_str(), 0644);
    for (auto p = std::filesystem::path(path).parent_path(); p.string().size() > 1;
         p = p.parent_path()) {
      ::chmod(p.c_str(), 0755);
      if (p.filename().string().rfind("brivna-test-", 0) == 0) break;
    }
  }
  void start() {
    int port = free_port();
    std::string conf = dir_ / "nginx.conf";
    const std::string port_text = std::to_string(port);
    std::string text = fill_template(peers_dir() + "/nginx.conf.in",
                                     {{"DIR", dir_.path()}, {"ROOT", root()}, {"PORT", port_text}});
    // The template listens on 127.0.0.1 (the scripts that share it know
    // nothing else); the IPv6 servers change that line.
    const std::string ipv4 = "listen 127.0.0.1:" + port_text + ";";
    std::string listen;
    if (listen_ != Listen::ipv6) listen += ipv4;
    if (listen_ != Listen::ipv4) listen += " listen [::1]:" + port_text + ";";
    if (auto at = text.find(ipv4); at != std::string::npos) text.replace(at, ipv4.size(), listen);
    write_file(conf, text);
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/sbin/nginx", "-p", dir_.path(), "-c", conf, "-e", dir_ / "error.log", "-g",
        "daemon off; master_process off;"});
    if (wait_until_accepting(port, *process_, 10000, listen_ == Listen::ipv6)) {
      port_ = port;
    } else {
      process_.reset();
    }
  }
  Listen listen_;
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

// A real nginx speaking TLS on 127.0.0.1, one port per test certificate
// (tests/peers/make-test-certificates makes them at start), and one plain
// HTTP port beside them for redirections between the two. The valid
// server listens on [::1] too where the machine has IPv6.
class NginxTlsServer {
 public:
  // TLS12 serves what VALID serves, speaking TLS 1.2 only.
  static constexpr const char* SERVERS[] = {"VALID", "TLS12", "PLAIN",  "EXPIRED",
                                             "FUTURE", "OTHER", "SELF", "REJECT"};

  NginxTlsServer() {
    ::chmod(dir_.path().c_str(), 0755);
    std::filesystem::create_directories(root());
    ::chmod(root().c_str(), 0755);
    std::string make = peers_dir() + "/make-test-certificates '" + certificates() + "'";
    if (std::system(make.c_str()) != 0) return;
    ::chmod(certificates().c_str(), 0755);
    for (int attempt = 0; attempt < 3 && !started(); ++attempt) start();
  }
  bool started() const { return process_ != nullptr; }
  // The port of a server of SERVERS ("VALID" ...).
  int port(const std::string& server) const {
    auto found = ports_.find(server);
    return found == ports_.end() ? 0 : found->second;
  }
  std::string root() const { return dir_ / "root"; }
  std::string certificates() const { return dir_ / "certs"; }
  // The test authority's certificate, to trust.
  std::string authority() const { return certificates() + "/ca.pem"; }
  bool ipv6() const { return ipv6_; }
  void put(const std::string& name, const std::string& content) {
    std::string path = root() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, content);
    ::chmod(path.c_str(), 0644);
  }
  std::string error_log() const { return read_file(dir_ / "error.log"); }
  // The valid server's requests: "URI PROTOCOL r" when the session was
  // resumed, "URI PROTOCOL ." when not, one a line.
  std::string access_log() const { return read_file(dir_ / "access.log"); }

 private:
  void start() {
    std::map<std::string, std::string> values{
        {"DIR", dir_.path()}, {"ROOT", root()}, {"CERTS", certificates()}};
    std::vector<int> chosen;
    for (const char* server : SERVERS) {
      int port = free_port();
      chosen.push_back(port);
      values[std::string("PORT_") + server] = std::to_string(port);
    }
    ipv6_ = has_ipv6_loopback();
    values["LISTEN_VALID_V6"] = ipv6_ ? "listen [::1]:" + values["PORT_VALID"] + " ssl;" : "";
    std::string conf = dir_ / "nginx.conf";
    write_file(conf, fill_template(peers_dir() + "/nginx-tls.conf.in", values));
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/sbin/nginx", "-p", dir_.path(), "-c", conf, "-e", dir_ / "error.log", "-g",
        "daemon off; master_process off;"});
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (!wait_until_accepting(chosen[i], *process_)) {
        process_.reset();
        return;
      }
      ports_[SERVERS[i]] = chosen[i];
    }
  }
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;
  std::map<std::string, int> ports_;
  bool ipv6_ = false;
};

// A real tinyproxy in front of the servers above.
class TinyProxy {
 public:
  TinyProxy() {
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
      int port = free_port();
      std::string conf = dir_ / "tinyproxy.conf";
      write_file(conf, fill_template(peers_dir() + "/tinyproxy.conf.in",
                                     {{"DIR", dir_.path()}, {"PORT", std::to_string(port)}}));
      process_ = std::make_unique<ChildProcess>(
          std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", conf});
      if (wait_until_accepting(port, *process_))
        port_ = port;
      else
        process_.reset();
    }
  }
  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  std::string log() const { return read_file(dir_ / "tinyproxy.log"); }

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

}  // namespace brivna::test
