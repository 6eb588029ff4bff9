/*
 * Checks the steps by which a project file is replaced without being left half written: choose a
 * hidden sibling name, write and sync it, rename it over the target, then sync the folder. It also
 * covers clearing leftovers, reading with a size limit and checking UTF-8. FaultyCalls makes
 * chosen system calls fail for a named file, so each error path can be reached. The writing and
 * replacing functions return an optional error text, so a false result means success.
 */
#include "commands/durable_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "file_test_support.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::FaultyCalls;
using testing::TempFolder;
using testing::entry_names;
using testing::read_file;
using testing::write_file;

TEST(DurableFile, OsErrorTextCarriesDescriptionAndNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(DurableFile, UniqueSiblingPathNamesAHiddenFileBesideTheTarget) {
  FileResult<fs::path> first = unique_sibling_path("/data/p1/project.json", "write");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value().parent_path(), "/data/p1");
  // A dot, the target's name, the tag, this process's id and a number of at least 19 digits
  // without a leading zero. Clearing leftovers relies on this same shape.
  const std::regex form("\\.project\\.json-write-" + std::to_string(::getpid()) + "-[1-9][0-9]{18,}\\.tmp");
  EXPECT_TRUE(std::regex_match(first.value().filename().string(), form)) << first.value();
  FileResult<fs::path> second = unique_sibling_path("/data/p1/project.json", "write");
  ASSERT_TRUE(second.ok());
  // Two calls for the same target and tag must not share a name, since the temporary is created
  // exclusively.
  EXPECT_NE(first.value(), second.value());

  struct Case {
    fs::path target;
    std::string error;
  };
  // The first two targets have no folder to hold a sibling; the last two have one but no usable
  // name, being .. or bytes that are not UTF-8.
  for (const Case& c : std::vector<Case>{{"", "工程文件缺少父目录"},
                                          {"/", "工程文件缺少父目录"},
                                          {"/data/..", "工程文件名称无效"},
                                          {"/data/\xff\xfe", "工程文件名称无效"}}) {
    SCOPED_TRACE(c.target);
    FileResult<fs::path> result = unique_sibling_path(c.target, "write");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(DurableFile, WriteSyncedFileCreatesExclusivelyAndNeverCreatesFolders) {
  TempFolder folder;
  EXPECT_FALSE(write_synced_file(folder / "empty", ""));
  EXPECT_TRUE(fs::exists(folder / "empty"));
  EXPECT_EQ(fs::file_size(folder / "empty"), 0u);

  write_file(folder / "taken", "old");
  // An existing file is neither opened nor cut short, as the unchanged contents below confirm.
  EXPECT_EQ(write_synced_file(folder / "taken", "new"), "无法创建工程临时文件：File exists (os error 17)");
  EXPECT_EQ(read_file(folder / "taken"), "old");

  // A link counts as existing even when it leads nowhere, so nothing is created through it.
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  EXPECT_EQ(write_synced_file(folder / "dangling", "x"), "无法创建工程临时文件：File exists (os error 17)");
  EXPECT_FALSE(fs::exists(folder / "nowhere"));

  EXPECT_EQ(write_synced_file(folder / "missing" / "file", "x"),
            "无法创建工程临时文件：No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(DurableFile, WriteSyncedFileReportsEachFailingStepAndLeavesThePartForTheCaller) {
  struct Case {
    FaultyCalls::Fault fault;
    std::string error;
  };
  // A fault names the call, the file and the error number. With 0 the write reports no error but
  // takes no bytes, which must end in an error rather than an endless loop.
  const std::vector<Case> cases = {
      {{"write", "target", ENOSPC}, "无法写入工程临时文件：No space left on device (os error 28)"},
      {{"write", "target", 0}, "无法写入工程临时文件：failed to write whole buffer"},
      {{"fsync", "target", EIO}, "无法同步工程临时文件：Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A fresh folder for each case: the part left by the last one would make the exclusive
    // creation fail.
    TempFolder folder;
    FaultyCalls calls({c.fault});
    EXPECT_EQ(write_synced_file(folder / "target", "bytes"), c.error);
    // The unfinished file stays in place, so removing it is up to the caller.
    EXPECT_TRUE(fs::exists(folder / "target"));
  }
  // Interrupted writes and syncs are repeated.
  TempFolder folder;
  FaultyCalls calls({{"write", "target", EINTR}, {"fsync", "target", EINTR}});
  EXPECT_FALSE(write_synced_file(folder / "target", "bytes"));
  EXPECT_EQ(read_file(folder / "target"), "bytes");
  // Both planned interruptions were met, so the success above came from repeating the calls.
  EXPECT_EQ(calls.hits, 2);
}

TEST(DurableFile, ReplaceFileRenamesAndFallsBackToRemoveAndRetry) {
  TempFolder folder;
  write_file(folder / "new", "new");
  EXPECT_FALSE(replace_file(folder / "new", folder / "absent"));
  EXPECT_EQ(read_file(folder / "absent"), "new");

  write_file(folder / "new", "newer");
  EXPECT_FALSE(replace_file(folder / "new", folder / "absent"));
  EXPECT_EQ(read_file(folder / "absent"), "newer");
  EXPECT_FALSE(fs::exists(folder / "new"));

  {  // The first rename fails, the target goes, the second rename succeeds.
    write_file(folder / "new", "retry");
    // Only one fault is planned, so the second rename goes through.
    FaultyCalls calls({{"rename", "absent", EXDEV}});
    EXPECT_FALSE(replace_file(folder / "new", folder / "absent"));
    EXPECT_EQ(read_file(folder / "absent"), "retry");
  }
  {  // Both renames fail: both errors, in order.
    write_file(folder / "new", "lost");
    // The target is removed between the two renames, so when both fail it is gone and the new
    // contents survive only under the source name. The text gives the last error first and the
    // initial one in brackets.
    FaultyCalls calls({{"rename", "absent", EXDEV}, {"rename", "absent", EACCES}});
    EXPECT_EQ(replace_file(folder / "new", folder / "absent"),
              "无法完成工程文件替换：Permission denied (os error 13)（初始替换错误：Invalid cross-device link (os error 18)）");
    EXPECT_FALSE(fs::exists(folder / "absent"));
    EXPECT_EQ(read_file(folder / "new"), "lost");
  }
  {  // A failed rename onto a missing target is final.
    // With no target to remove, a second try would change nothing, so the first error is reported
    // alone.
    FaultyCalls calls({{"rename", "gone", EXDEV}});
    EXPECT_EQ(replace_file(folder / "new", folder / "gone"), "无法完成工程文件替换：Invalid cross-device link (os error 18)");
  }
  // A folder in the way cannot be removed as a file.
  fs::create_directories(folder / "dir" / "inner");
  // The fallback removes files only; the folder and what it holds stay.
  EXPECT_EQ(replace_file(folder / "new", folder / "dir"), "无法替换旧工程文件：Is a directory (os error 21)");
  EXPECT_TRUE(fs::exists(folder / "dir" / "inner"));
}

// Several targets at once: each folder's own exact names go, whichever folder they are in.
TEST(DurableFile, LeftoversOfSeveralTargetsAreRemovedFolderByFolder) {
  TempFolder folder;
  fs::create_directories(folder / "a");
  fs::create_directories(folder / "b");
  // The names carry this process's own id, as unique_sibling_path writes them.
  const std::string own = std::to_string(::getpid());
  const std::vector<std::string> removed = {"a/.one.json-write-" + own + "-1.tmp",
                                            "a/.two.json-backup-" + own + "-2.tmp",
                                            "b/.three.json-write-" + own + "-3.tmp"};
  // another tag, and a name that belongs to a target of the other folder
  const std::vector<std::string> kept = {"a/.one.json-backup-" + own + "-4.tmp", "b/.one.json-write-" + own + "-5.tmp"};
  for (const auto& names : {removed, kept}) {
    for (const std::string& name : names) write_file(folder / name, "x");
  }
  // Folder, target name and tag must all match. The two kept files each miss on one of them:
  // one.json was asked for with write, not backup, and only in folder a. The result is the number
  // of files removed.
  EXPECT_EQ(remove_leftover_temporaries({{folder / "a" / "one.json", "write"},
                                         {folder / "a" / "two.json", "backup"},
                                         {folder / "b" / "three.json", "write"}},
                                        LeftoverKind::File),
            3);
  for (const std::string& name : removed) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;
}

// Syncing the folder is best effort and returns nothing, so the first four calls only have to come
// back.
TEST(DurableFile, SyncParentDirectoryIgnoresEverything) {
  TempFolder folder;
  sync_parent_directory("/");
  sync_parent_directory("");
  sync_parent_directory(folder / "missing" / "file");
  sync_parent_directory(folder / "file");
  FaultyCalls calls({{"fsync", folder.path().string(), EIO}});
  sync_parent_directory(folder / "file");
  // Shows that the folder's fsync was really tried and its failure swallowed, not that the step
  // was skipped.
  EXPECT_EQ(calls.hits, 1);
}

TEST(DurableFile, ReadLimitedFileChecksKindAndSizeFirst) {
  TempFolder folder;
  write_file(folder / "m.json", "{}");
  fs::create_symlink(folder / "m.json", folder / "link.json");
  fs::create_directory(folder / "dir");
  // The limit is inclusive: a file of exactly that size is read, one more byte is refused.
  for (const auto& [name, size] : std::vector<std::pair<std::string, std::uintmax_t>>{
           {"exact", kReadLimitBytes}, {"over", kReadLimitBytes + 1}}) {
    write_file(folder / name, "");
    fs::resize_file(folder / name, size);  // sparse: cheap to make
  }

  // A link is followed to the regular file behind it.
  EXPECT_EQ(read_limited_file(folder / "link.json", "manifest.json").value(), "{}");
  FileResult<std::string> exact = read_limited_file(folder / "exact", "project.json");
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact.value().size(), kReadLimitBytes);

  struct Case {
    fs::path path;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {folder / "over", "project.json超过安全读取上限"},
           {folder / "dir", "manifest.json不是有效文件"},
           {folder / "missing", "无法读取manifest.json：No such file or directory (os error 2)"},
       }) {
    SCOPED_TRACE(c.path);
    // The second argument is only the name shown in the error text, so it has to agree with the
    // text each row expects.
    FileResult<std::string> result = read_limited_file(c.path, c.path == folder / "over" ? "project.json" : "manifest.json");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
  }
}

// Well-formed text may mix sequences of one to four bytes. The last row is a continuation byte
// with no lead byte before it.
TEST(DurableFile, Utf8CheckRefusesMalformedSequences) {
  struct Case {
    std::string text;
    bool valid;
  };
  for (const Case& c : std::vector<Case>{{"plain", true},
                                         {"工程 ✓ 😀", true},
                                         {"\xc0\xaf", false},          // overlong slash
                                         {"\xed\xa0\xbd", false},      // encoded surrogate
                                         {"\xf4\x90\x80\x80", false},  // past U+10FFFF
                                         {"\xe5\xb7", false},          // cut short
                                         {"\x80", false}}) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
  }
}

}  // namespace
}  // namespace zelk
