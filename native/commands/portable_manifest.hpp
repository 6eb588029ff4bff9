#pragma once

// The `manifest.json` of a portable project folder: its records, the byte-exact pretty writer and
// the strict reader (object or array form of each record).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

inline constexpr std::string_view kPortableProjectKind = "zelk-ai-studio-portable-project";
inline constexpr std::uint32_t kPortableProjectVersion = 1;

struct PortableAssetManifest {
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string sha256;
  std::string mime_type;
  bool operator==(const PortableAssetManifest&) const = default;
};

struct PortableProjectIdentity {
  std::string name;
  bool operator==(const PortableProjectIdentity&) const = default;
};

struct PortableProjectManifest {
  std::string kind;
  std::uint32_t version = 0;
  std::string created_at;
  PortableProjectIdentity project;
  std::vector<PortableAssetManifest> assets;
  bool operator==(const PortableProjectManifest&) const = default;
};

// Two-space pretty JSON, members in declaration order, "[]" for no assets, minimal escaping, raw
// UTF-8, no line feed at the end.
std::string encode_portable_manifest(const PortableProjectManifest& manifest);

// nullopt for anything the reader refuses; callers report "manifest.json 已损坏".
std::optional<PortableProjectManifest> decode_portable_manifest(std::string_view bytes);

// A JSON string literal with only the escapes JSON requires (shared with the tests).
std::string json_string_literal(std::string_view text);

}  // namespace zelk
