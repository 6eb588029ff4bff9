#include "commands/project_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "file_test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::FaultyCalls;
using testing::TempFolder;
using testing::entry_names;
using testing::read_file;
using testing::write_file;

std::string nested(int levels) {
  // Top-level object counts as the first level; the rest are arrays inside `nodes`.
  std::string inner;
  for (int i = 1; i < levels; ++i) inner += "[";
  for (int i = 1; i < levels; ++i) inner += "]";
  if (levels == 1) inner = "[]";
  return R"({"edges":[],"nodes":)" + (levels == 1 ? std::string("[]") : inner) + "}";
}

TEST(ProjectSnapshot, ValidityTable) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases = {
      {R"({"nodes":[],"edges":[]})", true},
      {"\n\t {\"nodes\":[1,{\"a\":null}],\"edges\":[],\"viewport\":{\"zoom\":1}}\r\n", true},
      {R"({"edges":[],"nodes":[],"nodes":[]})", true},
      {R"({"nodes":[],"edges":[],"name":"\uD83D"})", true},  // escaped lone surrogate
      {R"({"nodes":[],"edges":[],"name":"\uD83D\uDE00 工程"})", true},
      {"[]", false},
      {"{}", false},
      {R"({"nodes":[]})", false},
      {R"({"nodes":[],"edges":{}})", false},
      {R"({"nodes":{},"edges":[]})", false},
      {R"({"nodes":[],"edges":[]}x)", false},
      {R"({"nodes":[],"edges":[]}{})", false},
      {R"({"nodes":[],"edges":[],})", false},
      {R"({"nodes":[01],"edges":[]})", false},
      {"\xef\xbb\xbf{\"nodes\":[],\"edges\":[]}", false},          // byte-order mark
      {"{\"nodes\":[],\"edges\":[],\"n\":\"\xff\"}", false},         // invalid UTF-8
      {"{\"nodes\":[],\"edges\":[],\"n\":\"a\nb\"}", false},         // raw control character
      {R"({"nodes":[],"edges":[],"n":"\x"})", false},
      {R"({"nodes":[],"edges":[])", false},
      {"", false},
      {nested(127), true},
      {nested(128), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_project_snapshot(c.text), c.valid) << c.text.substr(0, 80);
  }
}

class ProjectFileWrite : public ::testing::Test {
 protected:
  fs::path project_json() const { return folder_ / "workspace" / "p1" / "project.json"; }
  fs::path backup() const { return folder_ / "workspace" / "p1" / "project.json.bak"; }
  std::vector<std::string> entries() const { return entry_names(project_json().parent_path()); }
  static std::string snapshot(const std::string& marker) {
    return "{\n  \"nodes\": [\"" + marker + "\"],\n  \"edges\": []\n}";
  }

  TempFolder folder_;
};

TEST_F(ProjectFileWrite, FirstAndSecondSaveKeepOneBackupGeneration) {
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("first")));
  EXPECT_EQ(read_file(project_json()), snapshot("first"));
  EXPECT_EQ(entries(), std::vector<std::string>{"project.json"});

  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("second")));
  EXPECT_EQ(read_file(project_json()), snapshot("second"));
  EXPECT_EQ(read_file(backup()), snapshot("first"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"project.json", "project.json.bak"}));

  // Identical saves still write; the backup then equals the current file.
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("second")));
  EXPECT_EQ(read_file(backup()), snapshot("second"));

  // Blank lines around the document are kept byte for byte.
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), "\n" + snapshot("third") + "\n\n"));
  EXPECT_EQ(read_file(project_json()), "\n" + snapshot("third") + "\n\n");
}

TEST_F(ProjectFileWrite, InvalidCurrentFileIsReplacedButNeverBackedUp) {
  for (const std::string& damaged : {snapshot("cut").substr(0, 12), std::string(R"({"nodes":{},"edges":[]})"),
                                     nested(128)}) {
    SCOPED_TRACE(damaged.substr(0, 40));
    write_file(backup(), snapshot("older"));
    write_file(project_json(), damaged);
    EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("new")));
    EXPECT_EQ(read_file(project_json()), snapshot("new"));
    EXPECT_EQ(read_file(backup()), snapshot("older"));
    EXPECT_EQ(entries(), (std::vector<std::string>{"project.json", "project.json.bak"}));
  }
}

