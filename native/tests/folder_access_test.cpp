/*
 * Calls the folder commands through the registry with a JSON path, as a page would, and then
 * checks the answer, the scopes and the disk. The grantable scope limits what may be granted,
 * while file_system and assets record what has been granted. The fixture puts the whole test
 * folder into grantable, and one test builds its own runs with only the app-local folder there.
 * FaultyCalls forces failures inside the write probe, and a recording launcher takes the place of
 * the file manager.
 */
#include "commands/folder_access.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/file_manager_launcher.hpp"
#include "file_test_support.hpp"
#include "shell/chosen_folders.hpp"
#include "shell/scope_growth.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::FaultyCalls;
using testing::TempFolder;
using testing::entry_names;
using testing::write_file;

class FolderAccess : public ::testing::Test {
 protected:
  // scopes_ and paths_ are declared before services_ and so already exist here. The grant below
  // and those made by commands show up on both sides, so services_ has to refer to these scopes
  // and not hold a copy.
  FolderAccess() : services_{scopes_, paths_} {
    register_folder_access_commands(registry_);
    services_.file_manager = &launcher_;
    // As if the user had picked the whole test folder.
    scopes_.grantable.allow(folder_.path(), PathScope::Reach::Recursive);
  }

  // An unknown name records a test failure and still returns an error result, so the calling test
  // can run on to its end.
  CommandResult call(std::string_view name, const std::string& path) {
    for (const CommandSpec& spec : registry_) {
      if (spec.name == name) return spec.body(CommandArgs(Json{{"path", path}}), services_);
    }
    ADD_FAILURE() << "no command " << name;
    return CommandResult::error("missing");
  }
  // Success becomes the empty string, which lets success and failure be compared in one
  // expression.
  static std::string error_of(const CommandResult& result) { return result.is_ok() ? "" : result.error_text(); }
  bool granted(const fs::path& path) const {
    return scopes_.file_system.is_allowed(path) && scopes_.assets.is_allowed(path);
  }
  // The counterpart of granted() for negative checks: !granted() would also pass if just one of
  // the two scopes had been opened by mistake.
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
  // The order is part of the check, because the next line reads the label of the second command by
  // index.
  EXPECT_EQ(names, (std::vector<std::string_view>{"authorize_path", "verify_writable_directory", "open_save_folder"}));
  EXPECT_EQ(registry_[1].failure_label, "目录验证");
}

TEST_F(FolderAccess, ProbeRefusalsInOrder) {
  write_file(folder_ / "file.txt", "x");
  struct Case {
    fs::path path;
    std::string error;
  };
  // The root check comes before the file system is asked, and both the empty path and "//./" count
  // as root. Existence is tested next, and only then whether the place is a folder.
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
  // The probe must not create the folder it was asked about, nor leave its own test file next to
  // file.txt.
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  EXPECT_EQ(entry_names(folder_.path()), std::vector<std::string>{"file.txt"});
}

TEST_F(FolderAccess, ProbeFailuresThroughTheSeamLeaveNothingBehind) {
  struct Case {
    FaultyCalls::Fault fault;
    std::string error;
  };
  // Each fault stops a different step of the probe: creating the file, writing it, flushing it.
  // Error 0 makes the write accept zero bytes, which must end in an error and not in an endless
  // loop.
  const std::vector<Case> cases = {
      {{"open", ".zelkai-write-test-", EACCES}, "无法在所选目录创建文件：Permission denied (os error 13)"},
      {{"write", ".zelkai-write-test-", EDQUOT}, "无法写入所选目录：Disk quota exceeded (os error 122)"},
      {{"write", ".zelkai-write-test-", 0}, "无法写入所选目录：failed to write whole buffer"},
      {{"fsync", ".zelkai-write-test-", EIO}, "无法完成目录写入：Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    {
      // The inner block ends the fault injection before the folder is listed, and hits being 1
      // proves that the planned step was really reached.
      FaultyCalls calls({c.fault});
      EXPECT_EQ(error_of(call("verify_writable_directory", folder_.path())), c.error);
      EXPECT_EQ(calls.hits, 1);
    }
    EXPECT_TRUE(entry_names(folder_.path()).empty());
    // A failed probe must not leave a grant in either scope.
    EXPECT_FALSE(granted_anywhere(folder_ / "x"));
  }
}

