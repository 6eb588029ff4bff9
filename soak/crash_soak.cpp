// The crash and fault run behind scripts/soak: SIGKILLs at random moments of project saves and
// portable exports, failures injected at every system call of a save, and a save onto a full
// disk. Prints its figures; exits non-zero on the first broken promise.
//   zelk_soak ROUNDS WORK_FOLDER [FULL_DISK_FOLDER]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/durable_file.hpp"
#include "commands/portable_project.hpp"
#include "commands/project_file.hpp"

namespace fs = std::filesystem;
using namespace zelk;

namespace {

// Totals over all rounds. A corruption or a lasting leftover is counted just before fail() ends
// the process, so the closing summary is reached only with both at zero.
struct Figures {
  long kills = 0;
  long export_kills = 0;
  long injections = 0;
  long corruptions = 0;
  long leftovers_seen = 0;
  long leftovers_after_next_write = 0;
  bool full_disk_run = false;
};

// Exits without clearing the work folder, so the files that broke the promise stay there to be
// looked at.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "soak: FAILED: %s\n", what.c_str());
  std::exit(1);
}

// A file that can't be opened reads as an empty string, which generation_of turns into -1.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_plain(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Generation `generation` of a snapshot of about `size` bytes; the text is a function of both.
std::string generation_text(long generation, std::size_t size) {
  std::string text = "{\n  \"generation\": " + std::to_string(generation) + ",\n  \"nodes\": [";
  // The letter repeats every 26 generations (1 and 27 both give 'b'), so it is the number in the
  // header that tells those apart.
  const std::string node = "\n    {\"id\": \"n\", \"content\": \"" + std::string(100, 'a' + generation % 26) + "\"}";
  // The 24 spare bytes cover the separating comma and the 21-byte ending, so a text that gets any
  // node stays below size. For generation 1 and size 1000, seven nodes fit and the text is 977
  // bytes long.
  for (bool first = true; text.size() + node.size() + 24 < size; first = false) text += (first ? "" : ",") + node;
  return text + "\n  ],\n  \"edges\": []\n}";
}

// strtol stops at the comma after the number. Text without the key gives -1, lower than any
// generation written here, so the range checks in kill_saves reject it.
long generation_of(const std::string& text) {
  const std::string key = "\"generation\": ";
  const auto at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

// Sorting puts names that start with a dot ahead of letters, so in kill_exports the first entry is
// the leftover to report, not the target.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool is_temporary_name(const std::string& name) { return name.starts_with(".") && name.ends_with(".tmp"); }

long count_temporaries(const fs::path& folder) {
  long count = 0;
  for (const std::string& name : entries(folder)) count += is_temporary_name(name);
  return count;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Kills a child that saves generation after generation at a random moment, then checks the files.
void kill_saves(const fs::path& folder, std::size_t size, int kills, std::mt19937& random, Figures& figures) {
  const fs::path target = folder / "project.json";
  const fs::path backup = folder / "project.json.bak";
  fs::remove_all(folder);
  long last = 1;
  if (auto error = write_project_file_atomic_path(target, generation_text(last, size))) fail(*error);
  // One save's duration sets the range of the kill moments.
  const auto timed = std::chrono::steady_clock::now();
  // The second save also provides the backup that the checks below expect from the first kill on.
  if (auto error = write_project_file_atomic_path(target, generation_text(++last, size))) fail(*error);
  const double save_ms = std::max(0.2, milliseconds_since(timed));
  // A save of 4 ms gives delays from 0 to 12 ms, so kills fall before the first save is done as
  // well as some saves later.
  std::uniform_real_distribution<double> delay_ms(0.0, save_ms * 3);

  for (int kill = 0; kill < kills; ++kill) {
    const long start = last + 1;
    const pid_t child = ::fork();
    if (child < 0) fail("fork");
    if (child == 0) {
      for (long generation = start;; ++generation) {
        // The child leaves this loop only when a save fails. _exit skips the exit handlers and
        // stdio buffers copied from the parent, and status 3 is a normal exit, which the parent
        // tells apart from the SIGKILL.
        if (write_project_file_atomic_path(target, generation_text(generation, size))) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFSIGNALED(status)) fail("a saving child ended by itself");
    ++figures.kills;

    const std::string current = read_file(target);
    const long generation = generation_of(current);
    // The expected text is rebuilt from the number found in the file, so a torn or mixed file
    // differs from it. With last at 2, the child starts at 3: finding 2 means it died before
    // committing anything, 3 or more is progress, and 1 would mean a committed save was lost.
    if (!is_valid_project_snapshot(current) || generation < last || current != generation_text(generation, size)) {
      ++figures.corruptions;
      fail("project.json is not a complete generation after a kill (" + std::to_string(size) + " bytes)");
    }
    const std::string older = read_file(backup);
    const long backup_generation = generation_of(older);
    // Equal generations are accepted: a save stopped after refreshing the backup but before
    // replacing the target leaves both files the same.
    if (backup_generation < 1 || backup_generation > generation || older != generation_text(backup_generation, size)) {
      ++figures.corruptions;
      fail("project.json.bak is not a complete older generation after a kill");
    }
    // A temporary is allowed at this point, since a killed process can't clean up; the save below
    // has to remove it.
    figures.leftovers_seen += count_temporaries(folder);
    // Continues from what the child really committed: if the file holds 7, the parent saves 8 and
    // the next child starts at 9.
    last = generation + 1;
    if (auto error = write_project_file_atomic_path(target, generation_text(last, size))) fail(*error);
    const long left = count_temporaries(folder);
    figures.leftovers_after_next_write += left;
    if (left) fail("a temporary stayed after the next successful save");
  }
}

// Each node names a picture by its path inside source, a0.png up to the last asset, so these names
// must match the files kill_exports writes.
PortableExportRequest export_request(const fs::path& source, const fs::path& target, int assets) {
  std::string nodes;
  for (int i = 0; i < assets; ++i) {
    nodes += std::string(i ? "," : "") + R"({"id":"n)" + std::to_string(i) + R"(","content":"assets/images/a)" +
             std::to_string(i) + R"(.png"})";
  }
  return {source, target, "soak", "2026-01-01T00:00:00.000Z", R"({"nodes":[)" + nodes + R"(],"edges":[]})"};
}

