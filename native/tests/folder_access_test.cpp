#include "commands/folder_access.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/file_manager_launcher.hpp"
#include "file_test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::FaultyCalls;
using testing::TempFolder;
using testing::entry_names;
using testing::write_file;

class FolderAccess : public ::testing::Test {
 protected:
  FolderAccess() : services_{scopes_, paths_} {
    register_folder_access_commands(registry_);
    services_.file_manager = &launcher_;
  }

  CommandResult call(std::string_view name, const std::string& path) {
    for (const CommandSpec& spec : registry_) {
      if (spec.name == name) return spec.body(CommandArgs(Json{{"path", path}}), services_);
    }
    ADD_FAILURE() << "no command " << name;
    return CommandResult::error("missing");
  }
  static std::string error_of(const CommandResult& result) { return result.is_ok() ? "" : result.error_text(); }
  bool granted(const fs::path& path) const {
    return scopes_.file_system.is_allowed(path) && scopes_.assets.is_allowed(path);
  }
  bool granted_anywhere(const fs::path& path) const {
    return scopes_.file_system.is_allowed(path) || scopes_.assets.is_allowed(path);
  }

  TempFolder folder_;
  ShellScopes scopes_;
  AppPaths paths_;
  RecordingFileManagerLauncher launcher_;
  CommandServices services_;
  CommandRegistry registry_;
};

TEST_F(FolderAccess, RegistersThreeCommandsWithOnePathArgument) {
  ASSERT_EQ(registry_.size(), 3u);
  std::vector<std::string_view> names;
  for (const CommandSpec& spec : registry_) {
    names.push_back(spec.name);
    ASSERT_EQ(spec.args.size(), 1u);
    EXPECT_EQ(spec.args[0].key, "path");
    EXPECT_EQ(spec.args[0].type, ArgType::String);
  }
  EXPECT_EQ(names, (std::vector<std::string_view>{"authorize_path", "verify_writable_directory", "open_save_folder"}));
  EXPECT_EQ(registry_[1].failure_label, "目录验证");
}

TEST_F(FolderAccess, ProbeRefusalsInOrder) {
  write_file(folder_ / "file.txt", "x");
  struct Case {
    fs::path path;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"", "不能选择系统根目录，请选择一个普通文件夹"},
           {"/", "不能选择系统根目录，请选择一个普通文件夹"},
           {"//./", "不能选择系统根目录，请选择一个普通文件夹"},
           {folder_ / "missing", "无法访问所选目录：No such file or directory (os error 2)"},
           {folder_ / "file.txt", "所选位置不是文件夹"},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(verify_writable_directory_path(c.path), c.error);
  }
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  EXPECT_EQ(entry_names(folder_.path()), std::vector<std::string>{"file.txt"});
}

TEST_F(FolderAccess, ProbeFailuresThroughTheSeamLeaveNothingBehind) {
  struct Case {
    FaultyCalls::Fault fault;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"open", ".zelkai-write-test-", EACCES}, "无法在所选目录创建文件：Permission denied (os error 13)"},
      {{"write", ".zelkai-write-test-", EDQUOT}, "无法写入所选目录：Disk quota exceeded (os error 122)"},
      {{"write", ".zelkai-write-test-", 0}, "无法写入所选目录：failed to write whole buffer"},
      {{"fsync", ".zelkai-write-test-", EIO}, "无法完成目录写入：Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    {
      FaultyCalls calls({c.fault});
      EXPECT_EQ(error_of(call("verify_writable_directory", folder_.path())), c.error);
      EXPECT_EQ(calls.hits, 1);
    }
    EXPECT_TRUE(entry_names(folder_.path()).empty());
    EXPECT_FALSE(granted_anywhere(folder_ / "x"));
  }
}

TEST_F(FolderAccess, ProbeNeverRemovesAFileItDidNotCreate) {
  // A creation that fails because the name is taken must leave that file alone.
  FaultyCalls calls({{"open", ".zelkai-write-test-", EEXIST}, {"unlink", ".zelkai-write-test-", EPERM, 0, -1}});
  EXPECT_EQ(verify_writable_directory_path(folder_.path()), "无法在所选目录创建文件：File exists (os error 17)");
  EXPECT_EQ(calls.hits, 1);  // no removal was attempted
}

TEST_F(FolderAccess, SuccessfulProbeLeavesNoEntryAndGrantsBothScopes) {
  write_file(folder_ / "keep" / "a.txt", "a");
  fs::create_directory_symlink(folder_ / "keep", folder_ / "link");
  EXPECT_TRUE(call("verify_writable_directory", (folder_ / "link").string()).is_ok());
  EXPECT_EQ(entry_names(folder_ / "keep"), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(granted(folder_ / "keep" / "sub" / "project.json"));
  EXPECT_FALSE(granted_anywhere(folder_ / "other"));

  EXPECT_EQ(error_of(call("verify_writable_directory", "relative/folder")), "所选路径必须是绝对路径");
}

TEST_F(FolderAccess, AuthorizeGrantsMissingFoldersAndRefusesRootAndRelativePaths) {
  const fs::path later = folder_ / "not-yet";
  EXPECT_TRUE(call("authorize_path", later.string()).is_ok());
  EXPECT_TRUE(call("authorize_path", later.string()).is_ok());
  EXPECT_TRUE(granted(later / "p1" / "assets" / "a.png"));
  EXPECT_FALSE(fs::exists(later));

  fs::create_directory_symlink("/", folder_ / "to-root");
  struct Case {
    std::string path;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{{"", "所选路径必须是绝对路径"},
                                         {"relative", "所选路径必须是绝对路径"},
                                         {"/", "不能选择系统根目录，请选择一个普通文件夹"},
                                         {"/..", "不能选择系统根目录，请选择一个普通文件夹"},
                                         {(folder_ / "to-root").string(), "不能选择系统根目录，请选择一个普通文件夹"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of(call("authorize_path", c.path)), c.error);
  }
  EXPECT_FALSE(granted_anywhere("/etc/passwd"));
}

TEST_F(FolderAccess, OpenSaveFolderShowsFoldersOnlyThroughTheFileManager) {
  write_file(folder_ / "run-me.sh", "#!/bin/sh\n");
  ::chmod((folder_ / "run-me.sh").c_str(), 0755);
  EXPECT_TRUE(call("open_save_folder", folder_.path().string()).is_ok());
  EXPECT_EQ(launcher_.requests, (std::vector<RecordingFileManagerLauncher::Request>{
                                    {RecordingFileManagerLauncher::Kind::Folders, folder_.path()}}));

  EXPECT_EQ(error_of(call("open_save_folder", (folder_ / "run-me.sh").string())), "所选位置不是文件夹");
  // A missing folder answers null and shows nothing.
  for (const fs::path& missing : {folder_ / "missing", folder_ / "run-me.sh" / "below"}) {
    const CommandResult result = call("open_save_folder", missing.string());
    ASSERT_TRUE(result.is_ok()) << missing;
    EXPECT_TRUE(result.value().is_null());
  }
  EXPECT_EQ(error_of(call("open_save_folder", "--help")), "所选路径必须是绝对路径");
  EXPECT_EQ(launcher_.requests.size(), 1u);

  launcher_.next_error = "The name org.freedesktop.FileManager1 was not provided";
  EXPECT_EQ(error_of(call("open_save_folder", folder_.path().string())), *launcher_.next_error);
}

}  // namespace
}  // namespace zelk
