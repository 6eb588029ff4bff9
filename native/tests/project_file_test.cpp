/*
 * Tests saving a project snapshot to project.json with one backup beside it. Saves go either
 * straight through write_project_file_atomic_path or through the two registered commands, which
 * put a path permission check in front. The tests then read the folder back: the bytes of both
 * files, and the list of names, which would show a leftover temporary. Failures are staged by
 * replacing system calls, by damaging files between saves, or by limiting or killing a forked
 * child. The snapshot validator is compared with a second reader first, since a save relies on it
 * to tell a good current file from a damaged one.
 */
#include "commands/project_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "commands/json_indent.hpp"
#include "commands/strict_json.hpp"
#include "file_test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::FaultyCalls;
using testing::TempFolder;
using testing::entry_names;
using testing::read_file;
using testing::write_file;

// Builds a snapshot whose deepest value sits at the given level. nested(127) is the object plus
// 126 arrays inside one another, the deepest text the validators accept; nested(128) has one array
// more and is refused. Because nodes must be an array in any case, nested(1) and nested(2) give
// the same text.
std::string nested(int levels) {
  // Top-level object counts as the first level; the rest are arrays inside `nodes`.
  std::string inner;
  for (int i = 1; i < levels; ++i) inner += "[";
  for (int i = 1; i < levels; ++i) inner += "]";
  if (levels == 1) inner = "[]";
  return R"({"edges":[],"nodes":)" + (levels == 1 ? std::string("[]") : inner) + "}";
}

// The tree reader's verdict on the snapshot rules, the reference for the single-pass check.
bool tree_reader_accepts(std::string_view text) {
  const std::optional<JsonNode> root = parse_strict_json(text);
  if (!root || root->kind != JsonNode::Kind::Object) return false;
  const JsonNode* nodes = root->member("nodes");
  const JsonNode* edges = root->member("edges");
  // The pointers are tested before their kinds are read, since a missing member yields null. For a
  // repeated name member has to give the last one, or the table's row with a second nodes that is
  // an object would be accepted.
  return nodes && edges && nodes->kind == JsonNode::Kind::Array && edges->kind == JsonNode::Kind::Array;
}

// A 40-byte string member whose byte at `at` is `special`: crosses the 16-byte steps of the scan.
std::string with_byte_at(std::size_t at, const std::string& special) {
  // One 'a' is replaced by the whole of special, so a two-byte character or escape makes the
  // string 41 bytes long and pushes the rest along by one.
  std::string text(40, 'a');
  text.replace(at, 1, special);
  return R"({"nodes":[],"edges":[],"s":")" + text + "\"}";
}

struct SnapshotCase {
  std::string text;
  bool valid;
};