TEST_F(FolderAccess, ProbeNeverRemovesAFileItDidNotCreate) {
  // A creation that fails because the name is taken must leave that file alone.
  FaultyCalls calls({{"open", ".zelkai-write-test-", EEXIST}, {"unlink", ".zelkai-write-test-", EPERM, 0, -1}});
  // The unlink fault has no limit, so any attempt to remove the probe file would add a hit. A
  // total of 1 is the failed open alone.
  EXPECT_EQ(verify_writable_directory_path(folder_.path()), "无法在所选目录创建文件：File exists (os error 17)");
  EXPECT_EQ(calls.hits, 1);  // no removal was attempted
}

TEST_F(FolderAccess, SuccessfulProbeLeavesNoEntryAndGrantsBothScopes) {
  write_file(folder_ / "keep" / "a.txt", "a");
  fs::create_directory_symlink(folder_ / "keep", folder_ / "link");
  // The probe goes through the link and the grant lands on the folder behind it, which is why the
  // checks below ask about "keep". The grant also covers paths that do not exist yet.
  EXPECT_TRUE(call("verify_writable_directory", (folder_ / "link").string()).is_ok());
  EXPECT_EQ(entry_names(folder_ / "keep"), std::vector<std::string>{"a.txt"});
  EXPECT_TRUE(granted(folder_ / "keep" / "sub" / "project.json"));
  EXPECT_FALSE(granted_anywhere(folder_ / "other"));

  // The command refuses relative paths itself, before the probe could resolve one against the
  // working directory.
  EXPECT_EQ(error_of(call("verify_writable_directory", "relative/folder")), "所选路径必须是绝对路径");
}

