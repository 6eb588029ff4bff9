/*
 * Decides which downloads may proceed and gives each a free file name in one folder.
 * `save_downloads_into` hooks the web context; each download is checked when it starts and again
 * when WebKit asks for a destination, since only then may the answering address be known. The name
 * is built by `unique_download_path`, which cleans, shortens and numbers the suggestion. The
 * handlers share one heap-allocated policy.
 */
#include "downloads.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "gobject_ptr.hpp"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// An extension longer than this is no type anyone would recognise: such a name is cut as a whole.
constexpr std::size_t kLongestKeptExtension = 32;

// The longest start of `text` of at most `bytes` bytes that does not end inside a UTF-8 sequence.
std::string utf8_prefix(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // `text[cut]` is the first byte dropped. While it is a continuation byte the cut would split a
  // character, so it moves back: a two-byte "é" limited to one byte gives an empty string.
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// The longest name a component in `folder` may have (255 bytes on the usual file systems).
std::size_t longest_name(const fs::path& folder) {
  // Gives -1 when the folder cannot be queried or has no fixed limit; both cases fall back to
  // NAME_MAX.
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

}  // namespace

fs::path unique_download_path(const fs::path& folder, const std::string& suggested) {
  // Only the last component survives: "a/b.txt" gives "b.txt", and "a/" gives an empty name, which
  // becomes "download" below.
  std::string name = fs::path(suggested).filename().string();
  for (char& c : name)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (name.empty() || name == "." || name == "..") name = "download";
  const fs::path plain(name);
  std::string stem = plain.stem().string();
  std::string extension = plain.extension().string();
  if (stem.empty()) std::swap(stem, extension);  // ".bashrc"-like names have no extension
  // An overlong extension joins the stem, because only the stem is shortened and the extension
  // would otherwise use up the room.
  if (extension.size() > kLongestKeptExtension) {
    stem += extension;
    extension.clear();
  }
  const std::size_t limit = longest_name(folder);
  // The stem is shortened so that the name, with its extension and any "-n", fits one component.
  const auto named = [&](const std::string& suffix) {
    // The `min` keeps the unsigned subtraction from wrapping. With a limit of 255, "-2" and ".png"
    // take 6 bytes and leave 249 for the stem.
    const std::size_t room = limit - std::min(limit, extension.size() + suffix.size());
    return folder / (utf8_prefix(stem, room) + suffix + extension);
  };
  std::error_code error;
  fs::path candidate = named("");
  // `symlink_status` does not follow links, so a dangling link also counts as taken. Each number
  // rebuilds the name, since a longer suffix leaves less room for the stem.
  for (int n = 2; fs::exists(fs::symlink_status(candidate, error)); ++n) candidate = named("-" + std::to_string(n));
  return candidate;
}

bool is_allowed_download_uri(const std::string& uri, const std::vector<std::string>& origins) {
  if (uri.rfind("data:", 0) == 0) return true;
  const std::string address = uri.rfind("blob:", 0) == 0 ? uri.substr(5) : uri;
  for (const std::string& origin : origins) {
    if (address.compare(0, origin.size(), origin) != 0) continue;
    if (address.size() == origin.size() || address[origin.size()] == '/') return true;
  }
  return false;
}

namespace {

// One instance serves the context's handler and the handlers of every download it starts.
struct DownloadPolicy {
  fs::path folder;
  std::vector<std::string> origins;
};

// Both the requested and the answering address must pass; a download without a request address is
// refused. Before a response has arrived only the first can be checked.
bool download_allowed(WebKitDownload* download, const DownloadPolicy& policy) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || !is_allowed_download_uri(uri, policy.origins)) return false;
  // A redirect may have led elsewhere.
  if (WebKitURIResponse* response = webkit_download_get_response(download)) {
    const char* answered = webkit_uri_response_get_uri(response);
    if (answered && !is_allowed_download_uri(answered, policy.origins)) return false;
  }
  return true;
}

}  // namespace

void save_downloads_into(WebKitWebContext* context, const fs::path& folder, std::vector<std::string> origins) {
  // Owned by the "download-started" connection, whose destroy callback deletes it. The
  // per-download handlers borrow the same pointer.
  auto* stored = new DownloadPolicy{folder, std::move(origins)};
  g_signal_connect_data(
      context, "download-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
        const auto& policy = *static_cast<DownloadPolicy*>(data);
        if (!download_allowed(download, policy)) {
          const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
          g_warning("download refused: %s", uri ? uri : "");
          webkit_download_cancel(download);
          return;
        }
        // Covers a file that appears after the free name was chosen: WebKit then fails the
        // download instead of replacing it.
        webkit_download_set_allow_overwrite(download, FALSE);
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* started, gchar* suggested, gpointer target) -> gboolean {
                           const auto& chosen = *static_cast<DownloadPolicy*>(target);
                           if (!download_allowed(started, chosen)) {
                             webkit_download_cancel(started);
                             return TRUE;
                           }
                           std::error_code error;
                           // Must precede the naming, which asks the folder itself for its name
                           // length limit.
                           fs::create_directories(chosen.folder, error);
                           const fs::path destination = unique_download_path(chosen.folder, suggested ? suggested : "");
                           GCharPtr uri(g_filename_to_uri(destination.c_str(), nullptr, nullptr));
                           if (!uri) {
                             // Without a destination the download would end without a word.
                             g_warning("download failed: no file name can be made for %s", destination.c_str());
                             webkit_download_cancel(started);
                             return TRUE;
                           }
                           webkit_download_set_destination(started, uri.get());
                           return TRUE;
                         }),
                         data);
        g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* failure, gpointer) {
                           g_warning("download failed: %s", failure ? failure->message : "unknown error");
                         }),
                         nullptr);
      }),
      stored, [](gpointer data, GClosure*) { delete static_cast<DownloadPolicy*>(data); }, GConnectFlags(0));
}

}  // namespace zelk