TEST_F(ProjectFileWrite, RefusalsComeInOrderAndTouchNothing) {
  struct Case {
    fs::path path;
    std::string content;
    std::string error;
  };
  const fs::path base = folder_ / "workspace" / "p1";
  const std::vector<Case> cases = {
      {base / "Project.json", snapshot("x"), "只能安全写入 project.json"},
      {base / "PROJECT.JSON", snapshot("x"), "只能安全写入 project.json"},
      {base / "project.json.bak", snapshot("x"), "只能安全写入 project.json"},
      {base / "project.json.tmp", snapshot("x"), "只能安全写入 project.json"},
      {base, snapshot("x"), "只能安全写入 project.json"},
      {base / "project.json" / "", snapshot("x"), "只能安全写入 project.json"},
      {base / "notes.txt", "not json", "只能安全写入 project.json"},  // the name test comes first
      {base / "project.json", "[]", "工程快照缺少有效的节点或连线数据"},
      {base / "project.json", R"({"nodes":[]})", "工程快照缺少有效的节点或连线数据"},
      {base / "project.json", nested(128), "工程快照缺少有效的节点或连线数据"},
      {"project.json", snapshot("x"), "工程文件缺少父目录"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + c.error);
    EXPECT_EQ(write_project_file_atomic_path(c.path, c.content), c.error);
    EXPECT_FALSE(fs::exists(folder_ / "workspace"));
  }
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), nested(127)));
}

TEST_F(ProjectFileWrite, FolderThatCannotBeCreatedIsReported) {
  write_file(folder_ / "workspace", "a file in the way");
  const std::string error = write_project_file_atomic_path(project_json(), snapshot("x")).value_or("");
  EXPECT_EQ(error, "无法创建工程目录：Not a directory (os error 20)");
}

// Each failure leaves project.json and the backup as they were and no temporary file behind.
TEST_F(ProjectFileWrite, InjectedFailuresKeepBothFilesAndLeaveNoTemporary) {
  struct Case {
    std::string name;
    std::vector<FaultyCalls::Fault> faults;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"new text cannot be created", {{"open", "-write-", EACCES}}, "无法创建工程临时文件：Permission denied (os error 13)"},
      {"new text: zero-byte write", {{"write", "-write-", 0}}, "无法写入工程临时文件：failed to write whole buffer"},
      {"new text cannot be synced", {{"fsync", "-write-", EIO}}, "无法同步工程临时文件：Input/output error (os error 5)"},
      {"disk full during the backup", {{"write", "-backup-", ENOSPC}},
       "无法写入工程临时文件：No space left on device (os error 28)"},
      {"backup cannot be synced", {{"fsync", "-backup-", EIO}}, "无法同步工程临时文件：Input/output error (os error 5)"},
      {"old backup cannot be removed",
       {{"rename", "/project.json.bak", EXDEV, 0, 1, true}, {"unlink", "/project.json.bak", EBUSY, 0, 1, true}},
       "无法替换旧工程文件：Device or resource busy (os error 16)"},
      {"old project file cannot be removed",
       {{"rename", "/project.json", EXDEV, 0, 1, true}, {"unlink", "/project.json", EBUSY, 0, 1, true}},
       "无法替换旧工程文件：Device or resource busy (os error 16)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path target = folder / "project.json";
    write_file(target, snapshot("current"));
    write_file(folder / "project.json.bak", snapshot("backup"));
    {
      FaultyCalls calls(c.faults);
      EXPECT_EQ(write_project_file_atomic_path(target, snapshot("new")), c.error);
      EXPECT_EQ(calls.hits, static_cast<int>(c.faults.size()));
    }
    EXPECT_EQ(read_file(target), snapshot("current"));
    const std::string expected_backup = c.name == "old project file cannot be removed" ? "current" : "backup";
    EXPECT_EQ(read_file(folder / "project.json.bak"), snapshot(expected_backup));
    EXPECT_EQ(entry_names(folder.path()), (std::vector<std::string>{"project.json", "project.json.bak"}));
  }
}

TEST_F(ProjectFileWrite, RenameFailureTakesTheRemoveAndRetryPath) {
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("first")));
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("second")));
  // A file system that refuses renaming onto an existing file: the retry after removing succeeds.
  FaultyCalls calls({{"rename", "/project.json", EXDEV, 0, 1, true}, {"rename", "/project.json.bak", EXDEV, 0, 1, true}});
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("third")));
  EXPECT_EQ(calls.hits, 2);
  EXPECT_EQ(read_file(project_json()), snapshot("third"));
  EXPECT_EQ(read_file(backup()), snapshot("second"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"project.json", "project.json.bak"}));
}

TEST_F(ProjectFileWrite, FailedRenameOntoAMissingBackupStopsTheSave) {
  write_file(project_json(), snapshot("current"));
  FaultyCalls calls({{"rename", "/project.json.bak", EXDEV, 0, 1, true}});
  EXPECT_EQ(write_project_file_atomic_path(project_json(), snapshot("new")),
            "无法完成工程文件替换：Invalid cross-device link (os error 18)");
  EXPECT_EQ(read_file(project_json()), snapshot("current"));
  EXPECT_EQ(entries(), std::vector<std::string>{"project.json"});
}

