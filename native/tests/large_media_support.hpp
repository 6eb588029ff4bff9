#pragma once

// A large media file that costs no disk space, and the process's resident memory, for tests that
// prove a body is streamed rather than held.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace zelk::testing {

inline constexpr std::uint64_t kLargeFileBytes = 100ull * 1024 * 1024;
inline constexpr std::uint64_t kLargeFileMarkAt = 5ull * 1024 * 1024;  // past any 4 MiB buffer

// A sparse file of kLargeFileBytes holding "MARK" at kLargeFileMarkAt and "END!" as its last bytes.
inline void write_large_sparse_file(const std::filesystem::path& path) {
  { std::ofstream(path, std::ios::binary).put('\0'); }
  std::filesystem::resize_file(path, kLargeFileBytes);
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(kLargeFileMarkAt));
  file.write("MARK", 4);
  file.seekp(static_cast<std::streamoff>(kLargeFileBytes - 4));
  file.write("END!", 4);
}

// Resident set size of this process in bytes (0 where /proc is missing).
inline std::uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// Memory a streamed answer may add while it is read, whatever the file's size.
inline constexpr std::uint64_t kStreamingMemoryBound = 24ull * 1024 * 1024;

// The address sanitizer keeps freed chunks resident in its quarantine (256 MiB by default), so
// resident growth says nothing about what the code holds there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentGrowthIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentGrowthIsMeaningful = false;
#else
inline constexpr bool kResidentGrowthIsMeaningful = true;
#endif
#else
inline constexpr bool kResidentGrowthIsMeaningful = true;
#endif

}  // namespace zelk::testing
