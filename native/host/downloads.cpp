#include "downloads.hpp"

#include <system_error>

#include "gobject_ptr.hpp"

namespace zelk {

namespace fs = std::filesystem;

fs::path unique_download_path(const fs::path& folder, const std::string& suggested) {
  std::string name = fs::path(suggested).filename().string();
  for (char& c : name)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") name = "download";
  const fs::path plain(name);
  std::string stem = plain.stem().string();
  std::string extension = plain.extension().string();
  if (stem.empty()) std::swap(stem, extension);  // ".bashrc"-like names have no extension
  std::error_code error;
  fs::path candidate = folder / name;
  for (int n = 2; fs::exists(fs::symlink_status(candidate, error)); ++n)
    candidate = folder / (stem + "-" + std::to_string(n) + extension);
  return candidate;
}

void save_downloads_into(WebKitWebContext* context, const fs::path& folder) {
  auto* stored = new fs::path(folder);
  g_signal_connect_data(
      context, "download-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
        webkit_download_set_allow_overwrite(download, FALSE);
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* started, gchar* suggested, gpointer target) -> gboolean {
                           const auto& downloads = *static_cast<fs::path*>(target);
                           std::error_code error;
                           fs::create_directories(downloads, error);
                           const fs::path destination = unique_download_path(downloads, suggested ? suggested : "");
                           GCharPtr uri(g_filename_to_uri(destination.c_str(), nullptr, nullptr));
                           if (uri) webkit_download_set_destination(started, uri.get());
                           return TRUE;
                         }),
                         data);
        g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* failure, gpointer) {
                           g_warning("download failed: %s", failure ? failure->message : "unknown error");
                         }),
                         nullptr);
      }),
      stored, [](gpointer data, GClosure*) { delete static_cast<fs::path*>(data); }, GConnectFlags(0));
}

}  // namespace zelk