// One table for both validators: the single-pass check used on every save and the tree reader.
const std::vector<SnapshotCase>& snapshot_cases() {
  // Built on first use and then shared, so both validators are measured against the very same
  // rows.
  static const std::vector<SnapshotCase> cases = [] {
    std::vector<SnapshotCase> table = {
        {R"({"nodes":[],"edges":[]})", true},
        {"\n\t {\"nodes\":[1,{\"a\":null}],\"edges\":[],\"viewport\":{\"zoom\":1}}\r\n", true},
        {R"({"edges":[],"nodes":[],"nodes":[]})", true},
        {R"({"nodes":[],"edges":[],"name":"\uD83D"})", true},  // escaped lone surrogate
        {R"({"nodes":[],"edges":[],"name":"\uDE00\uD83Dx"})", true},
        {R"({"nodes":[],"edges":[],"name":"\uD83D\uDE00 工程"})", true},
        {R"({"nodes":[],"edges":[],"name":"\uD83D\u00zz"})", false},
        {R"({"\u006eodes":[],"edg\u0065s":[]})", true},  // escaped member names
        {R"({"nodes":[],"edges":[],"nodes":{}})", false},  // the last of repeated names counts
        {R"({"nodes\u0000":[],"edges":[]})", false},
        {R"({"a":{"nodes":[],"edges":[]}})", false},  // only the top level counts
        {R"({"nodes":[true,false,null,-0.5e+3,1E2,"\"\\\/\b\f\n\r\t"],"edges":[[],{}]})", true},
        {"[]", false},
        {"{}", false},
        {R"({"nodes":[]})", false},
        {R"({"nodes":[],"edges":{}})", false},
        {R"({"nodes":{},"edges":[]})", false},
        {R"({"nodes":[],"edges":[]}x)", false},
        {R"({"nodes":[],"edges":[]}{})", false},
        {R"({"nodes":[],"edges":[],})", false},
        {R"({"nodes":[1,],"edges":[]})", false},
        {R"({"nodes":[01],"edges":[]})", false},
        {R"({"nodes":[1.],"edges":[]})", false},
        {R"({"nodes":[-],"edges":[]})", false},
        {R"({"nodes":[1e],"edges":[]})", false},
        {R"({"nodes":[tru],"edges":[]})", false},
        {R"({"nodes":[nul],"edges":[]})", false},
        {R"({"nodes":[],"edges":[],"a" 1})", false},
        {R"({"nodes":[],"edges":[],1:1})", false},
        {R"({"nodes":[] "edges":[]})", false},
        {R"({"nodes":[}],"edges":[]})", false},
        {"\xef\xbb\xbf{\"nodes\":[],\"edges\":[]}", false},          // byte-order mark
        {"{\"nodes\":[],\"edges\":[],\"n\":\"\xff\"}", false},         // invalid UTF-8
        {"{\"nodes\":[],\"edges\":[],\"n\":\"\xc0\xaf\"}", false},    // overlong
        {"{\"nodes\":[],\"edges\":[],\"n\":\"\xed\xa0\x80\"}", false},  // encoded surrogate
        {"{\"nodes\":[],\"edges\":[],\"n\":\"\xf4\x90\x80\x80\"}", false},  // past U+10FFFF
        {"{\"nodes\":[],\"edges\":[],\"n\":\"\xe5\xb7\"}", false},    // cut sequence
        {"{\"nodes\":[],\"edges\":[],\"n\":\"\xf0\x9f\x98\x80\x7f\"}", true},
        {"{\"nodes\":[],\"edges\":[],\"\xff\":1}", false},            // invalid UTF-8 in a name
        {"{\"nodes\":[],\"edges\":[],\"n\":\"a\nb\"}", false},         // raw control character
        {R"({"nodes":[],"edges":[],"n":"\x"})", false},
        {R"({"nodes":[],"edges":[],"n":"\u12"})", false},
        {R"({"nodes":[],"edges":[],"n":"abc)", false},
        {R"({"nodes":[],"edges":[])", false},
        {R"({"nodes":[],"edges":[]]})", false},
        {"", false},
        {"  ", false},
        {nested(127), true},
        {nested(128), false},
    };
    // The positions sit at the start and end of the string and on both sides of offsets 16 and 32,
    // where a scan in 16-byte steps passes from one block to the next. At 15 the two-byte
    // character has its lead byte in one block of the string and its second byte in the following
    // one.
    for (std::size_t at : {0, 14, 15, 16, 17, 31, 32, 39}) {
      // A bare quote ends the string early and leaves stray text behind it. At 39 it leaves only
      // the original closing quote, which then opens a string that never ends.
      table.push_back({with_byte_at(at, "\""), false});
      table.push_back({with_byte_at(at, "\x01"), false});
      table.push_back({with_byte_at(at, "\xff"), false});
      table.push_back({with_byte_at(at, "\xc3\xa9"), true});
      table.push_back({with_byte_at(at, "\\n"), true});
    }
    return table;
  }();
  return cases;
}

// The parameter is the validator itself, a plain function pointer, so a further validator needs
// only one more value in the instantiation below.
class SnapshotValidity : public ::testing::TestWithParam<bool (*)(std::string_view)> {};

TEST_P(SnapshotValidity, CaseTable) {
  for (const SnapshotCase& c : snapshot_cases()) {
    // The text is cut to 80 bytes in the message because the nesting rows are much longer than
    // that.
    EXPECT_EQ(GetParam()(c.text), c.valid) << c.text.substr(0, 80);
  }
}

INSTANTIATE_TEST_SUITE_P(BothValidators, SnapshotValidity,
                         ::testing::Values(&is_valid_project_snapshot, &tree_reader_accepts));

