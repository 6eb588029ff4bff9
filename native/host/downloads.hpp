#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zelk {

// A free path for a download in `folder`: the suggested name reduced to a plain file name, with
// "-2", "-3", … before the extension when the name is taken. Nothing is ever overwritten.
std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& suggested);

// Whether a download may start from `uri`: the interface's own origins and the object and data
// addresses its pages made. Anything else (a navigation that answers as a download from another
// origin) is cancelled before a byte is written.
bool is_allowed_download_uri(const std::string& uri, const std::vector<std::string>& origins);

// Saves every download the page starts from `origins` into `folder`.
void save_downloads_into(WebKitWebContext* context, const std::filesystem::path& folder,
                         std::vector<std::string> origins);

}  // namespace zelk
