/*
 * Carries out file-system commands by name and returns each outcome as a CommandResult. call()
 * turns a path argument into canonical locations, refuses it unless they lie in the scope, then
 * works on those locations. Writes go through write_file_replacing, which builds the complete new
 * content beside the target before swapping it in. Failures travel as exceptions and become error
 * results at the end of call(), so the steps in between can simply throw. register_into hands the
 * blocking work to the worker pool.
 */
#include "fs_service.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace zelk {

namespace fs = std::filesystem;

namespace {

// Marks a call turned down for its arguments or its path, before the command has changed anything
// on disk.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Loads the whole file into memory, byte for byte; an empty file gives an empty string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("failed to open file at path: " + path.string() + ": " + std::strerror(errno));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// With follow_links the data describe the file behind a link, so isSymlink can only be true for
// the lstat variant. Throws when the path cannot be examined.
Json stat_json(const fs::path& path, bool follow_links) {
  struct stat info {};
  const int rc = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) throw std::runtime_error("failed to get metadata of path: " + path.string() + ": " + std::strerror(errno));
  // Drops what is below a millisecond: 2 s and 1999999 ns become 2000 + 1 = 2001.
  const auto to_ms = [](const timespec& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec / 1000000); };
  return {{"isFile", S_ISREG(info.st_mode)},
          {"isDirectory", S_ISDIR(info.st_mode)},
          {"isSymlink", S_ISLNK(info.st_mode)},
          {"size", static_cast<double>(info.st_size)},
          {"mtime", to_ms(info.st_mtim)},
          {"atime", to_ms(info.st_atim)},
          {"birthtime", nullptr},
          {"readonly", (info.st_mode & S_IWUSR) == 0},
          {"mode", info.st_mode}};
}

}  // namespace

// The rename swaps the file in one step, so a reader sees the old content or the new, never half
// of it. Appending therefore reads the old file and rewrites all of it. The target should already
// be resolved, as call() does, because rename would replace a link rather than the file behind it.
void write_file_replacing(const fs::path& target, std::string_view data, bool append) {
  std::string contents;
  if (append && fs::exists(target)) contents = read_all(target);
  contents.append(data);
  static thread_local std::mt19937_64 random{std::random_device{}()};
  // The temporary file sits in the target's own directory because rename cannot cross file
  // systems. For notes.txt the name looks like .notes.txt.123.tmp. The generator is per thread, so
  // workers need no lock for it.
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp");
  // O_EXCL makes a name clash fail instead of overwriting somebody else's file.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("failed to open file at path: " + target.string() + ": " + std::strerror(errno));
  size_t written = 0;
  while (written < contents.size()) {
    // write may take only part of the data, so the loop continues from what was accepted. An
    // interrupted call is repeated, and a result of zero counts as failure, since retrying it
    // could loop forever.
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept because close and unlink may change errno before the message is built.
      const int saved = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      throw std::runtime_error("failed to write file at path: " + target.string() + ": " + std::strerror(saved));
    }
    written += static_cast<size_t>(n);
  }
  ::close(fd);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    throw std::runtime_error("failed to write file at path: " + target.string() + ": " + std::strerror(saved));
  }
}

