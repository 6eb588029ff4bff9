/*
 * Checks the two commands that touch files outside a project: reading one as raw bytes and showing
 * one in the file manager. Reads are decided by ShellScopes, where the file-system scope admits a
 * path whatever its type and the asset scope only media names. Reveals go to a recording launcher,
 * so the test sees the request without a window opening. Each test works in its own temporary
 * folder with real links, pipes and folders.
 */
#include "commands/external_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/file_manager_launcher.hpp"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// Owns a new temporary folder and removes it with everything inside when destroyed.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp replaces the X's in place and returns a pointer into this string, so the string must
    // be writable and live until root_ has copied it.
    std::string pattern = (fs::temp_directory_path() / "zelk-external-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~ScratchFolder() {
    // The overload with an error code is used so that a failed cleanup does not throw from the
    // destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

  // Creates the parent folders as needed and returns the full path, ready to be passed to a
  // command.
  fs::path write(const fs::path& relative, const std::string& bytes) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  fs::path root_;
};

// granted/ is in the file-system scope; home/ only in the asset scope, like the home folder.
class ExternalFileRead : public ::testing::Test {
 protected:
  ExternalFileRead() {
    fs::create_directories(scratch_.root() / "granted");
    fs::create_directories(scratch_.root() / "home");
    scopes_.file_system.allow(scratch_.root() / "granted", PathScope::Reach::Recursive);
    scopes_.assets.allow(scratch_.root() / "home", PathScope::Reach::Recursive);
  }
  CommandResult read(const fs::path& path) const { return read_external_file(scopes_, path); }

  ScratchFolder scratch_;
  ShellScopes scopes_;
};

TEST_F(ExternalFileRead, AnswersTheExactBytesOfAdmittedFiles) {
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end.
  const std::string three_bytes("\x00\x7f\xff", 3);
  struct Case {
    fs::path relative;
    std::string bytes;
  };
  // Under granted any name is admitted, even .dat. Under home the name must be a media one, and
  // Clip.MOV shows that upper case counts.
  const std::vector<Case> cases = {
      {"granted/empty.bin", ""},       {"granted/bytes.dat", three_bytes}, {"granted/notes/readme.txt", "text"},
      {"home/photo.png", three_bytes}, {"home/Clip.MOV", "clip"},          {"home/music/track.m4a", "audio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    CommandResult result = read(scratch_.write(c.relative, c.bytes));
    ASSERT_TRUE(result.is_ok()) << result.error_text();
    // The contents travel as bytes and not as a JSON value, so zero and non-text bytes survive.
    ASSERT_TRUE(result.is_bytes());
    EXPECT_EQ(result.byte_data(), c.bytes);
  }
}

TEST_F(ExternalFileRead, RefusesWhatIsNotAnAdmittedRegularFile) {
  const fs::path root = scratch_.root();
  const fs::path key = scratch_.write("home/.ssh/id_rsa", "PRIVATE KEY");
  scratch_.write("home/notes.txt", "not media");
  scratch_.write("elsewhere/photo.png", "png");
  fs::create_symlink(key, root / "home/key.png");
  fs::create_symlink(root / "elsewhere/photo.png", root / "granted/photo.png");
  fs::create_directories(root / "granted/folder.png");
  // Opening a pipe for reading normally blocks until a writer comes, so this row would hang if the
  // kind were not dealt with.
  ASSERT_EQ(mkfifo((root / "granted/pipe.mp4").c_str(), 0600), 0);
  // Admitted by its exact path, so its refusal below is due to its kind and not to the scope.
  scopes_.file_system.allow("/dev/null", PathScope::Reach::Exact);

  const std::string outside(kExternalFileOutsideScopeText);
  const std::string not_regular(kExternalFileNotRegularText);
  struct Case {
    fs::path path;
    std::string error;
  };
  // Scope is settled before existence: a missing file is reported as such only inside a scope.
  // Links and .. are judged by where they lead, and relative or empty paths count as outside.
  const std::vector<Case> cases = {
      {root / "granted/missing.png", "No such file or directory (os error 2)"},
      {root / "granted/folder.png", "Is a directory (os error 21)"},
      {root / "granted/pipe.mp4", not_regular},
      {"/dev/null", not_regular},
      {key, outside},
      {root / "home/notes.txt", outside},
      {root / "home/key.png", outside},       // a media name that leads to the key
      {root / "granted/photo.png", outside},  // a granted name that leads out of every scope
      {root / "elsewhere/photo.png", outside},
      {root / "elsewhere/missing.png", outside},  // says nothing of what exists outside the scopes
      {root / "granted/../elsewhere/photo.png", outside},
      {"granted/photo.png", outside},
      {"", outside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CommandResult result = read(c.path);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.error_text(), c.error);
  }
}

TEST_F(ExternalFileRead, RefusesFilesOverTwoGibibytes) {
  const fs::path sparse = scratch_.write("granted/huge.mp4", "");
  // One byte over the limit. Growing an empty file this way takes almost no disk space, and the
  // read must be refused by size.
  fs::resize_file(sparse, kMaxExternalFileBytes + 1);
  CommandResult result = read(sparse);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.error_text(), kExternalFileTooLargeText);
}

