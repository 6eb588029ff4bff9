/*
 * Serves local files over HTTP on the loopback interface, at addresses that begin with a random
 * token. One thread, accept_loop, polls the listener and the connections still sending headers.
 * Once a request head is complete, its socket passes to a sender thread, where serve() answers
 * that single request and closes it. resolve_asset_request decides which file and byte range an
 * address stands for. Host, prefix and origins are fixed before the threads start and only read
 * afterwards, so they need no lock.
 */
#include "media_server.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "../host/random_token.hpp"
#include "../host/worker_pool.hpp"
#include "asset_protocol.hpp"

namespace zelk {

namespace {

using Clock = std::chrono::steady_clock;

// A request's headers must arrive within this time; until then the connection costs one poll
// entry, never a thread, so idle or trickling connections cannot starve real requests.
constexpr auto kHeaderTimeout = std::chrono::seconds(5);
// Tested after each read of up to 4096 bytes, and only while the head is incomplete, so a finished
// head may reach 16384 + 4096 = 20480 bytes.
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
// Connections still sending headers; past this the oldest is dropped to make room.
constexpr std::size_t kMaxPendingConnections = 256;
// Threads that answer complete requests. Only the page holds the token, and each video element
// opens a few ranged requests at a time.
constexpr std::size_t kSenderThreads = 8;
// A reader that stops taking bytes releases its sender after this.
constexpr int kSendTimeoutSeconds = 30;

// Expects a blocking socket, since a full send buffer would otherwise count as failure. False
// means that the peer has gone or the send timeout has passed. MSG_NOSIGNAL turns a closed
// connection into an error instead of a SIGPIPE that would end the process.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The parts of a request that serve() needs. Missing headers stay empty, and a repeated one keeps
// its last value.
struct ParsedRequest {
  std::string method;
  std::string target;
  std::string host;
  std::string origin;
  std::string range;
};

std::optional<ParsedRequest> parse_request_head(const std::string& head) {
  ParsedRequest request;
  std::size_t line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  const auto first = line.find(' ');
  const auto second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
  if (second == std::string::npos || line.compare(second + 1, 5, "HTTP/") != 0) return std::nullopt;
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  // The blank line at the end yields a field without a colon, which is skipped, and the next test
  // then ends the loop.
  while (line_end != std::string::npos && line_end + 2 < head.size()) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string field = head.substr(start, line_end - start);
    const auto colon = field.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lower(field.substr(0, colon));
    std::string value = field.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    if (name == "host") request.host = value;
    else if (name == "origin") request.origin = value;
    else if (name == "range") request.range = value;
  }
  return request;
}

// A status without its own line is sent as 404.
std::string status_line(int status) {
  switch (status) {
    case 200: return "HTTP/1.1 200 OK\r\n";
    case 206: return "HTTP/1.1 206 Partial Content\r\n";
    case 400: return "HTTP/1.1 400 Bad Request\r\n";
    case 403: return "HTTP/1.1 403 Forbidden\r\n";
    case 405: return "HTTP/1.1 405 Method Not Allowed\r\n";
    case 416: return "HTTP/1.1 416 Range Not Satisfiable\r\n";
    default: return "HTTP/1.1 404 Not Found\r\n";
  }
}

}  // namespace

// Holds what the accepting thread and the senders share. The scope is kept by reference and must
// outlive the server.
struct MediaServer::Impl {
  const PathScope& assets;
  std::string host;
  std::string prefix;
  std::vector<std::string> allowed_origins;
  int listener = -1;
  // A pipe whose read end accept_loop polls, so that a byte written to it stops the loop.
  int wake[2] = {-1, -1};
  std::thread acceptor;
  WorkerPool senders{kSenderThreads};

  Impl(const PathScope& scope, std::vector<std::string> origins)
      : assets(scope), allowed_origins(std::move(origins)) {}
  // The order matters: the loop is stopped and joined first, so that it submits no more work, then
  // the senders get time to finish, and the descriptors are closed last. It also copes with a
  // server whose start failed halfway.
  ~Impl() {
    if (wake[1] >= 0) {
      const char stop = 1;
      [[maybe_unused]] const auto written = ::write(wake[1], &stop, 1);
    }
    if (acceptor.joinable()) acceptor.join();
    senders.wait_idle(std::chrono::seconds(kSendTimeoutSeconds));
    for (int fd : {listener, wake[0], wake[1]})
      if (fd >= 0) ::close(fd);
  }

  void accept_loop();
  void serve(int fd, const std::string& head) const;
};