TEST_F(FolderAccess, AuthorizeGrantsMissingFoldersAndRefusesRootAndRelativePaths) {
  const fs::path later = folder_ / "not-yet";
  EXPECT_TRUE(call("authorize_path", later.string()).is_ok());
  // Granting the same folder again is a success, so callers need not remember what they have
  // already authorized.
  EXPECT_TRUE(call("authorize_path", later.string()).is_ok());
  EXPECT_TRUE(granted(later / "p1" / "assets" / "a.png"));
  EXPECT_FALSE(fs::exists(later));

  // The path of this link does not look like the root; only resolving it shows where it leads.
  fs::create_directory_symlink("/", folder_ / "to-root");
  struct Case {
    std::string path;
    std::string error;
  };
  // The absolute-path check runs first here, so the empty path gets that text and not the root
  // text that verify_writable_directory_path gives it.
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

// A page script alone cannot widen the scope: only the app-local data folder and places the user
// chose (panel picks, drops, folders picked in an earlier run) may be granted.
TEST_F(FolderAccess, GrantsReachOnlyTheAppLocalFolderAndTheUsersChoices) {
  const fs::path app_local = folder_ / "data" / "com.zelk.studio";
  fs::create_directories(app_local);
  fs::create_directories(folder_ / "picked" / "sub");
  fs::create_directories(folder_ / "dropped");
  fs::create_directories(folder_ / "never");
  // This link lies inside the picked folder by name but leads to "never", so a check on the
  // spelling of the path alone would let it through.
  fs::create_directory_symlink(folder_ / "never", folder_ / "picked" / "way-out");

  // A fresh run: the scopes as the host seeds them.
  struct Run {
    explicit Run(const fs::path& app_local) : services{scopes, paths} {
      scopes.file_system.allow(app_local, PathScope::Reach::Recursive);
      scopes.grantable.allow(app_local, PathScope::Reach::Recursive);
      // The private folder is forbidden in all three scopes, so it can be neither used nor
      // granted, even where a recursive allow covers it.
      for (PathScope* scope : {&scopes.file_system, &scopes.assets, &scopes.grantable})
        scope->forbid(host_private_folder(app_local));
    }
    ShellScopes scopes;
    AppPaths paths;
    CommandServices services;
  };
  struct Case {
    fs::path path;
    std::string error;  // empty: granted
  };
  const auto call_in = [&](Run& run, std::string_view name, const fs::path& path) {
    for (const CommandSpec& spec : registry_)
      if (spec.name == name) return error_of(spec.body(CommandArgs(Json{{"path", path.string()}}), run.services));
    return std::string("missing");
  };
  // Compares the command's answer with the scope afterwards: a path must be usable exactly when no
  // error came back. The project.json asked about need not exist.
  const auto check = [&](Run& run, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      EXPECT_EQ(call_in(run, "authorize_path", c.path), c.error);
      EXPECT_EQ(run.scopes.file_system.is_allowed(c.path / "project.json"), c.error.empty());
    }
  };
  // The refusal repeats the path as the caller wrote it, with any ".." still in it.
  const auto forbidden = [](const fs::path& path) { return "forbidden path: " + path.string(); };

  Run first(app_local);
  // Going up twice from data/com.zelk.studio leads to the test folder itself, so a path that
  // begins with the app-local folder is still refused.
  check(first, {{"/etc", forbidden("/etc")},
                {folder_ / "picked", forbidden(folder_ / "picked")},
                {app_local / "workspace", ""},
                {app_local / ".." / "..", forbidden(app_local / ".." / "..")},
                {host_private_folder(app_local), forbidden(host_private_folder(app_local))}});
  // Refused before the probe: nothing is written into a folder that cannot be granted.
  EXPECT_EQ(call_in(first, "verify_writable_directory", folder_ / "never"),
            "目录授权失败：" + forbidden(folder_ / "never"));
  EXPECT_TRUE(entry_names(folder_ / "never").empty());

  grant_open_panel_pick(first.scopes, folder_ / "picked");
  grant_drop(first.scopes, folder_ / "dropped");
  // A pick reaches downwards only: "sub" and the not yet existing "later" are granted, while the
  // parent of the picked folder and the target of the outgoing link stay refused.
  check(first, {{folder_ / "picked", ""},
                {folder_ / "picked" / "sub", ""},
                {folder_ / "dropped" / "later", ""},
                {folder_ / "picked" / "way-out", forbidden(folder_ / "picked" / "way-out")},
                {folder_ / "never", forbidden(folder_ / "never")},
                {folder_.path(), forbidden(folder_.path())}});
  EXPECT_EQ(call_in(first, "verify_writable_directory", folder_ / "picked" / "sub"), "");

  // A folder picked in an earlier run is known again after a restart; nothing else is.
  ChosenFolders chosen(host_private_folder(app_local) / "chosen-folders.json");
  // Only "sub" is remembered, although the first run had all of "picked". The second run must
  // therefore refuse "picked" and accept "sub".
  chosen.remember(folder_ / "picked" / "sub");
  // The path passes through "picked" but leads to "dropped", and only "dropped" may come back
  // after the restart.
  chosen.remember(folder_ / "picked" / ".." / "dropped");
  Run second(app_local);
  chosen.restore_into(second.scopes);
  check(second, {{folder_ / "picked" / "sub", ""},
                 {folder_ / "dropped", ""},
                 {folder_ / "picked", forbidden(folder_ / "picked")}});
  // The list is kept on disk in the private folder. If a page could write to it, it could choose
  // its own grants for the next start, so the file scope must refuse it.
  EXPECT_TRUE(fs::is_regular_file(host_private_folder(app_local) / "chosen-folders.json"));
  EXPECT_FALSE(second.scopes.file_system.is_allowed(host_private_folder(app_local) / "chosen-folders.json"));
}

TEST_F(FolderAccess, OpenSaveFolderShowsFoldersOnlyThroughTheFileManager) {
  // A regular file with the execute bit set, to show that it is turned away and not handed over to
  // be opened.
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
  // Text that looks like an option is a relative path, so it is stopped before it could reach the
  // launcher.
  EXPECT_EQ(error_of(call("open_save_folder", "--help")), "所选路径必须是绝对路径");
  // Still the one request from the first call: neither the refusals nor the missing folders got as
  // far as the launcher.
  EXPECT_EQ(launcher_.requests.size(), 1u);

  launcher_.next_error = "The name org.freedesktop.FileManager1 was not provided";
  EXPECT_EQ(error_of(call("open_save_folder", folder_.path().string())), *launcher_.next_error);
}

}  // namespace
}  // namespace zelk