// Random byte edits of valid snapshots: the two validators never disagree.
TEST(ProjectSnapshot, SinglePassCheckAgreesWithTheTreeReaderOnEditedInput) {
  const std::vector<std::string> seeds = {
      "{\n  \"nodes\": [{\"id\": \"n1\", \"x\": -1.5e3, \"t\": \"\\u00e9\u5de5\"}],\n  \"edges\": [[true, null]]\n}",
      R"({"edges":[],"nodes":[{"a":{"b":[1,2,{"c":"\uD83D\uDE00"}]}}],"z":false})",
  };
  // The literal is split after the last hex escape because a hex escape takes in every hex digit
  // that follows, and the next letters are a to f. The alphabet favours JSON punctuation, number
  // characters and UTF-8 bytes, so that many edits stay close to valid text and reach the finer
  // rules.
  const std::string alphabet = "{}[]\":,\\ \n0-1.eE+tfnu\x01\x7f\xc3\xa9\xed\xf4" "abcdefnodesg";
  // A fixed seed gives the same edits on every run, so a reported disagreement can be reproduced.
  std::mt19937 random(7);
  int disagreements = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[round % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    // The test for empty text guards the modulus below, which is undefined for a size of zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = random() % text.size();
      const char byte = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0: text[at] = byte; break;
        case 1: text.insert(at, 1, byte); break;
        default: text.erase(at, 1); break;
      }
    }
    if (is_valid_project_snapshot(text) != tree_reader_accepts(text)) {
      ADD_FAILURE() << "validators disagree on: " << text;
      // Stops at the sixth disagreement, since one faulty rule could otherwise fill the log with
      // thousands of them.
      if (++disagreements > 5) break;
    }
  }
}

// Each test gets a fresh temporary folder. The workspace and p1 folders are not made here, so a
// first save has to create them, and their absence after a refusal shows that nothing was touched.
class ProjectFileWrite : public ::testing::Test {
 protected:
  fs::path project_json() const { return folder_ / "workspace" / "p1" / "project.json"; }
  fs::path backup() const { return folder_ / "workspace" / "p1" / "project.json.bak"; }
  std::vector<std::string> entries() const { return entry_names(project_json().parent_path()); }
  // A valid snapshot that differs from others only by its marker, so comparing a file with
  // snapshot("first") tells which save its bytes came from.
  static std::string snapshot(const std::string& marker) {
    return "{\n  \"nodes\": [\"" + marker + "\"],\n  \"edges\": []\n}";
  }

  TempFolder folder_;
};

TEST_F(ProjectFileWrite, FirstAndSecondSaveKeepOneBackupGeneration) {
  // The save returns an optional error text, so a false value means success here and in the tests
  // below.
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("first")));
  EXPECT_EQ(read_file(project_json()), snapshot("first"));
  EXPECT_EQ(entries(), std::vector<std::string>{"project.json"});

  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("second")));
  EXPECT_EQ(read_file(project_json()), snapshot("second"));
  // The backup holds the file that the second save replaced. The name list then shows that there
  // is one backup and no temporary.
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
  // Three kinds of damage. The first is cut to 12 bytes, which ends right after the colon of
  // "nodes"; the second is sound JSON with an object where the array belongs; the third is one
  // level too deep.
  for (const std::string& damaged : {snapshot("cut").substr(0, 12), std::string(R"({"nodes":{},"edges":[]})"),
                                     nested(128)}) {
    SCOPED_TRACE(damaged.substr(0, 40));
    write_file(backup(), snapshot("older"));
    write_file(project_json(), damaged);
    EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("new")));
    EXPECT_EQ(read_file(project_json()), snapshot("new"));
    // Copying the damaged file over the backup would destroy the last good copy, so the older
    // backup has to survive the save.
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
  // The name must match exactly, including its case. The path ending in a separator has an empty
  // file name, and the bare folder path has the name p1, so both fail the same test. The last row
  // has the right name and sound content, which leaves the missing parent folder as the only
  // reason to refuse.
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
    // The workspace folder must still be absent, which proves that a refusal comes before any
    // folder is created.
    EXPECT_FALSE(fs::exists(folder_ / "workspace"));
  }
  // The same call with one level less than the refused row succeeds, which fixes the limit from
  // both sides.
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), nested(127)));
}