CommandResult FileSystemService::call(std::string_view command, const ServiceRequest& request) const {
  // A path names an entry (what exists, lstat, remove and rename act on: a link itself) and a
  // target (what reads and writes reach: the file behind links). Both must lie in the scope, and
  // the call works on them, never on the text it was given.
  struct Resolved {
    fs::path entry;
    fs::path target;
  };
  // Throws Refusal for a missing, non-string, empty or out-of-scope path. If /data/a is a link to
  // /data/b/c, the entry is /data/a and the target /data/b/c.
  const auto resolve_both = [&](std::string_view key) -> Resolved {
    const std::string name(key);
    if (!request.args.is_object() || !request.args.contains(name) || !request.args.at(name).is_string())
      throw Refusal(invalid_args_text(key, request.name, "expected a path string"));
    const std::string text = request.args.at(name).get<std::string>();
    if (text.empty()) throw Refusal("forbidden path: " + text);
    fs::path path(text);
    if (path.is_relative()) path = base_ / path;
    const auto target = PathScope::canonical_form(path);
    // A path such as "dir/" or "dir/.." has no last name to keep apart from its parent, so its
    // entry is simply the target.
    const fs::path leaf = path.lexically_normal().filename();
    const bool named_leaf = !leaf.empty() && leaf != "." && leaf != "..";
    const auto parent = named_leaf ? PathScope::canonical_form(path.parent_path()) : target;
    if (!target || !parent || !scopes_.file_system.is_allowed(*target) || !scopes_.file_system.is_allowed_entry(path))
      throw Refusal("forbidden path: " + text);
    // Only the parent is resolved through links; the last name is added back unresolved, so a link
    // there stays the link itself.
    Resolved resolved{named_leaf ? *parent / leaf : *target, *target};
    return resolved;
  };
  const auto resolve = [&](std::string_view key) { return resolve_both(key).target; };
  const auto resolve_entry = [&](std::string_view key) { return resolve_both(key).entry; };
  const bool recursive = bool_arg(request, "recursive", false);

  try {
    if (command == "exists") {
      std::error_code error;
      // symlink_status does not follow links, so a dangling link still exists, and a missing path
      // gives false instead of an error.
      return CommandResult::ok(fs::exists(fs::symlink_status(resolve_entry("path"), error)));
    }
    if (command == "mkdir") {
      const fs::path path = resolve("path");
      std::error_code error;
      // Either form succeeds when the directory is already there; only the recursive one creates
      // missing parents.
      if (recursive) fs::create_directories(path, error);
      else fs::create_directory(path, error);
      if (error) throw std::runtime_error("failed to create directory at path: " + path.string() + ": " + error.message());
      return CommandResult::ok();
    }
    if (command == "read_text_file") return CommandResult::ok(read_all(resolve("path")));
    if (command == "read_file") return CommandResult::bytes(read_all(resolve("path")));
    if (command == "write_text_file" || command == "write_file") {
      const fs::path path = resolve("path");
      std::string data;
      // Raw bytes win over a text in "contents", and that wins over an array of numbers in "data",
      // where each number becomes one byte.
      if (const std::string* bytes = request.bytes("data")) {
        data = *bytes;
      } else if (request.args.contains("contents") && request.args.at("contents").is_string()) {
        data = request.args.at("contents").get<std::string>();
      } else if (request.args.contains("data") && request.args.at("data").is_array()) {
        for (const auto& byte : request.args.at("data")) data.push_back(static_cast<char>(byte.get<int>()));
      } else {
        throw Refusal(invalid_args_text("contents", request.name, "missing required key contents"));
      }
      write_file_replacing(path, data, bool_arg(request, "append", false));
      return CommandResult::ok();
    }
    if (command == "remove") {
      const fs::path path = resolve_entry("path");
      std::error_code error;
      if (recursive) {
        // A count of zero without an error means that nothing was there. Real errors skip this
        // throw and are reported below with their own message.
        if (fs::remove_all(path, error) == 0 && !error) throw std::runtime_error("failed to remove path: " + path.string() + ": not found");
      } else if (!fs::remove(path, error) && !error) {
        throw std::runtime_error("failed to remove path: " + path.string() + ": not found");
      }
      if (error) throw std::runtime_error("failed to remove path: " + path.string() + ": " + error.message());
      return CommandResult::ok();
    }
    if (command == "read_dir") {
      const fs::path path = resolve("path");
      Json entries = Json::array();
      for (const auto& entry : fs::directory_iterator(path)) {
        // Entries that cannot be examined, such as dangling links, report false instead of ending
        // the listing. The directory and file tests follow links, so a link to a directory is both
        // isDirectory and isSymlink.
        std::error_code ignored;
        entries.push_back({{"name", entry.path().filename().string()},
                           {"isDirectory", entry.is_directory(ignored)},
                           {"isFile", entry.is_regular_file(ignored)},
                           {"isSymlink", entry.is_symlink(ignored)}});
      }
      return CommandResult::ok(entries);
    }
    if (command == "stat") return CommandResult::ok(stat_json(resolve("path"), true));
    if (command == "lstat") return CommandResult::ok(stat_json(resolve_entry("path"), false));
    if (command == "size") return CommandResult::ok(static_cast<double>(fs::file_size(resolve("path"))));
    if (command == "rename") {
      // Both sides are entries: a link is moved as a link, and a link at the new path is replaced
      // without touching its target.
      const fs::path from = resolve_entry("oldPath");
      const fs::path to = resolve_entry("newPath");
      fs::rename(from, to);
      return CommandResult::ok();
    }
    if (command == "copy_file") {
      const fs::path from = resolve("fromPath");
      const fs::path to = resolve("toPath");
      // The source is fully read before the target is replaced, so copying a file onto itself
      // keeps its content.
      write_file_replacing(to, read_all(from), false);
      return CommandResult::ok();
    }
  } catch (const Refusal& refusal) {
    return CommandResult::error(refusal.what());
  } catch (const fs::filesystem_error& error) {
    // Gives the system's message and the first path; for a rename that is the old one.
    return CommandResult::error(error.code().message() + ": " + error.path1().string());
  } catch (const std::exception& error) {
    return CommandResult::error(error.what());
  }
  return CommandResult::error("command not supported by this shell: " + request.name);
}

// The handlers keep this service and the pool by reference, so both must outlive the table's use
// of them.
void FileSystemService::register_into(ServiceTable& table, WorkerPool& pool) const {
  for (const char* command : {"exists", "mkdir", "read_text_file", "read_file", "write_text_file", "write_file",
                              "remove", "read_dir", "stat", "lstat", "size", "rename", "copy_file"}) {
    table.add("fs", command, [this, &pool, command](ServiceRequest request) {
      // The work and its completion both need the request, so they share ownership of it.
      auto shared = std::make_shared<ServiceRequest>(std::move(request));
      pool.run([this, shared, command] { return call(command, *shared); },
               [shared](CommandResult result) { shared->respond(result); });
    });
  }
}

}  // namespace zelk
