// A small HTTP/1.1 server on 127.0.0.1 for tests: answers each request from a handler, records
// what it was sent, and can leave a request unanswered (a server that never replies).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvane::test {

// One entry is recorded in seen_ for each request whose header block arrived in full; connections
// that close or stay silent earlier leave no entry.
struct HttpSeen {
  std::string method;
  std::string target;  // as sent: a path, or an absolute address through a proxy
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// A status of 204 sends the status line only, with no Content-Type, Content-Length or body.
struct HttpAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  bool never = false;  // keep the connection open and say nothing
};

// A single background thread accepts connections and serves them one at a time, so a handler that
// blocks also stalls every later request. The handler runs on that thread, and seen_ is shared
// with the test thread under mutex_.
class LoopbackHttp {
 public:
  using Handler = std::function<HttpAnswer(const HttpSeen&)>;

  explicit LoopbackHttp(Handler handler) : handler_(std::move(handler)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back before the
    // thread starts, so port() and url() are valid as soon as the constructor returns.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { loop(); });
  }

  // The loop rechecks stop_ after each poll, and each poll waits at most 100 ms, so join returns
  // soon after. Connections held for never answers are closed only here, after the thread has
  // ended, so held_ is never touched by two threads at once.
  ~LoopbackHttp() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
    for (int c : held_) ::close(c);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::vector<HttpSeen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // Waits until `n` requests have arrived.
  bool wait_for(std::size_t n, std::chrono::milliseconds timeout) {
    // Returns false if the timeout passes first; serve notifies after each request it records.
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return seen_.size() >= n; });
  }

 private:
  void loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // A poll timeout or error just loops again, so that stop_ is rechecked.
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      serve(c);
    }
  }

  static bool read_more(int c, std::string& buf) {
    pollfd p{c, POLLIN, 0};
    // Waits up to 5 s for bytes; a peer that stays silent, closes or fails makes this return
    // false.
    if (::poll(&p, 1, 5000) <= 0) return false;
    char tmp[65536];
    const ssize_t n = ::read(c, tmp, sizeof tmp);
    if (n <= 0) return false;
    buf.append(tmp, static_cast<std::size_t>(n));
    return true;
  }

  // Reads until the blank line that ends the headers, then splits the request line at its first
  // two spaces and each header at its first colon, dropping leading spaces from the value. For
  // example, "GET /x HTTP/1.1" gives method GET and target /x. A later header with the same name
  // replaces the earlier one.
  void serve(int c) {
    std::string buf;
    std::size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(c, buf)) {
        ::close(c);
        return;
      }
    }
    HttpSeen req;
    std::size_t line_end = buf.find("\r\n");
    const std::string first = buf.substr(0, line_end);
    const auto s1 = first.find(' ');
    const auto s2 = first.find(' ', s1 + 1);
    req.method = first.substr(0, s1);
    req.target = first.substr(s1 + 1, s2 - s1 - 1);
    std::size_t pos = line_end + 2;
    while (pos < end) {
      const auto next = buf.find("\r\n", pos);
      const std::string h = buf.substr(pos, next - pos);
      const auto colon = h.find(':');
      if (colon != std::string::npos) {
        std::string name = h.substr(0, colon);
        for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string value = h.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        req.headers[name] = value;
      }
      pos = next + 2;
    }
    std::size_t length = 0;
    if (auto it = req.headers.find("content-length"); it != req.headers.end()) length = std::stoul(it->second);
    // Bytes already read past the header end start the body; more are read until Content-Length is
    // met or a read fails, and a short body is kept as it stands. Without the header the length is
    // 0, so only what already arrived is kept.
    req.body = buf.substr(end + 4);
    while (req.body.size() < length) {
      std::string more;
      if (!read_more(c, more)) break;
      req.body += more;
    }
    // The handler runs before the request is recorded, so wait_for sees a request only once its
    // answer has been decided.
    HttpAnswer answer = handler_(req);
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(req);
    }
    arrived_.notify_all();
    if (answer.never) {
      // The socket stays open, unanswered, until the destructor closes it.
      held_.push_back(c);
      return;
    }
    // The reason phrase is always X. Connection: close, followed by closing the socket, means each
    // connection carries exactly one request.
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nConnection: close\r\n";
    if (answer.status != 204) {
      out += "Content-Type: " + answer.content_type + "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    out += "\r\n";
    if (answer.status != 204) out += answer.body;
    std::size_t sent = 0;
    while (sent < out.size()) {
      // MSG_NOSIGNAL keeps a client that closed early from raising SIGPIPE. send may write only
      // part of out, so the loop resumes at sent.
      const ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(c);
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<HttpSeen> seen_;
  std::vector<int> held_;
};

}  // namespace torvane::test
