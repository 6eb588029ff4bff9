#pragma once

// Shared fixtures of the file-command tests: a fresh temporary folder, whole-file reads and a
// fault-injecting seam over the system calls.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/durable_file.hpp"

#include "test_support.hpp"

namespace zelk::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Names of the entries directly in `folder`, sorted.
inline std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Fails chosen system calls. A fault matches a call by name and by a part of the path (for write
// and fsync, the path the descriptor was opened with; for rename, the target); it lets `skip`
// matching calls pass first, then fails `times` of them.
// `error` 0 on a write means the write accepts zero bytes.
class FaultyCalls : public SystemCalls {
 public:
  struct Fault {
    std::string call;
    std::string path_part;
    int error;
    int skip = 0;
    int times = 1;        // how many matching calls fail; -1 for all of them
    bool suffix = false;  // match only paths that end with `path_part`
  };

  explicit FaultyCalls(std::vector<Fault> faults) : faults_(std::move(faults)), scope_(*this) {}

  int open(const char* path, int flags, mode_t mode) override {
    if (Fault* fault = match("open", path)) return fail(fault->error);
    const int fd = SystemCalls::open(path, flags, mode);
    if (fd >= 0) open_paths_[fd] = path;
    return fd;
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (Fault* fault = match("write", path_of(fd))) {
      if (fault->error == 0) return 0;
      return fail(fault->error);
    }
    return SystemCalls::write(fd, data, size);
  }
  // A kernel copy into a file is a write of that file.
  ssize_t copy_file_range(int in, off_t* offset, int out, std::size_t size) override {
    if (Fault* fault = match("write", path_of(out))) {
      if (fault->error == 0) return 0;
      return fail(fault->error);
    }
    return SystemCalls::copy_file_range(in, offset, out, size);
  }
  int fsync(int fd) override {
    if (Fault* fault = match("fsync", path_of(fd))) return fail(fault->error);
    return SystemCalls::fsync(fd);
  }
  int rename(const char* from, const char* to) override {
    if (Fault* fault = match("rename", to)) return fail(fault->error);
    return SystemCalls::rename(from, to);
  }
  int unlink(const char* path) override {
    if (Fault* fault = match("unlink", path)) return fail(fault->error);
    return SystemCalls::unlink(path);
  }

  int hits = 0;

 private:
  std::string path_of(int fd) const {
    auto it = open_paths_.find(fd);
    return it == open_paths_.end() ? std::string() : it->second;
  }
  Fault* match(const std::string& call, const std::string& path) {
    for (Fault& fault : faults_) {
      if (fault.call != call) continue;
      const bool hit = fault.suffix ? path.ends_with(fault.path_part) : path.find(fault.path_part) != std::string::npos;
      if (!hit) continue;
      if (fault.times == 0) continue;
      if (fault.skip > 0) {
        --fault.skip;
        continue;
      }
      if (fault.times > 0) --fault.times;
      ++hits;
      return &fault;
    }
    return nullptr;
  }
  static int fail(int error) {
    errno = error;
    return -1;
  }

  std::vector<Fault> faults_;
  std::map<int, std::string> open_paths_;
  ScopedSystemCalls scope_;
};

}  // namespace zelk::testing