// Large texts are checked on a thread beside the temporary's write: the outcomes are the same.
TEST_F(ProjectFileWrite, SmallAndLargeTextsEndAlike) {
  // The first padding keeps the text at a few dozen bytes, the second makes it just over 1 MiB.
  // Each size gets its own folder, so no state passes from one to the other.
  for (const std::size_t padding : {std::size_t{10}, std::size_t{1} << 20}) {
    SCOPED_TRACE(padding);
    const auto text = [&](const std::string& marker) {
      return "{\"nodes\":[\"" + marker + std::string(padding, 'x') + "\"],\"edges\":[]}";
    };
    TempFolder folder;
    const fs::path target = folder / "project.json";
    const fs::path backup = folder / "project.json.bak";
    write_file(target, text("current"));
    write_file(backup, text("older"));

    // An invalid text, cut short at its very end: nothing changes and no temporary stays.
    EXPECT_EQ(write_project_file_atomic_path(target, text("new").substr(0, text("new").size() - 1)),
              "工程快照缺少有效的节点或连线数据");
    // The missing byte is the closing brace, so the check cannot refuse the text until it has gone
    // through all of it. A temporary may be partly or fully written by then, yet it must not
    // replace either file and must be gone afterwards.
    EXPECT_EQ(read_file(target), text("current"));
    EXPECT_EQ(read_file(backup), text("older"));
    EXPECT_EQ(entry_names(folder.path()), (std::vector<std::string>{"project.json", "project.json.bak"}));

    // A valid text over a valid current file, then over a damaged one.
    EXPECT_FALSE(write_project_file_atomic_path(target, text("new")));
    EXPECT_EQ(read_file(backup), text("current"));
    // Dropping the first byte removes the opening brace, so the current file is invalid when the
    // next save looks at it. That save replaces it but keeps "current" in the backup instead of
    // the damaged text.
    write_file(target, text("damaged").substr(1));
    EXPECT_FALSE(write_project_file_atomic_path(target, text("newer")));
    EXPECT_EQ(read_file(target), text("newer"));
    EXPECT_EQ(read_file(backup), text("current"));
    EXPECT_EQ(entry_names(folder.path()), (std::vector<std::string>{"project.json", "project.json.bak"}));
  }
}

TEST_F(ProjectFileWrite, FolderThatCannotBeCreatedIsReported) {
  // A regular file takes the name that the save needs for a folder, so creating p1 below it fails
  // with ENOTDIR.
  write_file(folder_ / "workspace", "a file in the way");
  // An unexpected success becomes an empty string here, so the comparison fails with a message
  // instead of reading an empty optional.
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
  // The rows follow the order of a save: create, write and sync the new text, write and sync the
  // backup copy, put the backup in place, then replace project.json. The last two rows need two
  // faults each, because a failed rename alone is answered by removing the old file and trying
  // again; only when the removal fails too does the save give up.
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
      // Each planned fault must have struck. Without this a row could pass although the save never
      // reached the call it is meant to break.
      EXPECT_EQ(calls.hits, static_cast<int>(c.faults.size()));
    }
    EXPECT_EQ(read_file(target), snapshot("current"));
    // The backup is replaced before project.json is touched. When the very last step fails, the
    // backup has therefore already become a copy of the current file, and in the other rows it is
    // still the old one.
    const std::string expected_backup = c.name == "old project file cannot be removed" ? "current" : "backup";
    EXPECT_EQ(read_file(folder / "project.json.bak"), snapshot(expected_backup));
    EXPECT_EQ(entry_names(folder.path()), (std::vector<std::string>{"project.json", "project.json.bak"}));
  }
}

TEST_F(ProjectFileWrite, RenameFailureTakesTheRemoveAndRetryPath) {
  // Two plain saves put both files in place first, because the retry depends on there being an old
  // file to remove.
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("first")));
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("second")));
  // A file system that refuses renaming onto an existing file: the retry after removing succeeds.
  FaultyCalls calls({{"rename", "/project.json", EXDEV, 0, 1, true}, {"rename", "/project.json.bak", EXDEV, 0, 1, true}});
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("third")));
  // One refused rename for the backup and one for project.json; the second attempt at each goes
  // through.
  EXPECT_EQ(calls.hits, 2);
  EXPECT_EQ(read_file(project_json()), snapshot("third"));
  EXPECT_EQ(read_file(backup()), snapshot("second"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"project.json", "project.json.bak"}));
}

TEST_F(ProjectFileWrite, FailedRenameOntoAMissingBackupStopsTheSave) {
  // Only project.json exists, so there is no old backup whose removal could help the rename. The
  // failure is final at once, and because the backup step comes first, the current file has not
  // been touched.
  write_file(project_json(), snapshot("current"));
  FaultyCalls calls({{"rename", "/project.json.bak", EXDEV, 0, 1, true}});
  EXPECT_EQ(write_project_file_atomic_path(project_json(), snapshot("new")),
            "无法完成工程文件替换：Invalid cross-device link (os error 18)");
  EXPECT_EQ(read_file(project_json()), snapshot("current"));
  EXPECT_EQ(entries(), std::vector<std::string>{"project.json"});
}

