// Asset-protocol addresses and Range headers from arbitrary bytes: the path decoding, the scope
// check and the range arithmetic. Nothing outside the granted folder is ever answered.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "shell/asset_protocol.hpp"

namespace fs = std::filesystem;

namespace {

// Built on the first call and then reused for all inputs of the process; the process id keeps
// parallel fuzzers in separate folders.
const fs::path& granted_folder() {
  static const fs::path folder = [] {
    const fs::path path = fs::temp_directory_path() / ("zelk-fuzz-assets-" + std::to_string(::getpid()));
    fs::create_directories(path / "sub");
    std::ofstream(path / "sub" / "clip.mp4", std::ios::binary) << std::string(5000, 'v');
    // The temporary folder may itself be reached through a symbolic link. Resolving it here lets
    // it be compared with the resolved answers below.
    return fs::canonical(path);
  }();
  return folder;
}

// Compares whole path components, not characters: /tmp/a contains /tmp/a/b but not /tmp/ab. A
// folder lies within itself.
bool lies_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // First line: the address tail; the rest: a Range header.
  const std::size_t newline = bytes.find('\n');
  // Without a newline, find returns npos and the whole input becomes the address tail.
  const std::string_view tail = bytes.substr(0, newline);
  const std::string_view range = newline == std::string_view::npos ? std::string_view() : bytes.substr(newline + 1);

  zelk::PathScope scope;
  scope.allow(granted_folder(), zelk::PathScope::Reach::Recursive);
  // The last form puts the tail under the granted folder, so "sub/clip.mp4" reaches the real file
  // and gets past the scope check.
  for (const std::string& uri : {"asset://localhost/" + std::string(tail), std::string(tail),
                                 "asset://localhost/" + granted_folder().string() + "/" + std::string(tail)}) {
    (void)zelk::asset_path_from_uri(uri);
    const zelk::AssetAnswer answer = zelk::resolve_asset_request(scope, uri, range);
    if (answer.status == 200 || answer.status == 206) {
      const fs::path real = fs::weakly_canonical(answer.file);
      if (!lies_within(real, granted_folder())) std::abort();
      // Subtracting avoids the wrap that offset + length could have, and the first test keeps
      // total - length from going below zero.
      if (answer.length > answer.total || answer.offset > answer.total - answer.length) std::abort();
    }
  }
  for (const std::uint64_t file_size : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{5000}, ~std::uint64_t{0}}) {
    const zelk::RangeRequest request = zelk::parse_range_header(range, file_size);
    // The last byte is inclusive, so for 5000 bytes it is at most 4999, and an empty file can have
    // no range at all.
    if (request.range && (request.range->first > request.range->last || request.range->last >= file_size)) std::abort();
  }
  return 0;
}
