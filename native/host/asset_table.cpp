/*
 * Looks up embedded assets by exact path and unpacks them on demand. `find` returns a small
 * descriptor whose views still point at the table's data, and `decompress` turns that descriptor
 * into an owned string.
 */
#include "asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace zelk {

AssetTable::AssetTable(std::span<const EmbeddedAsset> entries, std::vector<std::string> script_hashes)
    : entries_(entries), script_hashes_(std::move(script_hashes)) {}

// The binary search is valid only while entries stay in ascending byte order of `path`; an entry
// out of order could be missed.
std::optional<EmbeddedAsset> AssetTable::find(std::string_view path) const {
  // The generator writes entries sorted by path.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const EmbeddedAsset& entry, std::string_view key) { return entry.path < key; });
  if (it == entries_.end() || it->path != path) return std::nullopt;
  return *it;
}

std::optional<std::string> AssetTable::decompress(const EmbeddedAsset& asset) {
  std::string out(asset.raw_size, '\0');
  // In and out value: the buffer's capacity before the call, the bytes written after it. A stream
  // that yields fewer than `raw_size` bytes is rejected as well.
  size_t decoded = out.size();
  auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.raw_size) return std::nullopt;
  return out;
}

}  // namespace zelk