// Checks that an export is all or nothing: after a kill the target is either absent or loads as a
// full project, and the next export must succeed and clear what was staged.
void kill_exports(const fs::path& root, int kills, std::mt19937& random, Figures& figures) {
  const int assets = 6;
  const fs::path source = root / "source";
  const fs::path out = root / "out";
  fs::remove_all(root);
  // Eight signature bytes plus 400000 + i - 8 filler bytes make 400000 + i, so a0 to a5 all differ
  // in length.
  for (int i = 0; i < assets; ++i) {
    // The export takes media only: each picture starts as a PNG file does.
    write_plain(source / "assets" / "images" / ("a" + std::to_string(i) + ".png"),
                "\x89PNG\r\n\x1a\n" + std::string(400000 + i - 8, 'p'));
  }
  fs::create_directories(out);
  const fs::path target = out / "soak.zelkproject";
  const PortableExportRequest request = export_request(source, target, assets);
  const auto timed = std::chrono::steady_clock::now();
  if (auto result = export_portable_project_folder_path(request); !result.ok()) fail(result.error());
  const double export_ms = std::max(0.5, milliseconds_since(timed));
  // With delays up to one and a half times the measured export, about a third of the kills should
  // land after it has finished, so complete targets are checked too.
  std::uniform_real_distribution<double> delay_ms(0.0, export_ms * 1.5);

  for (int kill = 0; kill < kills; ++kill) {
    // Whatever stands at the target after the kill must come from this child, not from an earlier
    // export.
    fs::remove_all(target);
    const pid_t child = ::fork();
    if (child < 0) fail("fork");
    if (child == 0) {
      (void)export_portable_project_folder_path(request);
      ::pause();  // finished before the kill: wait for it
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay_ms(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ++figures.export_kills;
    // symlink_status doesn't follow links, so even a dangling link counts as a target and gets
    // verified. No target at all is a valid result of an early kill.
    if (fs::exists(fs::symlink_status(target))) {
      if (auto verified = load_portable_project_folder_path(target, true); !verified.ok()) {
        ++figures.corruptions;
        fail("a killed export left a partial target: " + verified.error());
      }
    }
    figures.leftovers_seen += count_temporaries(out);
    // The next export cleans what the killed one staged.
    fs::remove_all(target);
    if (auto result = export_portable_project_folder_path(request); !result.ok()) fail(result.error());
    const long left = count_temporaries(out);
    figures.leftovers_after_next_write += left;
    if (left) fail("a staging folder or probe stayed after the next export: " + entries(out).front());
  }
}

// Fails the `index`-th call of one kind during a save; "dirsync" is an fsync of a folder.
class InjectedCalls : public SystemCalls {
 public:
  InjectedCalls(std::string call, int index, int error) : call_(std::move(call)), index_(index), error_(error) {}

  int open(const char* path, int flags, mode_t mode) override {
    if (hit("open")) return refuse();
    const int fd = SystemCalls::open(path, flags, mode);
    // fsync receives only a descriptor, so its kind is noted here. Each successful open overwrites
    // the slot, which keeps a reused number right; descriptors from 1024 up count as plain files.
    if (fd >= 0 && fd < 1024) folder_fd_[fd] = (flags & O_DIRECTORY) != 0;
    return fd;
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (hit("write")) return refuse();
    return SystemCalls::write(fd, data, size);
  }
  // The backup's kernel copy is its write.
  ssize_t copy_file_range(int in, off_t* offset, int out, std::size_t size) override {
    if (hit("write")) return refuse();
    return SystemCalls::copy_file_range(in, offset, out, size);
  }
  int fsync(int fd) override {
    // Folder and file syncs are counted as separate kinds, so an index for "fsync" never lands on
    // a folder known to the table.
    if (hit(fd >= 0 && fd < 1024 && folder_fd_[fd] ? "dirsync" : "fsync")) return refuse();
    return SystemCalls::fsync(fd);
  }
  int rename(const char* from, const char* to) override {
    if (hit("rename")) return refuse();
    return SystemCalls::rename(from, to);
  }
  int unlink(const char* path) override {
    if (hit("unlink")) return refuse();
    return SystemCalls::unlink(path);
  }
  bool injected() const { return injected_; }

 private:
  // The kind is compared first, so seen_ advances only for matching calls. With index 2, the first
  // two matching calls pass, the third is refused, and later ones pass again because seen_ has
  // moved on.
  bool hit(const char* call) {
    if (call_ != call || seen_++ != index_) return false;
    injected_ = true;
    return true;
  }
  // Mimics a failed system call, -1 with errno set, while the real call is never made.
  int refuse() {
    errno = error_;
    return -1;
  }
  std::string call_;
  int index_;
  int error_;
  int seen_ = 0;
  bool injected_ = false;
  bool folder_fd_[1024] = {};
  // As the last member it is built after the counters and the folder table and destroyed before
  // them, so they are ready for its whole lifetime.
  ScopedSystemCalls scope_{*this};
};

void inject_failures(const fs::path& folder, Figures& figures) {
  const fs::path target = folder / "project.json";
  const fs::path backup = folder / "project.json.bak";
  const std::string older = generation_text(1, 3000);
  const std::string current = generation_text(2, 3000);
  const std::string next = generation_text(3, 3000);
  for (const char* call : {"open", "write", "fsync", "rename", "unlink", "dirsync"}) {
    for (const int error : {ENOSPC, EIO, EACCES}) {
      // Walks through the calls of one kind until a save runs without a hit. If a save makes three
      // such calls, indexes 0, 1 and 2 are injected and index 3 ends the loop.
      for (int index = 0;; ++index) {
        fs::remove_all(folder);
        // A committed current file and an older backup, as after two saves.
        if (auto e = write_project_file_atomic_path(target, older)) fail(*e);
        if (auto e = write_project_file_atomic_path(target, current)) fail(*e);
        FileError outcome;
        bool injected = false;
        {
          // Confined to this block so that the checks and the next set-up run after it is gone;
          // injected() has to be read before then.
          InjectedCalls calls(call, index, error);
          outcome = write_project_file_atomic_path(target, next);
          injected = calls.injected();
        }
        if (!injected) break;  // past the last call of this kind
        ++figures.injections;
        const std::string label = std::string(call) + " #" + std::to_string(index) + " " + os_error_text(error);
        if (outcome && !outcome->ends_with(os_error_text(error)) && !outcome->ends_with("）")) {
          fail(label + ": unexpected text " + *outcome);
        }
        const std::string now_current = read_file(target);
        const std::string now_backup = read_file(backup);
        // The answer must match the disk: a reported error leaves generation 2 in place, a
        // reported success means generation 3 is there. A refused call need not make the save
        // fail.
        const bool current_ok = outcome ? now_current == current : now_current == next;
        // The backup may be the old one or already refreshed from the current file, depending on
        // how far the save got.
        const bool backup_ok = now_backup == older || now_backup == current;
        if (!current_ok || !backup_ok) {
          ++figures.corruptions;
          fail(label + ": project.json or its backup is neither unchanged nor the new generation");
        }
        // This must hold even when unlink was the call refused.
        if (count_temporaries(folder)) fail(label + ": a temporary stayed");
      }
    }
  }
}

// A save onto a file system with no room left: a clear text, the old project intact.
void full_disk(const fs::path& mount, Figures& figures) {
  // The mount is filled to the end and the fillers are left there, so it should be a small file
  // system set aside for this run.
  const fs::path folder = mount / "p1";
  const std::string current = generation_text(1, 200000);
  if (auto e = write_project_file_atomic_path(folder / "project.json", current)) fail(*e);
  {
    // Flushing after each 1 KiB block makes a full disk show up in the stream state at once, which
    // ends the loop.
    std::ofstream filler(mount / "filler", std::ios::binary);
    const std::string block(1024, 'f');
    while (filler.write(block.data(), block.size())) filler.flush();
  }
  // One-byte files use up space too small for another block, stopping at the first that fails.
  for (int chunk = 0; chunk < 1024; ++chunk) {  // down to the last bytes
    std::ofstream extra(mount / ("filler-" + std::to_string(chunk)), std::ios::binary);
    if (!extra.put('f').flush()) break;
  }
  const FileError outcome = write_project_file_atomic_path(folder / "project.json", generation_text(2, 200000));
  // 28 is ENOSPC on Linux. The save must report that very text; any other error fails the run, as
  // does success.
  if (!outcome || outcome->find("No space left on device (os error 28)") == std::string::npos) {
    fail("a save onto a full disk answered " + outcome.value_or("success"));
  }
  if (read_file(folder / "project.json") != current) fail("a save onto a full disk changed project.json");
  if (count_temporaries(folder)) fail("a save onto a full disk left a temporary");
  std::printf("soak: full disk: %s\n", outcome->c_str());
  figures.full_disk_run = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ROUNDS WORK_FOLDER [FULL_DISK_FOLDER]\n", argv[0]);
    return 2;
  }
  // atoi gives 0 for text that isn't a number, so at least one round always runs.
  const int rounds = std::max(1, std::atoi(argv[1]));
  // Each step clears its own subfolder and a successful run deletes the whole folder, so it must
  // not hold anything worth keeping.
  const fs::path work = argv[2];
  // Seeded from the clock, so repeated runs try different kill moments.
  std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  Figures figures;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    // One round makes 500 save kills, at about 1000 bytes, 1 MiB and 10 MiB, and 100 export kills.
    // The largest size gets half as many because each save takes longer.
    kill_saves(work / "small", 1000, 200, random, figures);
    kill_saves(work / "medium", 1 << 20, 200, random, figures);
    kill_saves(work / "large", 10 << 20, 100, random, figures);
    kill_exports(work / "export", 100, random, figures);
    inject_failures(work / "inject", figures);
    std::printf("soak: round %d of %d done\n", round + 1, rounds);
    // Shows progress at once even when the output goes to a file or pipe.
    std::fflush(stdout);
  }
  if (argc > 3) full_disk(argv[3], figures);
  fs::remove_all(work);
  std::printf("soak: %ld save kills, %ld export kills, %ld injected failures, %ld corruptions, %ld temporaries "
              "left by kills (all removed by the next save or export: %s), full disk %s, %.0f s\n",
              figures.kills, figures.export_kills, figures.injections, figures.corruptions, figures.leftovers_seen,
              figures.leftovers_after_next_write == 0 ? "yes" : "no", figures.full_disk_run ? "checked" : "skipped",
              milliseconds_since(start) / 1000);
  return 0;
}
