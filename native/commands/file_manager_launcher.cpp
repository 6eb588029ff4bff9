#include "file_manager_launcher.hpp"

#include <gio/gio.h>

#include "../host/gobject_ptr.hpp"

namespace zelk {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerObject = "/org/freedesktop/FileManager1";
// A file manager that is not running is started by the bus; give it time to come up.
constexpr int kCallTimeoutMs = 10000;

std::string file_uri(const fs::path& path) {
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  return uri ? std::string(uri.get()) : std::string();
}

// Calls ShowItems or ShowFolders with one URI; nullopt on success, else the bus error's text.
LaunchError call_file_manager(const char* method, const fs::path& path) {
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!bus) return std::string(error ? error->message : "no session bus");

  const std::string uri = file_uri(path);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  raw_error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus.get(), kFileManagerName, kFileManagerObject, kFileManagerName,
                                                method, g_variant_new("(ass)", &uris, ""), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw_error);
  error.reset(raw_error);
  if (!reply) return std::string(error ? error->message : "file manager call failed");
  g_variant_unref(reply);
  return std::nullopt;
}

// Opens `folder` with the default handler of folders. Asking for the folder type (rather than
// the handler of whatever the path names) means a file swapped in under the name is never run.
LaunchError open_with_folder_handler(const fs::path& folder) {
  GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_type("inode/directory", FALSE));
  if (!handler) return std::string("no default application for folders");
  GObjectPtr<GFile> file(g_file_new_for_path(folder.c_str()));
  GList files{file.get(), nullptr, nullptr};
  GError* raw_error = nullptr;
  const gboolean launched = g_app_info_launch(handler.get(), &files, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  if (!launched) return std::string(error ? error->message : "failed to open the folder");
  return std::nullopt;
}

class DesktopFileManagerLauncher final : public FileManagerLauncher {
 public:
  LaunchError show_items(const fs::path& path) override {
    LaunchError bus_error = call_file_manager("ShowItems", path);
    if (!bus_error) return std::nullopt;
    // Without the bus service the best we can do is open the folder that holds the item.
    return open_with_folder_handler(path.parent_path());
  }

  LaunchError show_folders(const fs::path& path) override {
    LaunchError bus_error = call_file_manager("ShowFolders", path);
    if (!bus_error) return std::nullopt;
    return open_with_folder_handler(path);
  }
};

}  // namespace

std::unique_ptr<FileManagerLauncher> make_desktop_file_manager_launcher() {
  return std::make_unique<DesktopFileManagerLauncher>();
}

LaunchError RecordingFileManagerLauncher::show_items(const fs::path& path) {
  requests.push_back({Kind::Items, path});
  return next_error;
}

LaunchError RecordingFileManagerLauncher::show_folders(const fs::path& path) {
  requests.push_back({Kind::Folders, path});
  return next_error;
}

}  // namespace zelk