TEST_F(ProjectFileWrite, FailedSecondRenameOntoProjectFileRestoresTheBackup) {
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("first")));
  // Both attempts to rename onto project.json fail. Between them the old file was removed, so the
  // save has to bring it back from the backup, which by then holds "first". The error names the
  // second failure and gives the initial one in brackets.
  FaultyCalls calls({{"rename", "/project.json", EXDEV, 0, 2, true}});
  const std::string error = write_project_file_atomic_path(project_json(), snapshot("second")).value_or("");
  EXPECT_EQ(error,
            "无法完成工程文件替换：Invalid cross-device link (os error 18)（初始替换错误：Invalid cross-device link (os "
            "error 18)）");
  EXPECT_EQ(read_file(backup()), snapshot("first"));
  EXPECT_EQ(read_file(project_json()), snapshot("first"));
  EXPECT_EQ(entries(), (std::vector<std::string>{"project.json", "project.json.bak"}));
}

TEST_F(ProjectFileWrite, FailedRestoreFromTheBackupNeverLeavesAPartialProjectFile) {
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("first")));
  // Both renames onto project.json fail, then the restore's own temporary cannot be written.
  FaultyCalls calls({{"rename", "/project.json", EXDEV, 0, 2, true}, {"write", "-write-", EIO, 1, 1}});
  EXPECT_TRUE(write_project_file_atomic_path(project_json(), snapshot("second")));
  // Two renames and one write. With the restore broken project.json is absent, and the backup is
  // the one complete copy left in the folder.
  EXPECT_EQ(calls.hits, 3);
  EXPECT_EQ(read_file(backup()), snapshot("first"));
  EXPECT_EQ(entries(), std::vector<std::string>{"project.json.bak"});
}

// Records the folders the write syncs, and sleeps in each folder sync so the file clock moves on
// before the write records the identity of what it committed (as any real disk does).
class FolderSyncRecorder : public SystemCalls {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    const int fd = SystemCalls::open(path, flags, mode);
    // Descriptors are remembered only for folders, because fsync receives a bare number and could
    // not tell a folder from a file or name its path.
    if (fd >= 0 && (flags & O_DIRECTORY)) folders_[fd] = path;
    return fd;
  }
  int fsync(int fd) override {
    if (auto it = folders_.find(fd); it != folders_.end()) {
      synced.push_back(it->second);
      // The entry is dropped once used, since the system can give the same number to a regular
      // file later and its sync would then be recorded as a folder's.
      folders_.erase(it);
      std::this_thread::sleep_for(std::chrono::milliseconds(12));
    }
    return SystemCalls::fsync(fd);
  }
  std::vector<std::string> synced;

 private:
  std::map<int, std::string> folders_;
  // Declared last so that it is built after the two containers the overrides use and destroyed
  // before them.
  ScopedSystemCalls scope_{*this};
};

TEST_F(ProjectFileWrite, FirstSaveSyncsTheParentOfEveryFolderItCreates) {
  FolderSyncRecorder calls;
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("first")));
  // A new name is durable only once the folder that holds it is synced. The temporary folder gains
  // workspace, workspace gains p1 and p1 gains project.json, so three syncs are expected, from the
  // top down.
  const std::vector<std::string> expected = {folder_.path().string(), (folder_ / "workspace").string(),
                                             (folder_ / "workspace" / "p1").string()};
  EXPECT_EQ(calls.synced, expected);
}

