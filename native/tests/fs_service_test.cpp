#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shell/fs_service.hpp"
#include "test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

struct FsFixture : ::testing::Test {
  TempFolder dir;
  ShellScopes scopes;
  fs::path base = dir.path() / "appdata";
  FileSystemService service{scopes, base};

  void SetUp() override {
    fs::create_directories(base);
    scopes.file_system.allow(base, PathScope::Reach::Recursive);
  }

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
  EXPECT_EQ(call("read_text_file", {{"path", (base / "projects/p1/a.json").string()}}).value(), "{\"n\":1}");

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
  EXPECT_FALSE(call("read_text_file", {{"path", nullptr}}).is_ok());
}

}  // namespace
}  // namespace zelk
