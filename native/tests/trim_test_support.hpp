#pragma once

// Temporary folders, environment overrides and fake FFmpeg executables for the trim tests.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace zelk::testing {

namespace fs = std::filesystem;

// Sets (or unsets, for nullopt) an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) previous_ = old;
    apply(value);
  }
  ~ScopedEnv() { apply(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> previous_;
};

inline void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline void write_script(const fs::path& path, const std::string& body, bool executable = true) {
  write_file(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// A fake FFmpeg: "-version" succeeds; any other run appends its arguments (one a line, then
// "--") to `record` and then runs `behaviour`, where $enc is the encoder and $out the output
// (the last argument).
inline void write_fake_ffmpeg(const fs::path& path, const fs::path& record, const std::string& behaviour) {
  write_script(path,
               "if [ \"$1\" = -version ]; then echo 'ffmpeg version fake'; exit 0; fi\n"
               "printf '%s\\n' \"$@\" -- >> '" +
                   record.string() + "'\nenc=${16}; for out; do :; done\n" + behaviour);
}

// The argument lists that a fake FFmpeg recorded, one per run.
inline std::vector<std::vector<std::string>> recorded_runs(const fs::path& record) {
  std::vector<std::vector<std::string>> runs;
  std::istringstream in(read_file(record));
  std::vector<std::string> current;
  for (std::string line; std::getline(in, line);) {
    if (line == "--") {
      runs.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(line);
    }
  }
  return runs;
}

}  // namespace zelk::testing