// A save trusts the current project file without the snapshot check only while it is the very
// file the previous save of this process committed.
TEST(ProjectFileIdentity, OnlyTheUntouchedCommittedFileSkipsTheCheck) {
  const auto snapshot = [](const std::string& marker) { return R"({"nodes":[")" + marker + R"("],"edges":[]})"; };
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> disturb;
    // True when the save must validate the current file again before it may become the backup.
    bool checked;
  };
  // Each row changes as little as it can. Touching moves only the timestamps; the rename brings in
  // another file with the same bytes; "two" is as long as "one", so the size does not give the
  // change away. Removing and rewriting may even get the old inode number back, and the file must
  // still be checked.
  const std::vector<Case> cases = {
      {"same file", [](const fs::path&) {}, false},
      {"touched", [](const fs::path& target) { ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), nullptr, 0), 0); }, true},
      {"replaced by rename",
       [&](const fs::path& target) {
         write_file(target.string() + ".other", snapshot("one"));
         fs::rename(target.string() + ".other", target);
       },
       true},
      {"resized", [](const fs::path& target) { write_file(target, read_file(target) + "\n"); }, true},
      {"rewritten in place, same size", [&](const fs::path& target) { write_file(target, snapshot("two")); }, true},
      {"other inode, same bytes",
       [](const fs::path& target) {
         const std::string bytes = read_file(target);
         fs::remove(target);
         write_file(target, bytes);
       },
       true},
      {"after restart", [](const fs::path&) { forget_committed_project_files(); }, true},
      // large enough to be checked beside the write: the refusal must not cost the trust
      {"a refused text in between",
       [](const fs::path& target) { ASSERT_TRUE(write_project_file_atomic_path(target, std::string(1 << 20, '['))); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path target = folder / "p1" / "project.json";
    // Stays active for both saves, so the pause in each folder sync separates the timestamps of
    // the commit from those of the later disturbance.
    FolderSyncRecorder slow_disk;
    ASSERT_FALSE(write_project_file_atomic_path(target, snapshot("one")));
    c.disturb(target);
    // Read after the disturbance, because the backup must hold the file as it stood just before
    // the second save, including any change made to it.
    const std::string before = read_file(target);
    // The counter runs on through the whole process, so only its growth during the second save
    // says whether that save validated the file.
    const std::uint64_t checks = current_file_check_count();
    ASSERT_FALSE(write_project_file_atomic_path(target, snapshot("three")));
    EXPECT_EQ(current_file_check_count() - checks, c.checked ? 1u : 0u);
    EXPECT_EQ(read_file(folder / "p1" / "project.json.bak"), before);
    EXPECT_EQ(read_file(target), snapshot("three"));
  }
}

// A save removes the temporaries of killed earlier saves of the same files, and nothing else.
TEST_F(ProjectFileWrite, LeftoverTemporariesOfKilledSavesAreRemoved) {
  // A child that exits at once supplies a process number that no longer runs. It must be waited
  // for, since an unreaped child still holds its number.
  const pid_t dead = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  const std::string gone = std::to_string(dead);
  const std::string own = std::to_string(::getpid());
  // The parent process outlives the test, so its number stands for another save that may still be
  // writing.
  const std::string live = std::to_string(::getppid());
  struct Entry {
    std::string name;
    bool removed;
  };
  // The rows that stay are near misses of the exact name: a leading zero in the process number,
  // extra text at the end, a letter among the digits, no second number, the backup tag on the
  // wrong base name, another file's name and a missing leading dot.
  const std::vector<Entry> files = {
      {".project.json-write-" + gone + "-1734000000000000000.tmp", true},
      {".project.json.bak-backup-" + gone + "-1734000000000000001.tmp", true},
      {".project.json-write-" + own + "-1734000000000000002.tmp", true},  // this process, no write holds it
      {".project.json-write-" + live + "-1734000000000000003.tmp", false},  // a running process
      {".project.json-write-0" + gone + "-1734000000000000004.tmp", false},
      {".project.json-write-" + gone + "-1734000000000000005.tmp.keep", false},
      {".project.json-write-" + gone + "-17340x0000000000006.tmp", false},
      {".project.json-write-" + gone + ".tmp", false},
      {".project.json-backup-" + gone + "-1734000000000000007.tmp", false},
      {".notes.json-write-" + gone + "-1734000000000000008.tmp", false},
      {"project.json-write-" + gone + "-1734000000000000009.tmp", false},
  };
  // The first save only creates the folder. The leftovers are placed after it, so the second save
  // is the one that has to clear them.
  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("first")));
  const fs::path folder = project_json().parent_path();
  for (const Entry& entry : files) write_file(folder / entry.name, "x");
  // Exact names, but a folder and a link: never removed.
  const std::string folder_name = ".project.json-write-" + gone + "-1734000000000000010.tmp";
  const std::string link_name = ".project.json-write-" + gone + "-1734000000000000011.tmp";
  fs::create_directory(folder / folder_name);
  fs::create_symlink(folder / "project.json", folder / link_name);

  EXPECT_FALSE(write_project_file_atomic_path(project_json(), snapshot("second")));
  std::vector<std::string> expected = {"project.json", "project.json.bak", folder_name, link_name};
  for (const Entry& entry : files) {
    if (!entry.removed) expected.push_back(entry.name);
  }
  // The name lists are compared element by element, so the expected names have to be in sorted
  // order as well.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(), expected);
  EXPECT_EQ(read_file(project_json()), snapshot("second"));
}

