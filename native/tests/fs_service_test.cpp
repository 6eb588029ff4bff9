/*
 * Runs the file commands against real files in a temporary folder, from JSON arguments to the
 * CommandResult. Relative paths start at the base folder, which is the one place granted at first;
 * a sibling folder, "desktop", plays the outside. The scope judges where a path really leads, and
 * a refusal quotes it as the caller wrote it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/fs_service.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Members are initialized in the order of declaration: base needs dir, and service needs scopes
// and base. Moving service up would hand it objects that do not exist yet.
struct FsFixture : ::testing::Test {
  TempFolder dir;
  ShellScopes scopes;
  fs::path base = dir.path() / "appdata";
  FileSystemService service{scopes, base};

  void SetUp() override {
    fs::create_directories(base);
    // The grant comes after the service was constructed and still takes effect, as does the later
    // one for "desktop".
    scopes.file_system.allow(base, PathScope::Reach::Recursive);
  }

  // File contents given as bytes travel beside the JSON, with "data" as the name of the argument
  // they stand for. The result is returned directly, so respond does nothing.
  CommandResult call(const std::string& command, Json args, std::optional<std::string> bytes = std::nullopt) {
    ServiceRequest request{.name = "plugin:fs|" + command,
                           .args = std::move(args),
                           .binary = bytes,
                           .binary_key = bytes ? "data" : "",
                           .respond = [](const CommandResult&) {}};
    return service.call(command, request);
  }
};

TEST_F(FsFixture, WritesAndReadsInsideTheScopeWithRelativePathsOnTheBase) {
  ASSERT_TRUE(call("mkdir", {{"path", "projects/p1"}, {"recursive", true}}).is_ok());
  ASSERT_TRUE(call("write_text_file", {{"path", "projects/p1/a.json"}, {"contents", "{\"n\":1}"}}).is_ok());
  // Written through a relative path and read through the absolute one, which proves that relative
  // paths start at the base.
  EXPECT_EQ(call("read_text_file", {{"path", (base / "projects/p1/a.json").string()}}).value(), "{\"n\":1}");

  // The length is given because the first byte is zero and would end a plain C string. The byte FF
  // is never valid UTF-8, so the content survives only if it is not treated as text.
  const std::string binary("\x00\x7f\xff\x10", 4);
  ASSERT_TRUE(call("write_file", {{"path", "b.bin"}}, binary).is_ok());
  CommandResult read = call("read_file", {{"path", "b.bin"}});
  ASSERT_TRUE(read.is_bytes());
  EXPECT_EQ(read.byte_data(), binary);

  CommandResult listing = call("read_dir", {{"path", "."}});
  ASSERT_TRUE(listing.is_ok());
  std::vector<std::string> names;
  for (const auto& entry : listing.value()) names.push_back(entry["name"]);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b.bin", "projects"})) << "no temporary sibling is left behind";

  ASSERT_TRUE(call("rename", {{"oldPath", "b.bin"}, {"newPath", "c.bin"}}).is_ok());
  EXPECT_EQ(call("exists", {{"path", "b.bin"}}).value(), false);
  EXPECT_EQ(call("stat", {{"path", "c.bin"}}).value()["size"], 4.0);
  ASSERT_TRUE(call("remove", {{"path", "projects"}, {"recursive", true}}).is_ok());
  EXPECT_EQ(call("exists", {{"path", "projects"}}).value(), false);
}

TEST_F(FsFixture, RefusesPathsOutsideTheScopeWithTheirText) {
  fs::create_directories(dir.path() / "desktop");
  // The same target in three spellings: absolute, climbing out from the base, and absolute with
  // ".." inside.
  const std::vector<std::string> outside = {(dir.path() / "desktop" / "x.txt").string(), "../desktop/x.txt",
                                            (base / ".." / "desktop" / "x.txt").string()};
  for (const auto& path : outside) {
    CommandResult result = call("write_text_file", {{"path", path}, {"contents", "x"}});
    ASSERT_FALSE(result.is_ok()) << path;
    EXPECT_EQ(result.error_text(), "forbidden path: " + path);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "desktop" / "x.txt"));

  scopes.file_system.allow(dir.path() / "desktop", PathScope::Reach::Recursive);
  EXPECT_TRUE(call("write_text_file", {{"path", outside[0]}, {"contents", "x"}}).is_ok());
  // A null path has to be an error and must not be taken for an empty path, which would mean the
  // base.
  EXPECT_FALSE(call("read_text_file", {{"path", nullptr}}).is_ok());
}

// Paths are judged by where they lead: links by their target, ".." only where the folder before it
// exists; a link itself is what lstat and remove act on.
TEST_F(FsFixture, JudgesCanonicalPathsAndLinkTargets) {
  fs::create_directories(dir.path() / "desktop");
  std::ofstream(dir.path() / "desktop" / "secret.txt") << "secret";
  std::ofstream(base / "own.txt") << "own";
  fs::create_symlink(dir.path() / "desktop" / "secret.txt", base / "link.txt");
  fs::create_symlink(base / "own.txt", base / "inner-link.txt");
  fs::create_symlink(base / "own.txt", dir.path() / "desktop" / "in.txt");

  struct Case {
    std::string command, path;
    bool refused;
  };
  // Both ends of a link count: link.txt lies inside but leads out, in.txt leads inside but lies
  // out, and both are refused. For a refused path even "exists" gives an error, not false, so it
  // reveals nothing about places outside.
  const std::vector<Case> cases = {
      {"read_text_file", "link.txt", true},
      {"exists", "link.txt", true},
      {"read_text_file", "missing/../link.txt", true},
      {"read_text_file", "missing/../own.txt", true},
      {"exists", "missing/../own.txt", true},
      {"read_text_file", (dir.path() / "desktop" / "in.txt").string(), true},
      {"remove", (dir.path() / "desktop" / "in.txt").string(), true},
      {"read_text_file", "inner-link.txt", false},
      {"read_text_file", "sub/../own.txt", true},
      {"read_text_file", "./own.txt", false},
  };
  // Only "sub2" is created, so sub/../own.txt stays refused, while sub2/../own.txt leads to
  // own.txt and is read further down.
  fs::create_directories(base / "sub2");
  for (const auto& c : cases) {
    CommandResult result = call(c.command, {{"path", c.path}});
    EXPECT_EQ(!result.is_ok(), c.refused) << c.command << " " << c.path;
    if (c.refused && !result.is_ok()) {
      EXPECT_EQ(result.error_text(), "forbidden path: " + c.path);
    }
  }
  EXPECT_EQ(call("read_text_file", {{"path", "sub2/../own.txt"}}).value(), "own");
  EXPECT_EQ(call("lstat", {{"path", "inner-link.txt"}}).value()["isSymlink"], true);
  ASSERT_TRUE(call("remove", {{"path", "inner-link.txt"}}).is_ok());
  EXPECT_TRUE(fs::exists(base / "own.txt")) << "remove takes the link, not its target";
  // The refused remove in the table must have left this link in place.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "desktop" / "in.txt"));
}

}  // namespace
}  // namespace zelk
