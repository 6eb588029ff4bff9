#pragma once

// Portable `.zelkproject` folders: the reference walker, the safe asset path, copy-and-hash, the
// MIME table, and the export, inspection and import built on them.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "command.hpp"
#include "durable_file.hpp"

namespace zelk {

struct PortableProjectInspection {
  std::string project_name;
  std::string snapshot_json;
  std::uint64_t asset_count = 0;
  std::uint64_t total_asset_bytes = 0;
};

// {projectName, snapshotJson, assetCount, totalAssetBytes}.
Json inspection_to_json(const PortableProjectInspection& inspection);

struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;  // 64 lowercase hexadecimal digits
  std::string head;    // the first bytes, for the media check
};

// Whether a portable folder's file may be taken as its manifest entry declares it: a declared
// image, video or audio type must agree with the file's first bytes; a file declared
// "application/octet-stream" (or untyped) is taken unchecked; any other type is refused.
bool portable_asset_is_declared_media(std::string_view declared_type, std::string_view head);

// Byte-ordered sets of texts.
using TextSet = std::set<std::string>;

// Sorts every string value of `value` (at any depth; member names are not looked at) into the
// project's asset references (slash form) and references to media kept outside the project.
void collect_portable_asset_refs(const nlohmann::json& value, TextSet& assets, TextSet& unsaved);

// The slash form of an `assets/` reference with no ".." component, or the error text.
FileResult<std::string> safe_asset_relative_path(std::string_view reference);

// By the extension of the path's final component; "application/octet-stream" for anything else.
std::string_view mime_type_for_asset_path(std::string_view path);

// True when the final component's extension is "zelkproject" in any ASCII case.
bool is_portable_project_folder(const std::filesystem::path& path);

// Copies `source` into a new file `target` (never overwrites) while hashing, in one read pass
// through a 1 MiB buffer, then syncs the copy. A partly written target stays for the caller.
FileResult<FileDigest> copy_file_with_hash(const std::filesystem::path& source, const std::filesystem::path& target);
FileResult<FileDigest> hash_file(const std::filesystem::path& path);

// True when nothing but folders lies below `path` (or nothing exists there).
FileResult<bool> directory_tree_is_empty(const std::filesystem::path& path);

FileResult<PortableProjectInspection> load_portable_project_folder_path(const std::filesystem::path& folder,
                                                                        bool verify_digests);

struct PortableExportRequest {
  std::filesystem::path source_project_dir;
  std::filesystem::path target_path;
  std::string project_name;
  std::string created_at;
  std::string snapshot_json;
};
FileResult<PortableProjectInspection> export_portable_project_folder_path(const PortableExportRequest& request);

FileResult<PortableProjectInspection> import_portable_project_folder_path(const std::filesystem::path& source,
                                                                          const std::filesystem::path& target_project_dir);

// `export_portable_project_folder`, `inspect_portable_project_folder`, `import_portable_project_folder`;
// every folder they take must lie inside the file-system scope.
void register_portable_project_commands(CommandRegistry& registry);

}  // namespace zelk
