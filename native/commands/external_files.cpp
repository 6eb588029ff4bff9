/*
 * Serves two page commands: one returns the bytes of a local file, the other shows a path in the
 * desktop file manager. A read passes through the scope check, a file-type check, an open and a
 * size check before its bytes are collected, and a failure at one stage ends it with an error
 * result. Revealing consults no scope; it needs an absolute, existing path and picks the launcher
 * call from the file type. The registration function at the end binds both to the command
 * registry.
 */
#include "external_files.hpp"

#include "durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "file_manager_launcher.hpp"

namespace zelk {

namespace fs = std::filesystem;

namespace {

// The media importer's file-type table: what may be read from the asset scope.
constexpr std::array<std::string_view, 18> kImportableMediaExtensions = {
    "png", "jpg", "jpeg", "gif",  "webp", "bmp", "svg",  // images
    "mp4", "mov", "avi",  "webm", "mkv",                 // video
    "mp3", "wav", "ogg",  "flac", "aac",  "m4a",         // audio
};


}  // namespace

bool is_importable_media_path(const fs::path& path) {
  std::string extension = path.extension().string();
  // Covers no extension ("clip", and also a bare ".png", which counts as a stem) and a lone dot
  // ("clip."), so the erase below always has a dot to remove.
  if (extension.size() < 2) return false;
  extension.erase(0, 1);
  // The table is lower case, so ".PNG" must become "png" to match. Taking unsigned char matters
  // because std::tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kImportableMediaExtensions.begin(), kImportableMediaExtensions.end(), extension) !=
         kImportableMediaExtensions.end();
}

CommandResult read_external_file(const ShellScopes& scopes, const fs::path& path) {
  // Every check and the read itself use the canonical path, so a link cannot point the read
  // somewhere other than what the scope admitted.
  const auto canonical = PathScope::canonical_form(path);
  // An empty canonical form short-circuits to a refusal before it is dereferenced. The asset scope
  // alone is not enough: the canonical name must also have a media extension.
  const bool allowed = canonical && (scopes.file_system.is_allowed(*canonical) ||
                                     (is_importable_media_path(*canonical) && scopes.assets.is_allowed(*canonical)));
  if (!allowed) return CommandResult::error(std::string(kExternalFileOutsideScopeText));

  // Refuse devices, FIFOs and sockets before opening: opening them can block or act.
  struct stat before {};
  if (::stat(canonical->c_str(), &before) != 0) return CommandResult::error(os_error_text(errno));
  if (S_ISDIR(before.st_mode)) return CommandResult::error(os_error_text(EISDIR));
  if (!S_ISREG(before.st_mode)) return CommandResult::error(std::string(kExternalFileNotRegularText));

  // The path may have changed since the stat: O_NOFOLLOW fails on a final link, and O_NONBLOCK
  // keeps a FIFO from stalling the open.
  FileDescriptor file(::open(canonical->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return CommandResult::error(os_error_text(errno));
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return CommandResult::error(os_error_text(errno));
  // Device and inode together identify the file, so a different one put under the same name after
  // the first stat is refused.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino) {
    return CommandResult::error(std::string(kExternalFileNotRegularText));
  }
  // A file of exactly the limit passes; one byte more is refused before any buffer is allocated.
  if (static_cast<std::uintmax_t>(opened.st_size) > kMaxExternalFileBytes) {
    return CommandResult::error(std::string(kExternalFileTooLargeText));
  }

  std::string bytes(static_cast<std::size_t>(opened.st_size), '\0');
  std::size_t filled = 0;
  // A file that grows while it is read is read to its end, within the limit.
  std::array<char, 64 * 1024> overflow{};
  for (;;) {
    // The room is never zero, so a read count of 0 can only mean end of file. With a stated size
    // of 10 and a file grown to 15, the first 10 bytes land in place and the other 5 go through
    // the overflow buffer.
    const bool within_size = filled < bytes.size();
    char* target = within_size ? bytes.data() + filled : overflow.data();
    const std::size_t room = within_size ? bytes.size() - filled : overflow.size();
    const ssize_t count = ::read(file.get(), target, room);
    if (count < 0) {
      if (errno == EINTR) continue;
      return CommandResult::error(os_error_text(errno));
    }
    if (count == 0) break;
    if (!within_size) {
      // Checked before appending, since growth after the fstat could otherwise pass the limit.
      if (bytes.size() + static_cast<std::size_t>(count) > kMaxExternalFileBytes) {
        return CommandResult::error(std::string(kExternalFileTooLargeText));
      }
      bytes.append(overflow.data(), static_cast<std::size_t>(count));
    }
    filled += static_cast<std::size_t>(count);
  }
  // Drops the zero padding if the file shrank: 100 bytes expected but 60 read leaves 60.
  bytes.resize(filled);
  return CommandResult::bytes(std::move(bytes));
}

CommandResult reveal_file_in_folder(FileManagerLauncher* launcher, const fs::path& path) {
  // A relative path (one starting with "-" included) names nothing the page can mean.
  struct stat status {};
  // stat follows links, so a dangling link counts as missing and a link to a folder is handled as
  // a folder.
  if (!path.is_absolute() || ::stat(path.c_str(), &status) != 0) {
    return CommandResult::error(std::string(kRevealMissingText));
  }
  if (!launcher) return CommandResult::error(std::string(kRevealFailedPrefix) + "no file manager is available");

  LaunchError failure;
  if (S_ISREG(status.st_mode)) {
    failure = launcher->show_items(path);
  } else if (S_ISDIR(status.st_mode)) {
    failure = launcher->show_folders(path);
  } else {
    // Normalizing first makes "/run/a/../pipe" yield "/run" instead of "/run/a/..".
    failure = launcher->show_folders(path.lexically_normal().parent_path());
  }
  if (failure) return CommandResult::error(std::string(kRevealFailedPrefix) + *failure);
  return CommandResult::ok();
}

void register_external_file_commands(CommandRegistry& registry) {
  // The handler fetches its argument by the name declared here, so the two spellings must change
  // together.
  registry.push_back({"read_external_file",
                      {{"path", ArgType::String}},
                      "读取文件",
                      [](const CommandArgs& args, CommandServices& services) {
                        return read_external_file(services.scopes, args.string("path"));
                      }});
  registry.push_back({"reveal_file_in_folder",
                      {{"path", ArgType::String}},
                      "定位素材",
                      [](const CommandArgs& args, CommandServices& services) {
                        return reveal_file_in_folder(services.file_manager, args.string("path"));
                      }});
}

}  // namespace zelk
