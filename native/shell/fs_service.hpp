#pragma once

#include <filesystem>

#include "../host/worker_pool.hpp"
#include "path_scope.hpp"
#include "services.hpp"

namespace zelk {

// The file-system service: every path is absolute or relative to the app-local data folder and
// must lie inside the file-system scope ("forbidden path: <path>").
class FileSystemService {
 public:
  FileSystemService(ShellScopes& scopes, std::filesystem::path app_local_data)
      : scopes_(scopes), base_(std::move(app_local_data)) {}

  // Runs one command synchronously (the table puts it on the worker pool).
  CommandResult call(std::string_view command, const ServiceRequest& request) const;

  void register_into(ServiceTable& table, WorkerPool& pool) const;

 private:
  ShellScopes& scopes_;
  std::filesystem::path base_;
};

// Writes `data` to a hidden sibling and renames it over `target`.
void write_file_replacing(const std::filesystem::path& target, std::string_view data, bool append);

}  // namespace zelk
