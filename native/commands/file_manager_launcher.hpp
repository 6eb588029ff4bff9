#pragma once

// Shows folders and files in the desktop file manager. Nothing here ever starts a program named by
// the path or opens a file in its own application: a folder goes to the file manager, a file is
// shown selected inside its folder.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

// nullopt on success, else the error text to hand on.
using LaunchError = std::optional<std::string>;

class FileManagerLauncher {
 public:
  virtual ~FileManagerLauncher() = default;
  // Opens the folder that holds `path` with `path` selected.
  virtual LaunchError show_items(const std::filesystem::path& path) = 0;
  // Opens `path` itself, which the caller has checked is a folder.
  virtual LaunchError show_folders(const std::filesystem::path& path) = 0;
};

// The desktop's file manager: org.freedesktop.FileManager1 on the session bus, else the default
// handler of folders (inode/directory) through GIO.
std::unique_ptr<FileManagerLauncher> make_desktop_file_manager_launcher();

// For tests: records every request and answers `next_error` (success while it is empty).
class RecordingFileManagerLauncher final : public FileManagerLauncher {
 public:
  enum class Kind { Items, Folders };
  struct Request {
    Kind kind;
    std::filesystem::path path;
    bool operator==(const Request&) const = default;
  };

  LaunchError show_items(const std::filesystem::path& path) override;
  LaunchError show_folders(const std::filesystem::path& path) override;

  std::vector<Request> requests;
  LaunchError next_error;
};

}  // namespace zelk
