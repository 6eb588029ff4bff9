// write_project_file_atomic against a minimal program doing the same system calls (write a
// temporary, fsync, copy the backup, rename, fsync the folder), for 1 MB and 10 MB snapshots.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/project_file.hpp"

namespace fs = std::filesystem;

namespace {

// Alternating rounds of both writers; the disk is shared with other work, so the medians need many.
constexpr int kRounds = 31;

std::string snapshot_of_size(std::size_t bytes) {
  std::string text = R"({"nodes":[)";
  for (int i = 0; text.size() + 200 < bytes; ++i) {
    if (i) text += ',';
    text += R"({"id":"node)" + std::to_string(i) + R"(","type":"text","content":")" + std::string(120, 'x') + "\"}";
  }
  return text + R"(],"edges":[]})";
}

void write_synced(const fs::path& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (std::size_t done = 0; done < data.size();) done += static_cast<std::size_t>(::write(fd, data.data() + done, data.size() - done));
  ::fsync(fd);
  ::close(fd);
}

void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(fd);
  ::close(fd);
}

// The same steps without checks: the lower bound of what a durable replace costs.
void minimal_replace(const fs::path& target, const std::string& data) {
  const fs::path folder = target.parent_path();
  const fs::path temporary = folder / ".project.json.tmp";
  write_synced(temporary, data);
  std::error_code ignored;
  if (fs::exists(target)) {
    const fs::path backup_temporary = folder / ".project.json.bak.tmp";
    fs::copy_file(target, backup_temporary, fs::copy_options::overwrite_existing, ignored);
    const int fd = ::open(backup_temporary.c_str(), O_RDONLY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
    ::rename(backup_temporary.c_str(), (folder / "project.json.bak").c_str());
  }
  ::rename(temporary.c_str(), target.c_str());
  sync_folder(folder);
}

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("zelk-bench-write-" + std::to_string(::getpid()));
  fs::create_directories(root / "ours");
  fs::create_directories(root / "minimal");
  for (std::size_t size : {std::size_t{1} << 20, std::size_t{10} << 20}) {
    const std::string data = snapshot_of_size(size);
    std::vector<double> ours, minimal;
    const std::uint64_t checks_before = zelk::current_file_check_count();
    for (int round = 0; round < kRounds; ++round) {
      auto start = std::chrono::steady_clock::now();
      if (auto error = zelk::write_project_file_atomic_path(root / "ours" / "project.json", data)) {
        std::fprintf(stderr, "write failed: %s\n", error->c_str());
        return 1;
      }
      ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      start = std::chrono::steady_clock::now();
      minimal_replace(root / "minimal" / "project.json", data);
      minimal.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const std::uint64_t full_checks = zelk::current_file_check_count() - checks_before;
    // The snapshot check of the new text is part of every write; the current file's only when it
    // is not the one the previous write committed.
    std::vector<double> checks;
    for (int round = 0; round < 15; ++round) {
      const auto start = std::chrono::steady_clock::now();
      if (!zelk::is_valid_project_snapshot(data)) return 1;
      checks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("snapshot check %5.1f MB: %.2f ms (%.0f MB/s); current file checked again in %llu of %d writes\n",
                static_cast<double>(data.size()) / 1e6, median_ms(checks),
                static_cast<double>(data.size()) / 1e3 / median_ms(checks), static_cast<unsigned long long>(full_checks), kRounds);
    std::printf("project write %5.1f MB: ours %.2f ms, minimal %.2f ms, ratio %.3f (target at most 1.10)\n",
                static_cast<double>(data.size()) / 1e6, median_ms(ours), median_ms(minimal),
                median_ms(ours) / median_ms(minimal));
  }
  fs::remove_all(root);
  return 0;
}
