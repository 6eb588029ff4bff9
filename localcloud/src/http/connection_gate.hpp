#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zelk::localcloud {

// The HTTP server with a gate in front of its workers: a connection waits in one epoll thread
// until its request's headers have fully arrived (within kHeaderTimeoutMs) and goes back there
// between keep-alive requests, so idle or half-sent connections never hold a worker.
class GatedServer : public httplib::Server {
 public:
  static constexpr std::int64_t kHeaderTimeoutMs = 10'000;
  static constexpr std::int64_t kKeepAliveIdleMs = 5'000;
  static constexpr int kWorkers = 48;

  GatedServer();
  ~GatedServer() override;
  GatedServer(const GatedServer&) = delete;
  GatedServer& operator=(const GatedServer&) = delete;

  // Closes waiting connections and ends the gate and the workers; safe to call twice.
  void shut_down();

  // After a successful bind: the library listens with a queue of 5, so a burst of connections
  // overflows it and late handshakes are reset; listening again on the bound socket lifts the
  // queue to the system's maximum.
  bool widen_listen_queue();

 private:
  struct Waiting {
    std::int64_t deadline_ms = 0;
    std::size_t served = 0;
  };

  bool process_and_close_socket(socket_t sock) override;
  void watch(int sock, std::int64_t deadline_ms, std::size_t served);
  void gate_loop();
  void worker_loop();
  void serve(int sock, std::size_t served);

  std::atomic<int> bound_socket_{-1};  // the last socket the library made for listening
  int epoll_ = -1;
  int wake_ = -1;
  std::mutex mutex_;
  std::map<int, Waiting> waiting_;
  std::condition_variable ready_;
  std::deque<std::pair<int, std::size_t>> queue_;
  bool stopping_ = false;
  std::thread gate_;
  std::vector<std::thread> workers_;
};

}  // namespace zelk::localcloud
