#pragma once

// `trim_video`: cuts a time range of a project video into a new MP4 clip inside the same project
// folder. Every check runs before FFmpeg is started; nothing outside the project is read or written.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "command.hpp"

namespace zelk {

void register_trim_commands(CommandRegistry& registry);

// The command body (arguments projectDir, inputPath, outputPath, startSeconds, endSeconds).
CommandResult trim_video(const CommandArgs& args, CommandServices& services);

// nullopt when `path` is `project_dir` or lies below it by whole components (both canonical);
// otherwise "<label>必须位于当前项目目录内".
std::optional<std::string> ensure_path_within_project(const std::filesystem::path& path,
                                                      const std::filesystem::path& project_dir, std::string_view label);

}  // namespace zelk