TEST_F(ProjectFileWrite, CommandRefusesPathsOutsideTheScopeBeforeAnythingElse) {
  ShellScopes scopes;
  AppPaths paths;
  CommandServices services{scopes, paths};
  CommandRegistry registry;
  register_project_file_commands(registry);
  ASSERT_EQ(registry.size(), 2u);
  // The registry order matters to these tests: the atomic command is at the front and the compact
  // one at the back.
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
  // Neither refused call may have created a folder on its way.
  EXPECT_FALSE(fs::exists(folder_ / "workspace"));

  // The grant is made after services was built and still counts for the next call. The wrong name
  // that was refused for its path above now reaches the name test and gets that error instead.
  scopes.file_system.allow(folder_ / "workspace", PathScope::Reach::Recursive);
  EXPECT_EQ(call(folder_ / "workspace" / "p1" / "notes.txt", "x").error_text(), "只能安全写入 project.json");
  // The text of this path starts inside the allowed folder, but the parent step leads out of it,
  // so the permission check must judge where the path ends up.
  EXPECT_EQ(call(folder_ / "workspace" / ".." / "outside" / "project.json", snapshot("x")).error_text(),
            "工程文件路径未获得写入授权");
  CommandResult written = call(project_json(), snapshot("ok"));
  ASSERT_TRUE(written.is_ok());
  EXPECT_TRUE(written.value().is_null());
  EXPECT_EQ(read_file(project_json()), snapshot("ok"));
}

