#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace zelk {

// A free path for a download in `folder`: the suggested name reduced to a plain file name, with
// "-2", "-3", … before the extension when the name is taken. Nothing is ever overwritten.
std::filesystem::path unique_download_path(const std::filesystem::path& folder, const std::string& suggested);

// Saves every download the page starts into `folder`.
void save_downloads_into(WebKitWebContext* context, const std::filesystem::path& folder);

}  // namespace zelk
