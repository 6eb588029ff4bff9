/*
 * Checks which paths the shell may reach and how asset requests are answered from them. The tests
 * build real files and symlinks in a temporary folder, grant part of it, then ask about paths on
 * both sides of the boundary. The same kind of scope object decides direct path checks and asset
 * requests, so the later request tests rest on the path rules proved first. Address decoding and
 * range parsing are also tested alone, with plain strings and no disk access.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "shell/asset_protocol.hpp"
#include "shell/path_scope.hpp"
#include "shell/scope_growth.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Opening the stream truncates, so touching an existing file resets it to the single byte "x".
// Parent folders are created first because ofstream does not make them.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

TEST(PathScope, ComparesCanonicalPathsByWholeComponents) {
  TempFolder dir;
  const fs::path root = dir.path();
  touch(root / "a" / "b" / "file.txt");
  touch(root / "a" / "bc" / "file.txt");
  touch(root / "outside" / "secret.txt");
  // Needs a/b and outside to exist already, so it follows the touch calls.
  fs::create_directory_symlink(root / "outside", root / "a" / "b" / "link-out");

  PathScope scope;
  scope.allow(root / "a" / "b", PathScope::Reach::Recursive);
  struct Case {
    fs::path path;
    bool allowed;
  };
  // The bc case shares the text prefix "a/b" with the grant, so a plain string comparison would
  // wrongly admit it. A file that does not exist yet is still allowed below the granted folder,
  // while ".." and the symlink are judged by where they lead. Relative and empty paths are
  // refused.
  const std::vector<Case> cases = {
      {root / "a" / "b", true},
      {root / "a" / "b" / "file.txt", true},
      {root / "a" / "b" / "new" / "not-yet.txt", true},
      {root / "a" / "bc" / "file.txt", false},
      {root / "a" / "b" / ".." / "bc" / "file.txt", false},
      {root / "a" / "b" / "link-out" / "secret.txt", false},
      {"a/b/file.txt", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.is_allowed(c.path), c.allowed) << c.path;
}

TEST(ScopeGrowth, PicksAndDropsWidenEachScopeAsFarAsTheyShould) {
  TempFolder dir;
  touch(dir.path() / "picked" / "direct.png");
  touch(dir.path() / "picked" / "deep" / "nested.png");
  touch(dir.path() / "dropped" / "deep" / "nested.png");
  touch(dir.path() / "single.png");
  touch(dir.path() / "other.png");

  ShellScopes scopes;
  grant_open_panel_pick(scopes, dir.path() / "picked");
  grant_drop(scopes, dir.path() / "dropped");
  grant_save_panel_pick(scopes, dir.path() / "single.png");

  // A picked folder opens only its direct children to the file system scope, yet its whole tree to
  // the asset scope. A dropped folder opens its whole tree to both. A save pick admits that one
  // file, not its sibling other.png.
  EXPECT_TRUE(scopes.file_system.is_allowed(dir.path() / "picked" / "direct.png"));
  EXPECT_FALSE(scopes.file_system.is_allowed(dir.path() / "picked" / "deep" / "nested.png"));
  EXPECT_TRUE(scopes.assets.is_allowed(dir.path() / "picked" / "deep" / "nested.png"));
  EXPECT_TRUE(scopes.file_system.is_allowed(dir.path() / "dropped" / "deep" / "nested.png"));
  EXPECT_TRUE(scopes.assets.is_allowed(dir.path() / "dropped" / "deep" / "nested.png"));
  EXPECT_TRUE(scopes.file_system.is_allowed(dir.path() / "single.png"));
  EXPECT_FALSE(scopes.file_system.is_allowed(dir.path() / "other.png"));
  EXPECT_FALSE(scopes.assets.is_allowed(dir.path() / "other.png"));
}

TEST(AssetProtocol, DecodesAddressesMadeByTheBridge) {
  // What encodeURIComponent makes of each path.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"asset://localhost/%2Fhome%2Fu%2Fmy%20file.png", "/home/u/my file.png"},
      {"asset://localhost/%2Fhome%2Fu%2F%E6%88%91%E7%9A%84.mp4", "/home/u/我的.mp4"},
      {"asset://localhost/%2Fa%2Fb%231%3F.png", "/a/b#1?.png"},
      {"asset://localhost/%2Fa%2Fb.png?cache=1", "/a/b.png"},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(asset_path_from_uri(uri), fs::path(path)) << uri;
  EXPECT_FALSE(asset_path_from_uri("asset://elsewhere/%2Fa"));
  // %00 would decode to a NUL byte, which C file calls take as the end of the path, turning this
  // into "/a".
  EXPECT_FALSE(asset_path_from_uri("asset://localhost/%2Fa%00b"));
}

TEST(AssetProtocol, AnswersInsideTheScopeOnlyAndHonoursRanges) {
  TempFolder dir;
  touch(dir.path() / "home" / "clip.mp4");
  // Replaces the one byte from touch, which was needed to create the folder; the range numbers
  // below depend on exactly 1000 bytes.
  std::ofstream(dir.path() / "home" / "clip.mp4", std::ios::binary) << std::string(1000, 'v');
  touch(dir.path() / "elsewhere" / "secret.png");
  fs::create_symlink(dir.path() / "elsewhere" / "secret.png", dir.path() / "home" / "link.png");
  PathScope scope;
  scope.allow(dir.path() / "home", PathScope::Reach::Recursive);
  // Encodes byte by byte, slashes included, so the whole path becomes one segment. The unsigned
  // char keeps isalnum defined and %02X at two digits for bytes above 127; the buffer holds "%",
  // two digits and the terminator.
  const auto uri = [](const fs::path& path) {
    std::string encoded;
    for (unsigned char c : path.string()) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.') encoded += static_cast<char>(c);
      else {
        char buffer[4];
        std::snprintf(buffer, sizeof buffer, "%%%02X", c);
        encoded += buffer;
      }
    }
    return "asset://localhost/" + encoded;
  };

  AssetAnswer whole = resolve_asset_request(scope, uri(dir.path() / "home" / "clip.mp4"), "");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.content_type, "video/mp4");
  EXPECT_EQ(whole.length, 1000u);

  // Both ends are inclusive: 199 - 100 + 1 = 100 bytes.
  AssetAnswer range = resolve_asset_request(scope, uri(dir.path() / "home" / "clip.mp4"), "bytes=100-199");
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.offset, 100u);
  EXPECT_EQ(range.length, 100u);
  EXPECT_EQ(range.total, 1000u);

  EXPECT_EQ(resolve_asset_request(scope, uri(dir.path() / "home" / "clip.mp4"), "bytes=5000-").status, 416);
  EXPECT_EQ(resolve_asset_request(scope, uri(dir.path() / "home" / "missing.png"), "").status, 404);
  // The folder has no extension, yet gives 404 where the extensionless file "blob" below gives
  // 403, so not being a file outranks the type refusal.
  EXPECT_EQ(resolve_asset_request(scope, uri(dir.path() / "home"), "").status, 404);
  EXPECT_EQ(resolve_asset_request(scope, uri(dir.path() / "elsewhere" / "secret.png"), "").status, 403);
  EXPECT_EQ(resolve_asset_request(scope, uri(dir.path() / "home" / "link.png"), "").status, 403);
  EXPECT_EQ(resolve_asset_request(scope, uri(dir.path() / "home" / ".." / "elsewhere" / "secret.png"), "").status, 403);

  // Only media types: what would run or style a page is refused, wherever it lies.
  for (const char* name : {"page.html", "page.htm", "app.js", "look.css", "data.json", "notes.txt", "blob"}) {
    touch(dir.path() / "home" / name);
    const AssetAnswer answer = resolve_asset_request(scope, uri(dir.path() / "home" / name), "");
    EXPECT_EQ(answer.status, 403) << name;
    EXPECT_EQ(answer.content_type, "") << name;
  }
  // "a.JPG" pins that the extension is matched without regard to case.
  for (const char* name : {"a.png", "a.JPG", "a.webp", "a.svg", "a.mov", "a.webm", "a.mp3", "a.flac"}) {
    touch(dir.path() / "home" / name);
    EXPECT_EQ(resolve_asset_request(scope, uri(dir.path() / "home" / name), "").status, 200) << name;
  }
}

TEST(AssetProtocol, RangeHeaderForms) {
  struct Case {
    std::string header;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
    bool unsatisfiable;
  };
  // For a size of 1000 the last valid byte is 999, so 990-5000 is cut to 990-999 and the suffix
  // -100 starts at 1000 - 100 = 900. Starting at 1000 is unsatisfiable. Reversed, multiple,
  // foreign-unit and empty headers yield no range without being unsatisfiable.
  const std::vector<Case> cases = {
      {"bytes=0-", {{0, 999}}, false},   {"bytes=10-19", {{10, 19}}, false}, {"bytes=990-5000", {{990, 999}}, false},
      {"bytes=-100", {{900, 999}}, false}, {"bytes=1000-", std::nullopt, true}, {"bytes=20-10", std::nullopt, false},
      {"items=0-1", std::nullopt, false}, {"bytes=0-1,5-6", std::nullopt, false}, {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    RangeRequest parsed = parse_range_header(c.header, 1000);
    EXPECT_EQ(parsed.unsatisfiable, c.unsatisfiable);
    // ASSERT rather than EXPECT, since a mismatch must stop before the dereference below.
    ASSERT_EQ(parsed.range.has_value(), c.range.has_value());
    if (c.range) {
      EXPECT_EQ(parsed.range->first, c.range->first);
      EXPECT_EQ(parsed.range->last, c.range->second);
    }
  }
}

}  // namespace
}  // namespace zelk