void MediaServer::Impl::accept_loop() {
  // A connection whose head is not yet complete. The loop owns its socket, and the deadline is set
  // on accept and not extended by arriving bytes.
  struct Pending {
    int fd;
    std::string head;
    Clock::time_point deadline;
  };
  std::vector<Pending> pending;
  std::vector<pollfd> polled;
  for (;;) {
    polled.assign({{wake[0], POLLIN, 0}, {listener, POLLIN, 0}});
    for (const auto& connection : pending) polled.push_back({connection.fd, POLLIN, 0});
    int timeout = -1;
    if (!pending.empty()) {
      const auto next = std::min_element(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
                          return a.deadline < b.deadline;
                        })->deadline;
      // The cast cuts off fractions, so 0.4 ms left would become 0 and the loop would spin; adding
      // 1 avoids that. The lower bound of 0 matters because a negative timeout makes poll wait
      // forever.
      timeout = static_cast<int>(std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1));
    }
    if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
    if (polled[0].revents) break;

    // Reads first: `pending` still lines up with `polled` from index 2.
    std::vector<std::size_t> finished;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      // Hang-ups and errors count as well: recv then reports them and the connection is dropped.
      if (!polled[i + 2].revents) continue;
      Pending& connection = pending[i];
      char buffer[4096];
      const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) {
        finished.push_back(i);
        continue;
      }
      connection.head.append(buffer, static_cast<std::size_t>(got));
      const auto end = connection.head.find("\r\n\r\n");
      if (end != std::string::npos) {
        // Whatever follows the blank line is cut off, as request bodies are not used.
        connection.head.resize(end + 4);
        senders.submit([this, fd = connection.fd, head = std::move(connection.head)] { serve(fd, head); });
        connection.fd = -1;  // owned by the sender now
        finished.push_back(i);
      } else if (connection.head.size() > kMaxHeaderBytes) {
        finished.push_back(i);
      }
    }
    const auto now = Clock::now();
    for (std::size_t i = 0; i < pending.size(); ++i)
      if (pending[i].deadline <= now && std::find(finished.begin(), finished.end(), i) == finished.end())
        finished.push_back(i);
    // Highest index first, so that an erase does not shift those still to come: for 1 and 3, entry
    // 3 goes before entry 1.
    std::sort(finished.rbegin(), finished.rend());
    for (std::size_t i : finished) {
      if (pending[i].fd >= 0) ::close(pending[i].fd);
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    }

    if (polled[1].revents & POLLIN) {
      // The listener does not block, so this takes all waiting connections and ends when accept4
      // finds none. They are added after the reads, which rely on the old positions.
      for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        // New connections go to the back, so the front one is the oldest.
        if (pending.size() >= kMaxPendingConnections) {
          ::close(pending.front().fd);
          pending.erase(pending.begin());
        }
        pending.push_back({fd, {}, Clock::now() + kHeaderTimeout});
      }
    }
  }
  for (const auto& connection : pending) ::close(connection.fd);
}

// Owns the socket and closes it after one answer. An unreadable request gets 400; a wrong host or
// prefix gets the same 404 as a missing file.
void MediaServer::Impl::serve(int fd, const std::string& head) const {
  // The socket was accepted as non-blocking. send_all needs it blocking, and only then does the
  // send timeout take effect.
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const timeval send_timeout{kSendTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);

  std::string headers = "Connection: close\r\nVary: Origin\r\n";
  AssetAnswer answer;
  const auto request = parse_request_head(head);
  if (!request) {
    answer.status = 400;
  } else if (request->host != host || request->target.rfind(prefix, 0) != 0) {
    answer.status = 404;
  } else if (request->method != "GET" && request->method != "HEAD") {
    answer.status = 405;
    headers += "Allow: GET, HEAD\r\n";
  } else {
    // The target keeps its percent-encoding: it resolves exactly as the asset address would.
    answer = resolve_asset_request(assets, "asset://localhost/" + request->target.substr(prefix.size()),
                                   request->range);
  }

  // Only a parsed request that passed the checks above can reach 200 or 206, so the request may be
  // used wherever a file is open.
  const bool serving = answer.status == 200 || answer.status == 206;
  // Opened before the headers are written, so a file that cannot be opened still becomes a proper
  // 404.
  const int file = serving ? ::open(answer.file.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  const std::uint64_t length = file >= 0 ? answer.length : 0;
  if (serving && file < 0) answer.status = 404;
  for (const auto& [name, value] : asset_answer_headers(answer)) headers += name + ": " + value + "\r\n";
  if (file >= 0) {
    // Frames of local videos may be drawn and read back by the app's own page, and only by it.
    const auto& origin = request->origin;
    if (!origin.empty() && std::find(allowed_origins.begin(), allowed_origins.end(), origin) != allowed_origins.end())
      headers += "Access-Control-Allow-Origin: " + origin + "\r\n";
  }
  // A HEAD request gets the length a GET would have, but no body.
  headers += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  const std::string reply = status_line(answer.status) + headers;
  bool open = send_all(fd, reply.data(), reply.size());

  if (file >= 0 && request->method == "GET") {
    char buffer[kAssetReadChunkBytes];
    std::uint64_t offset = answer.offset;
    std::uint64_t left = length;
    while (open && left > 0) {
      // Reads at an explicit position, starting with the requested range. If the file has become
      // shorter, the loop ends early, and the client can tell from the missing bytes.
      const ssize_t got = ::pread(file, buffer, std::min<std::uint64_t>(left, sizeof buffer),
                                  static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      open = send_all(fd, buffer, static_cast<std::size_t>(got));
      offset += static_cast<std::uint64_t>(got);
      left -= static_cast<std::uint64_t>(got);
    }
  }
  if (file >= 0) ::close(file);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

// Each failed step returns early, which leaves base_url_ unset and no thread running; Impl closes
// whatever was opened.
MediaServer::MediaServer(const PathScope& assets, std::vector<std::string> allowed_origins)
    : impl_(std::make_unique<Impl>(assets, std::move(allowed_origins))) {
  const std::string token = random_token();
  if (token.empty()) return;
  Impl& impl = *impl_;
  impl.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (impl.listener < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The port was left at 0, so bind picks a free one and getsockname reads it back.
  if (::bind(impl.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl.listener, SOMAXCONN) != 0 ||
      ::getsockname(impl.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(impl.wake, O_CLOEXEC) != 0)
    return;
  impl.host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  impl.prefix = "/" + token + "/";
  // Started only after host and prefix are set, because the loop and the senders read them without
  // a lock.
  impl.acceptor = std::thread([&impl] { impl.accept_loop(); });
  base_url_ = "http://" + impl.host + impl.prefix;
}

MediaServer::~MediaServer() = default;

}  // namespace zelk
