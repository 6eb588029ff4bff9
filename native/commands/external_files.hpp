#pragma once

// Reading a local file by its path (dropped files, media stored as absolute paths) and showing a
// file in the desktop file manager.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "command.hpp"

namespace zelk {

inline constexpr std::uintmax_t kMaxExternalFileBytes = std::uintmax_t{2} * 1024 * 1024 * 1024;
inline constexpr std::string_view kExternalFileOutsideScopeText = "文件不在允许访问的文件夹内";
inline constexpr std::string_view kExternalFileNotRegularText = "所选路径不是普通文件";
inline constexpr std::string_view kExternalFileTooLargeText = "文件过大：无法读取超过 2 GiB 的文件";
inline constexpr std::string_view kRevealMissingText = "素材文件不存在，可能已被移动或删除";
inline constexpr std::string_view kRevealFailedPrefix = "无法在 Finder 中定位素材：";

// Extensions the media importer takes (images, video, audio), compared without case.
bool is_importable_media_path(const std::filesystem::path& path);

// The bytes of a regular file inside the file-system scope, or inside the asset scope when it is
// importable media; else the system's description of the failure or a refusal text.
CommandResult read_external_file(const ShellScopes& scopes, const std::filesystem::path& path);

// A regular file is shown selected in its folder, a folder is opened, anything else shows its
// parent folder. Nothing is ever started from the path.
CommandResult reveal_file_in_folder(FileManagerLauncher* launcher, const std::filesystem::path& path);

// read_external_file, reveal_file_in_folder.
void register_external_file_commands(CommandRegistry& registry);

}  // namespace zelk