TEST(ExternalFileCommands, RegistersReadAndRevealWithAPathArgument) {
  CommandRegistry registry;
  register_external_file_commands(registry);
  // Exactly two commands, in this order; the checks below index into the registry.
  ASSERT_EQ(registry.size(), 2u);
  EXPECT_EQ(registry[0].name, "read_external_file");
  EXPECT_EQ(registry[1].name, "reveal_file_in_folder");
  for (const auto& spec : registry) {
    ASSERT_EQ(spec.args.size(), 1u);
    EXPECT_EQ(spec.args[0].key, "path");
    EXPECT_EQ(spec.args[0].type, ArgType::String);
  }
}

class RevealFile : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
  // Records each request, and fails with next_error when a test sets it.
  RecordingFileManagerLauncher launcher_;
};

TEST_F(RevealFile, SelectsFilesOpensFoldersAndShowsTheParentOfAnythingElse) {
  const fs::path file = scratch_.write("project/assets/images/a.png", "png");
  const fs::path folder = scratch_.root() / "project/assets";
  const fs::path pipe = scratch_.root() / "project/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(file, scratch_.root() / "link.png");
  using Kind = RecordingFileManagerLauncher::Kind;
  struct Case {
    fs::path path;
    RecordingFileManagerLauncher::Request request;
  };
  // A file is selected and a folder is opened itself. The pipe is neither, so its parent is
  // opened. The link is selected under its own path, not that of its target.
  const std::vector<Case> cases = {
      {file, {Kind::Items, file}},
      {folder, {Kind::Folders, folder}},
      {pipe, {Kind::Folders, scratch_.root() / "project"}},
      {scratch_.root() / "link.png", {Kind::Items, scratch_.root() / "link.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The whole list is compared below, so requests of earlier cases have to go first.
    launcher_.requests.clear();
    CommandResult result = reveal_file_in_folder(&launcher_, c.path);
    ASSERT_TRUE(result.is_ok()) << result.error_text();
    EXPECT_TRUE(result.value().is_null());
    EXPECT_EQ(launcher_.requests, std::vector{c.request});
  }
}

// Names like -R and --help are relative paths and get the same refusal, so they never reach a
// launcher that could take them for options.
TEST_F(RevealFile, MissingOrRelativePathsLaunchNothing) {
  for (const fs::path& path :
       {scratch_.root() / "gone.png", fs::path("-R"), fs::path("--help"), fs::path("assets/a.png"), fs::path()}) {
    SCOPED_TRACE(path);
    CommandResult result = reveal_file_in_folder(&launcher_, path);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.error_text(), kRevealMissingText);
  }
  EXPECT_TRUE(launcher_.requests.empty());
}

TEST_F(RevealFile, ALauncherFailureIsPrefixed) {
  launcher_.next_error = "no file manager on the session bus";
  // The folder exists, so the call gets as far as the launcher, whose text is passed on behind the
  // fixed prefix.
  CommandResult result = reveal_file_in_folder(&launcher_, scratch_.root());
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.error_text(), "无法在 Finder 中定位素材：no file manager on the session bus");
}

}  // namespace
}  // namespace zelk
