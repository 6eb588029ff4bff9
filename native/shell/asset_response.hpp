#pragma once

// The asset scheme's answers as the web view takes them.

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>

#include "asset_protocol.hpp"

namespace zelk {

// Exactly `length` bytes of `file` from `offset`, read from the file in kAssetReadChunkBytes
// pieces as the reader asks for them, so memory stays the same however long the range is.
// nullptr when the file cannot be opened.
GInputStream* open_file_range_stream(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length);

// Finishes `request` with `answer`: 200 and 206 stream the file's bytes, every other status
// carries its error text.
void finish_asset_request(WebKitURISchemeRequest* request, AssetAnswer answer);

}  // namespace zelk