TEST_F(ProjectFileWrite, CompactCommandWritesTheTwoSpaceTextAndRefusesOtherText) {
  ShellScopes scopes;
  AppPaths paths;
  CommandServices services{scopes, paths};
  CommandRegistry registry;
  register_project_file_commands(registry);
  const CommandSpec& command = registry.back();
  EXPECT_EQ(command.name, "write_project_file_compact");
  const auto call = [&](const fs::path& path, const std::string& content) {
    return command.body(CommandArgs(Json{{"path", path.string()}, {"content", content}}), services);
  };
  const std::string compact = R"({"nodes":[{"id":"a"}],"edges":[]})";
  // The permission check guards this command too, and no file may appear before the grant.
  EXPECT_EQ(call(project_json(), compact).error_text(), "工程文件路径未获得写入授权");
  EXPECT_FALSE(fs::exists(project_json()));

  scopes.file_system.allow(folder_ / "workspace", PathScope::Reach::Recursive);
  ASSERT_TRUE(call(project_json(), compact).is_ok());
  // Two spaces are added per level and members keep their order, while the empty edges array stays
  // on one line as [].
  const std::string laid_out = "{\n  \"nodes\": [\n    {\n      \"id\": \"a\"\n    }\n  ],\n  \"edges\": []\n}";
  EXPECT_EQ(read_file(project_json()), laid_out);
  // laid-out or cut text is not the page's compact text: the file stays as it was
  for (const std::string& other : {snapshot("x"), compact.substr(0, compact.size() - 1)}) {
    // The snapshot is sound JSON but contains line breaks and spaces, and the other text lacks its
    // closing brace. Both get the same error, and neither may replace the file.
    EXPECT_EQ(call(project_json(), other).error_text(), "工程数据不是紧凑的 JSON 文本");
  }
  EXPECT_EQ(read_file(project_json()), laid_out);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceCanBeBounded = false;  // the sanitizer reserves terabytes of shadow memory
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a compiler without __has_feature could not
// parse the call, even behind a defined() in the same condition.
constexpr bool kAddressSpaceCanBeBounded = false;
#else
constexpr bool kAddressSpaceCanBeBounded = true;
#endif
#else
constexpr bool kAddressSpaceCanBeBounded = true;
#endif

// The process's mapped size now, in bytes.
std::size_t address_space_in_use() {
  std::ifstream statm("/proc/self/statm");
  // The first number in statm is the mapped size in pages; 1000 pages of 4096 bytes give 4096000.
  // If the file cannot be read, the result stays 0.
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Deep snapshots are refused as any invalid one, in a child whose address space may grow by at most
// 256 MiB: the layout stops at the strict reader's limit instead of indenting every level.
TEST_F(ProjectFileWrite, CompactCommandRefusesDeepNestingWithinBoundedMemory) {
  ShellScopes scopes;
  AppPaths paths;
  CommandServices services{scopes, paths};
  scopes.file_system.allow(folder_ / "workspace", PathScope::Reach::Recursive);
  CommandRegistry registry;
  register_project_file_commands(registry);
  const CommandSpec& command = registry.back();
  ASSERT_EQ(command.name, "write_project_file_compact");
  struct Case {
    int levels;
    std::string error;  // empty: written
  };
  // Indenting every level grows with the square of the depth: at 200000 levels with two spaces
  // each, the opening and closing lines alone would take about 80 GB, and at 30000 about 1.8 GB.
  // The last two rows can therefore pass under the bound only if the layout stops early.
  const std::vector<Case> cases = {
      {100, ""},
      {127, ""},
      {128, "工程快照缺少有效的节点或连线数据"},
      {30000, "工程快照缺少有效的节点或连线数据"},
      {200000, "工程快照缺少有效的节点或连线数据"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    // Built before the fork, so the text is already part of the size measured in the child and
    // does not use up its allowance.
    const std::string compact = nested(c.levels);
    // Clears what an earlier row wrote, so that the file's presence in the child speaks for this
    // row alone. Nothing happens when it is absent.
    fs::remove(project_json());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (kAddressSpaceCanBeBounded) {
        // The limit is set in the child only and would otherwise hold for all later tests, because
        // the parent could not give back what it has already mapped. The bound is the current size
        // plus 268435456 bytes.
        const rlimit bound{address_space_in_use() + (256U << 20), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(10);
      }
      const CommandResult result = command.body(CommandArgs(Json{{"path", project_json().string()}, {"content", compact}}),
                                                services);
      // A failed expectation in the child would not reach the parent's test result, so each check
      // has an exit code of its own: 10 for the limit, 11 for the error text, 12 for the written
      // bytes and 13 for a file that should not exist.
      if ((result.is_ok() ? "" : result.error_text()) != c.error) ::_exit(11);
      if (c.error.empty() && read_file(project_json()) != indent_compact_json(compact).text) ::_exit(12);
      if (!c.error.empty() && fs::exists(project_json())) ::_exit(13);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that runs out of stack or ends on an uncaught allocation failure dies by a signal
    // and has no exit code, so this is tested before the code is read.
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
  // A wrong name is named first, as for any invalid snapshot.
  EXPECT_EQ(command.body(CommandArgs(Json{{"path", (folder_ / "workspace" / "notes.json").string()},
                                          {"content", nested(128)}}),
                         services)
                .error_text(),
            "只能安全写入 project.json");
}

// The generation text the crash writer saves; padded so a save spans several writes.
std::string generation_text(long generation) {
  // The number alone determines the whole text, so a reader can rebuild the expected bytes from
  // the generation it finds and compare them in full.
  return "{\n  \"generation\": " + std::to_string(generation) + ",\n  \"nodes\": [\"" + std::string(200000, 'n') +
         "\"],\n  \"edges\": []\n}";
}

// Reads the digits after the key and stops at the comma, so "generation": 42, gives 42. Text
// without the key gives -1, which the caller's comparisons then reject.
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
      // The upper bound is far more than a child can save in the 60 ms it may live, so the loop
      // should end by the kill. A failed save exits with 3 and is caught below as a writer that
      // ended by itself.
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
    // Valid JSON is not enough, since a mix of two generations could still parse. Comparing with
    // the rebuilt text rules that out.
    ASSERT_EQ(current, generation_text(generation));
    // Equal when the kill came before the child had replaced anything. Going backwards would mean
    // that a finished save was lost.
    ASSERT_GE(generation, last_generation);
    // The setup save had nothing to back up, so an early kill can leave the folder without a
    // backup.
    if (fs::exists(folder / "p1" / "project.json.bak")) {
      const std::string backup = read_file(folder / "p1" / "project.json.bak");
      const long backup_generation = generation_of(backup);
      ASSERT_EQ(backup, generation_text(backup_generation));
      // Equal when the kill fell between the two replacements: the backup is then already a copy
      // of the current file, which has not yet been replaced.
      ASSERT_LE(backup_generation, generation);
      ASSERT_GE(backup_generation, 1);
    }
    last_generation = generation;
  }
  // On a slow machine the 20 second deadline can end the loop early; fewer than ten kills would
  // prove too little to count as a pass.
  EXPECT_GE(kills, 10);
}

}  // namespace
}  // namespace zelk
