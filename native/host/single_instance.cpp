#include "single_instance.hpp"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "../shell/chosen_folders.hpp"

namespace zelk {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
constexpr guint kPresentTimeoutSeconds = 5;

fs::path socket_path_of(const fs::path& app_local_data) { return host_private_folder(app_local_data) / kSocketName; }

// A path longer than an address holds is given up rather than cut short onto another file.
GObjectPtr<GSocketAddress> socket_address(const fs::path& path) {
  if (path.native().size() >= sizeof(sockaddr_un::sun_path)) return nullptr;
  return GObjectPtr<GSocketAddress>(g_unix_socket_address_new(path.c_str()));
}

}  // namespace

DataFolderClaim::DataFolderClaim(int lock_fd, fs::path socket_path)
    : lock_fd_(lock_fd), socket_path_(std::move(socket_path)) {}

DataFolderClaim::DataFolderClaim(DataFolderClaim&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      socket_path_(std::move(other.socket_path_)),
      present_(std::move(other.present_)),
      service_(std::move(other.service_)) {}

DataFolderClaim::~DataFolderClaim() {
  if (service_) {
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    std::error_code ignored;
    fs::remove(socket_path_, ignored);
  }
  // The lock file stays: removing it would let a start that already opened it lock a file no
  // later start can see.
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::optional<DataFolderClaim> DataFolderClaim::take(const fs::path& app_local_data) {
  const fs::path folder = host_private_folder(app_local_data);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot create " + folder.string() + ": " + error.message());
  const fs::path lock_path = folder / kLockName;
  // Close-on-exec: the page's processes must not carry the lock past the host.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open " + lock_path.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    ::close(fd);
    if (reason == EWOULDBLOCK) return std::nullopt;
    throw std::runtime_error("cannot lock " + lock_path.string() + ": " + std::strerror(reason));
  }
  return DataFolderClaim(fd, socket_path_of(app_local_data));
}

bool DataFolderClaim::listen_for_later_starts(std::function<void()> present) {
  GObjectPtr<GSocketAddress> address = socket_address(socket_path_);
  if (!address) return false;
  // Whatever socket file is there was left by a host that no longer holds the lock.
  std::error_code ignored;
  fs::remove(socket_path_, ignored);
  GObjectPtr<GSocketService> service(g_socket_service_new());
  GError* raw_error = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return false;
  }
  present_ = std::make_unique<std::function<void()>>(std::move(present));
  // A connection is the whole request: nothing is read from it.
  g_signal_connect(service.get(), "incoming",
                   G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, gpointer callback) -> gboolean {
                     (*static_cast<std::function<void()>*>(callback))();
                     return TRUE;
                   }),
                   present_.get());
  g_socket_service_start(service.get());
  service_ = std::move(service);
  return true;
}

bool ask_running_host_to_present(const fs::path& app_local_data) {
  GObjectPtr<GSocketAddress> address = socket_address(socket_path_of(app_local_data));
  if (!address) return false;
  GObjectPtr<GSocketClient> client(g_socket_client_new());
  g_socket_client_set_timeout(client.get(), kPresentTimeoutSeconds);
  GError* raw_error = nullptr;
  GObjectPtr<GSocketConnection> connection(
      g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()), nullptr, &raw_error));
  GErrorPtr error(raw_error);
  return connection != nullptr;
}

}  // namespace zelk
