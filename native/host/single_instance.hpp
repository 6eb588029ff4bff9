#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "gobject_ptr.hpp"

namespace zelk {

// The one host of a data folder. Two hosts on one folder would overwrite each other's autosaves, so
// the first holds an exclusive lock on a file in the folder for its whole life (the lock goes with
// the process, however it ends) and listens on a socket beside it, where a later start asks it to
// bring its window forward. Neither needs a session bus.
class DataFolderClaim {
 public:
  // Takes the lock without waiting: nullopt while another host holds it. Creates the host's private
  // folder when missing; throws std::runtime_error when the lock file cannot be opened.
  static std::optional<DataFolderClaim> take(const std::filesystem::path& app_local_data);

  DataFolderClaim(DataFolderClaim&& other) noexcept;
  DataFolderClaim& operator=(DataFolderClaim&&) = delete;
  ~DataFolderClaim();

  // Calls `present` on the main loop for each later start on this folder. False (and nothing
  // listens) when the socket cannot be made; the lock holds all the same.
  bool listen_for_later_starts(std::function<void()> present);

 private:
  DataFolderClaim(int lock_fd, std::filesystem::path socket_path);

  int lock_fd_ = -1;
  std::filesystem::path socket_path_;
  std::unique_ptr<std::function<void()>> present_;  // the signal's data: its address must not move
  GObjectPtr<GSocketService> service_;
};

// Asks the host holding the folder to bring its window forward; false when it cannot be reached.
bool ask_running_host_to_present(const std::filesystem::path& app_local_data);

}  // namespace zelk
