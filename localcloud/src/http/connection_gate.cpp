#include "http/connection_gate.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "clock.hpp"

namespace zelk::localcloud {

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kGateTickMs = 100;

// Every request runs inline in the listener thread: it only hands the socket to the gate.
class InlineQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int rc = 0;
  do {
    rc = ::poll(&p, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                      : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  if (rc != 0 || address.ss_family != AF_INET) return;
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  ip = text;
  port = ntohs(v4->sin_port);
}

// A blocking socket with per-call time limits, as the workers read and write it; `head` is read
// first, in place of the bytes taken from the socket for it.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int fd, std::string head) : fd_(fd), head_(std::move(head)) {}
  bool is_readable() const override { return unread() > 0 || wait_for(fd_, POLLIN, kReadTimeoutMs); }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, kWriteTimeoutMs); }
  ssize_t read(char* ptr, size_t size) override {
    if (unread() > 0) {
      const auto n = std::min(size, unread());
      std::memcpy(ptr, head_.data() + head_read_, n);
      head_read_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!is_readable()) return -1;
    ssize_t n = 0;
    do {
      n = ::recv(fd_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  std::size_t unread() const { return head_.size() - head_read_; }

  int fd_;
  std::string head_;
  std::size_t head_read_ = 0;
};

// Takes the request's head (the gate saw all of it arrive) off the socket, so that it can be
// read before the library parses it; empty when it is not all there.
std::string take_request_head(int fd) {
  std::string head(kMaxHeaderBytes, '\0');
  const auto n = ::recv(fd, head.data(), head.size(), MSG_PEEK | MSG_DONTWAIT);
  const auto end =
      n > 0 ? std::string_view(head.data(), static_cast<std::size_t>(n)).find("\r\n\r\n") : std::string_view::npos;
  if (end == std::string_view::npos) return {};
  head.resize(end + 4);
  std::size_t taken = 0;
  while (taken < head.size()) {
    const auto got = ::recv(fd, head.data() + taken, head.size() - taken, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return {};
    taken += static_cast<std::size_t>(got);
  }
  return head;
}

// Removes the head's Range fields and returns their values. The library answers 416 itself for
// any Range it cannot parse (an unknown unit included, which must be ignored) and neither clamps
// ranges nor reads If-Range, so the routes that serve bytes read the header themselves.
std::vector<std::string> hold_back_range(std::string& head) {
  std::vector<std::string> values;
  constexpr std::string_view kName = "range:";
  std::size_t line = head.find("\r\n");  // after the request line
  while (line != std::string::npos && line + 2 < head.size()) {
    const std::size_t start = line + 2;
    const std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    if (end - start >= kName.size() && strncasecmp(head.data() + start, kName.data(), kName.size()) == 0) {
      const auto value = std::string_view(head).substr(start + kName.size(), end - start - kName.size());
      const auto first = value.find_first_not_of(" \t");
      const auto last = value.find_last_not_of(" \t");
      values.emplace_back(first == std::string_view::npos ? std::string_view{} : value.substr(first, last - first + 1));
      head.erase(start, end + 2 - start);
      continue;
    }
    line = end;
  }
  return values;
}

}  // namespace

GatedServer::GatedServer() {
  new_task_queue = [] { return new InlineQueue(); };
  // Address reuse only: without port reuse a second server on a taken port fails to bind.
  set_socket_options([this](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    bound_socket_ = sock;
  });
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wake_;
  epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
  gate_ = std::thread([this] { gate_loop(); });
  for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { worker_loop(); });
}

GatedServer::~GatedServer() {
  shut_down();
  ::close(epoll_);
  ::close(wake_);
}

void GatedServer::shut_down() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto ignored = ::write(wake_, &one, sizeof one);
  ready_.notify_all();
  gate_.join();
  for (auto& worker : workers_) worker.join();
  std::lock_guard lock(mutex_);
  for (const auto& [fd, waiting] : waiting_) ::close(fd);
  waiting_.clear();
  for (const auto& [fd, served] : queue_) ::close(fd);
  queue_.clear();
}

bool GatedServer::widen_listen_queue() {
  const int sock = bound_socket_;
  int listening = 0;
  socklen_t size = sizeof listening;
  if (sock < 0 || getsockopt(sock, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) return false;
  return ::listen(sock, SOMAXCONN) == 0;
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  watch(sock, now_ms() + kHeaderTimeoutMs, 0);
  return true;
}

void GatedServer::watch(int sock, std::int64_t deadline_ms, std::size_t served) {
  std::lock_guard lock(mutex_);
  if (stopping_) {
    ::close(sock);
    return;
  }
  waiting_[sock] = {deadline_ms, served};
  epoll_event event{};
  // Edge-triggered: the gate only peeks, so every new piece of the request wakes it again.
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  event.data.fd = sock;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, sock, &event) != 0) {
    waiting_.erase(sock);
    ::close(sock);
  }
}

void GatedServer::gate_loop() {
  std::array<epoll_event, 64> events{};
  std::vector<char> peek(kMaxHeaderBytes);
  for (;;) {
    const int count = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), kGateTickMs);
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    for (int i = 0; i < count; ++i) {
      const int fd = events[static_cast<std::size_t>(i)].data.fd;
      const auto it = waiting_.find(fd);
      if (fd == wake_ || it == waiting_.end()) continue;
      const auto n = ::recv(fd, peek.data(), peek.size(), MSG_PEEK | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      const bool complete = n > 0 && std::string_view(peek.data(), static_cast<std::size_t>(n)).find("\r\n\r\n") !=
                                         std::string_view::npos;
      epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      if (complete) {
        queue_.emplace_back(fd, it->second.served);
        ready_.notify_one();
      } else if (n > 0 && static_cast<std::size_t>(n) < peek.size()) {
        // Still arriving: keep waiting for the rest of the headers.
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
        event.data.fd = fd;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        continue;
      } else {
        ::close(fd);  // closed by the peer, failed, or headers too large
      }
      waiting_.erase(it);
    }
    const auto now = now_ms();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      if (it->second.deadline_ms > now) {
        ++it;
        continue;
      }
      epoll_ctl(epoll_, EPOLL_CTL_DEL, it->first, nullptr);
      ::close(it->first);
      it = waiting_.erase(it);
    }
  }
}

void GatedServer::worker_loop() {
  for (;;) {
    std::pair<int, std::size_t> next;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      next = queue_.front();
      queue_.pop_front();
    }
    serve(next.first, next.second);
  }
}

void GatedServer::serve(int sock, std::size_t served) {
  std::string head = take_request_head(sock);
  const auto ranges = hold_back_range(head);
  ConnectionStream stream(sock, std::move(head));
  bool closed = false;
  const bool last = served + 1 >= keep_alive_max_count_;
  // Put back after the library's own range parsing, before routing.
  const auto put_back = [&ranges](httplib::Request& req) {
    for (const auto& value : ranges) req.headers.emplace("Range", value);
  };
  const bool ok = process_request(stream, last, closed, put_back);
  if (ok && !closed && !last) {
    watch(sock, now_ms() + kKeepAliveIdleMs, served + 1);
  } else {
    ::shutdown(sock, SHUT_WR);
    ::close(sock);
  }
}

}  // namespace zelk::localcloud
