#pragma once

// The crash-safe write of a project's `project.json` with one backup generation.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "command.hpp"
#include "durable_file.hpp"

namespace zelk {

// One strict JSON document whose top level is an object with `nodes` and `edges` arrays.
bool is_valid_project_snapshot(std::string_view bytes);

// The worker of `write_project_file_atomic`: name and content tests, folder creation, temporary
// names, replacing `path` (project.json) with `content` after securing a valid current file as
// `project.json.bak`, and removal of both temporaries whatever happened.
FileError write_project_file_atomic_path(const std::filesystem::path& path, std::string_view content);

// Tests only: how many saves read the current project file through the full snapshot check, and
// the effect of a restart on the table of committed files (forgets them all).
std::uint64_t current_file_check_count();
void forget_committed_project_files();

// `write_project_file_atomic` (path, content) and `write_project_file_compact` (path, compact
// JSON content, written in the two-space layout), refused outside the file-system scope.
void register_project_file_commands(CommandRegistry& registry);

}  // namespace zelk