TEST_F(ProjectFileWrite, FailedSecondRenameOntoProjectFileRestoresTheBackup) {
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("first")));
  FaultyCalls calls({{"rename", "/project.json", EXDEV, 0, 2, true}});
  const std::string error = write_project_file_atomic_path(project_json(), snapshot("second")).value_or("");
  EXPECT_EQ(error,
            "无法完成工程文件替换：Invalid cross-device link (os error 18)（初始替换错误：Invalid cross-device link (os "
            "error 18)）");
  EXPECT_EQ(read_file(backup()), snapshot("first"));
  EXPECT_EQ(read_file(project_json()), snapshot("first"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"project.json", "project.json.bak"}));
}

TEST_F(ProjectFileWrite, CommandRefusesPathsOutsideTheScopeBeforeAnythingElse) {
  ShellScopes scopes;
  AppPaths paths;
  CommandServices services{scopes, paths};
  CommandRegistry registry;
  register_project_file_commands(registry);
  ASSERT_EQ(registry.size(), 1u);
  const CommandSpec& command = registry.front();
  EXPECT_EQ(command.name, "write_project_file_atomic");
  ASSERT_EQ(command.args.size(), 2u);
  EXPECT_EQ(command.args[0].key, "path");
  EXPECT_EQ(command.args[1].key, "content");
  EXPECT_EQ(command.failure_label, "工程保存");

  const auto call = [&](const fs::path& path, const std::string& content) {
    return command.body(CommandArgs(Json{{"path", path.string()}, {"content", content}}), services);
  };
  // Outside the scope: refused even though the name is wrong as well.
  CommandResult refused = call(folder_ / "workspace" / "p1" / "notes.txt", "x");
  ASSERT_FALSE(refused.is_ok());
  EXPECT_EQ(refused.error_text(), "工程文件路径未获得写入授权");
  EXPECT_EQ(call("relative/project.json", snapshot("x")).error_text(), "工程文件路径未获得写入授权");
  EXPECT_FALSE(fs::exists(folder_ / "workspace"));

  scopes.file_system.allow(folder_ / "workspace", PathScope::Reach::Recursive);
  EXPECT_EQ(call(folder_ / "workspace" / "p1" / "notes.txt", "x").error_text(), "只能安全写入 project.json");
  EXPECT_EQ(call(folder_ / "workspace" / ".." / "outside" / "project.json", snapshot("x")).error_text(),
            "工程文件路径未获得写入授权");
  CommandResult written = call(project_json(), snapshot("ok"));
  ASSERT_TRUE(written.is_ok());
  EXPECT_TRUE(written.value().is_null());
  EXPECT_EQ(read_file(project_json()), snapshot("ok"));
}

// The generation text the crash writer saves; padded so a save spans several writes.
std::string generation_text(long generation) {
  return "{\n  \"generation\": " + std::to_string(generation) + ",\n  \"nodes\": [\"" + std::string(200000, 'n') +
         "\"],\n  \"edges\": []\n}";
}

long generation_of(const std::string& text) {
  const std::string key = "\"generation\": ";
  const auto at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::stol(text.substr(at + key.size()));
}

// A child saves generation after generation and is killed at random moments; after every kill
// project.json is one complete generation and the backup a complete earlier one.
TEST(ProjectFileCrash, KilledWriterAlwaysLeavesCompleteGenerations) {
  TempFolder folder;
  const fs::path target = folder / "p1" / "project.json";
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(200, 60000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The first generation is in place before any kill, so every kill interrupts a replacement.
  ASSERT_FALSE(write_project_file_atomic_path(target, generation_text(1)));
  long last_generation = 1;
  int kills = 0;
  for (; kills < 40 && std::chrono::steady_clock::now() < deadline; ++kills) {
    const long start = last_generation + 1;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (long generation = start; generation < start + 100000; ++generation) {
        if (write_project_file_atomic_path(target, generation_text(generation))) ::_exit(3);
      }
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself with status " << status;

    ASSERT_TRUE(fs::exists(target));
    const std::string current = read_file(target);
    const long generation = generation_of(current);
    ASSERT_TRUE(is_valid_project_snapshot(current));
    ASSERT_EQ(current, generation_text(generation));
    ASSERT_GE(generation, last_generation);
    if (fs::exists(folder / "p1" / "project.json.bak")) {
      const std::string backup = read_file(folder / "p1" / "project.json.bak");
      const long backup_generation = generation_of(backup);
      ASSERT_EQ(backup, generation_text(backup_generation));
      ASSERT_LE(backup_generation, generation);
      ASSERT_GE(backup_generation, 1);
    }
    last_generation = generation;
  }
  EXPECT_GE(kills, 10);
}

}  // namespace
}  // namespace zelk
