#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct EmbeddedAsset {
  std::string_view path;
  std::span<const unsigned char> compressed;
  std::size_t raw_size;
};

// The interface build, brotli-compressed into the executable by the build.
class AssetTable {
 public:
  AssetTable(std::span<const EmbeddedAsset> entries, std::vector<std::string> script_hashes);

  // Exact lookup of a path key such as "/index.html".
  std::optional<EmbeddedAsset> find(std::string_view path) const;
  std::span<const EmbeddedAsset> entries() const { return entries_; }
  // CSP sources ('sha256-…') of the scripts the host injects into every page.
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }

  // Decompresses an entry; the build wrote it, so a failure is a defect and yields nullopt.
  static std::optional<std::string> decompress(const EmbeddedAsset& asset);

 private:
  std::span<const EmbeddedAsset> entries_;
  std::vector<std::string> script_hashes_;
};

// The table generated from the interface build and linked into the host.
const AssetTable& embedded_asset_table();

// The scripts the host injects at document start, in injection order; their hashes are the
// table's `script_hashes`.
const std::vector<std::string_view>& injected_scripts();

}  // namespace zelk
