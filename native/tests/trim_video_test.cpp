/*
 * Tests the trim command's checks and its hand-over to FFmpeg without encoding anything. A fixture
 * builds a project tree with links, look-alike folders and a fake FFmpeg that records its
 * arguments and writes a four-byte clip. Each request goes through the registered command body;
 * refused ones are checked for their exact text and for leaving nothing behind, accepted ones for
 * the answer, the file and the recorded arguments. The fake is found through ZELK_FFMPEG_PATH,
 * which has to stay set for as long as a test trims.
 */
#include "commands/trim_video.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/ffmpeg.hpp"
#include "trim_test_support.hpp"

namespace zelk {
namespace {

using namespace zelk::testing;

// Ordered comparisons with NaN are false, so a check written only as "end <= start" would let it
// pass.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const std::string kOutputOutside = "输出视频必须位于当前项目目录内";
const std::string kSourceOutside = "源视频必须位于当前项目目录内";

// Calls the body directly with a fresh registry, while scopes and paths come from the caller and
// so keep their state between calls.
CommandResult call_trim_video(const Json& args, ShellScopes& scopes, const AppPaths& paths) {
  CommandRegistry registry;
  register_trim_commands(registry);
  CommandServices services{scopes, paths};
  return registry.at(0).body(CommandArgs(args), services);
}

// Fixes the order and types of the arguments as well as their names. The single entry also matters
// to the helpers here, which take the command at index 0.
TEST(TrimVideoCommand, RegistersItsArgumentsInOrder) {
  CommandRegistry registry;
  register_trim_commands(registry);
  ASSERT_EQ(registry.size(), 1u);
  const auto& spec = registry[0];
  EXPECT_EQ(spec.name, "trim_video");
  EXPECT_EQ(spec.failure_label, "视频裁剪");
  const std::vector<std::pair<std::string_view, ArgType>> expected = {{"projectDir", ArgType::String},
                                                                      {"inputPath", ArgType::String},
                                                                      {"outputPath", ArgType::String},
                                                                      {"startSeconds", ArgType::Number},
                                                                      {"endSeconds", ArgType::Number}};
  ASSERT_EQ(spec.args.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(spec.args[i].key, expected[i].first);
    EXPECT_EQ(spec.args[i].type, expected[i].second);
  }
}

// "/a/bc" begins with the text "/a/b" but is a different folder, so comparing strings is not
// enough. The project itself counts as inside, and a trailing slash on it changes nothing.
TEST(TrimVideoCommand, ContainmentIsByWholeComponents) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"/a/b", "/a/b", true},    {"/a/b/c.mp4", "/a/b", true},   {"/a/b/c/d", "/a/b/", true},
      {"/a/bc", "/a/b", false},  {"/a/bc/x.mp4", "/a/b", false}, {"/a", "/a/b", false},
      {"/x/a/b", "/a/b", false},
  };
  for (const auto& [path, project, inside] : cases) {
    SCOPED_TRACE(path + " in " + project);
    // The label passed last opens the refusal text, which is how one check can speak of either the
    // source or the output.
    const auto result = ensure_path_within_project(path, project, "源视频");
    if (inside)
      EXPECT_EQ(result, std::nullopt);
    else
      EXPECT_EQ(result, kSourceOutside);
  }
}

// root/
//   project/assets/videos/{src.mp4, clip.MOV, clip.avi, b.avi, taken.mp4, link.mp4 -> b.avi,
//                          out-link.mp4 -> ../../../outside/o.mp4, dir.mp4/}
//   project/out -> ../outside        project-link -> project
//   projectx/v.mp4 (shares the prefix)   outside/o.mp4   unscoped/v.mp4
class TrimVideoChecks : public ::testing::Test {
 protected:
  // Builds the tree drawn above anew for each test, then grants the scopes and installs the fake
  // FFmpeg.
  void SetUp() override {
    videos_ = project() / "assets" / "videos";
    for (const char* name : {"src.mp4", "clip.MOV", "clip.avi", "b.avi", "taken.mp4"})
      write_file(videos_ / name, "video");
    // A relative link target is resolved from the link's own folder, so this points at
    // videos/b.avi.
    fs::create_symlink("b.avi", videos_ / "link.mp4");
    fs::create_symlink(root_ / "outside" / "o.mp4", videos_ / "out-link.mp4");
    fs::create_directories(videos_ / "dir.mp4");
    write_file(root_ / "outside" / "o.mp4", "video");
    fs::create_directory_symlink(root_ / "outside", project() / "out");
    fs::create_directory_symlink(project(), root_ / "project-link");
    write_file(root_ / "projectx" / "v.mp4", "video");
    write_file(root_ / "unscoped" / "v.mp4", "video");
    // "unscoped" is left out on purpose, so that a project there is refused by the scope alone.
    // "missing" is granted although it does not exist, so the scope cannot be the reason why that
    // project fails.
    scopes_.file_system.allow(project(), PathScope::Reach::Recursive);
    scopes_.file_system.allow(root_ / "project-link", PathScope::Reach::Recursive);
    scopes_.file_system.allow(root_ / "missing", PathScope::Reach::Recursive);
    // printf adds no newline, so the clip is exactly the four bytes "clip"; the size and content
    // checks rely on that.
    write_fake_ffmpeg(root_ / "tools" / "ffmpeg", record(), "printf clip > \"$out\"");
  }

  fs::path project() const { return root_ / "project"; }
  fs::path record() const { return root_ / "tools" / "runs.txt"; }

  CommandResult trim(const fs::path& project_dir, const fs::path& input, const fs::path& output, double start,
                     double end) {
    return call_trim_video({{"projectDir", project_dir.string()},
                            {"inputPath", input.string()},
                            {"outputPath", output.string()},
                            {"startSeconds", start},
                            {"endSeconds", end}},
                           scopes_, paths_);
  }

  // root_ must be declared before ffmpeg_, whose initializer uses it: members are built in the
  // order of declaration. The variable names a file that exists only once SetUp has run.
  TempFolder root_;
  fs::path videos_;
  ShellScopes scopes_;
  AppPaths paths_;
  ScopedEnv ffmpeg_{"ZELK_FFMPEG_PATH", (root_ / "tools" / "ffmpeg").string()};
};

// The cases share one tree, which works because a refused request must not change it. Where a
// request breaks more than one rule, the expected text also shows which check comes first.
TEST_F(TrimVideoChecks, EachRefusalHasItsTextAndCreatesNothing) {
  const fs::path src = videos_ / "src.mp4";
  const fs::path out = videos_ / "new.mp4";
  struct Case {
    std::string name;
    fs::path project_dir, input, output;
    double start, end;
    std::string expected;
    // Folders that would appear if the command created the output's parents before it had finished
    // checking the path.
    std::vector<fs::path> never_created = {};
  };
  // 0.3 - 0.2 is 0.09999999999999998 in binary, just under the minimum of 0.1. "times before
  // paths" has both a bad span and a missing project, and the span is reported.
  // project/assets/../../outside leads out of the project; assets/../assets leads back in and is
  // refused all the same. A link is judged by its target: link.mp4 is refused because it leads to
  // b.avi.
  const std::vector<Case> cases = {
      {"start equals end", project(), src, out, 1, 1, "裁剪起止时间无效"},
      {"negative start", project(), src, out, -0.5, 1, "裁剪起止时间无效"},
      {"reversed", project(), src, out, 2, 1, "裁剪起止时间无效"},
      {"start not a number", project(), src, out, kNaN, 1, "裁剪起止时间无效"},
      {"end infinite", project(), src, out, 0, kInfinity, "裁剪起止时间无效"},
      {"0.2 to 0.3 is under 0.1 s in binary", project(), src, out, 0.2, 0.3, "裁剪时长必须在 0.1 秒到 6 小时之间"},
      {"over six hours", project(), src, out, 0, 21600.5, "裁剪时长必须在 0.1 秒到 6 小时之间"},
      {"times before paths", root_ / "missing", src, out, 1, 1, "裁剪起止时间无效"},
      {"missing project", root_ / "missing", src, out, 0, 1,
       "无法读取当前项目目录：No such file or directory (os error 2)"},
      {"project outside the file-system scope",
       root_ / "unscoped",
       root_ / "unscoped" / "v.mp4",
       root_ / "unscoped" / "x" / "new.mp4",
       0,
       1,
       "当前项目目录不在允许访问的范围内",
       {root_ / "unscoped" / "x"}},
      {"missing source", project(), videos_ / "gone.mp4", out, 0, 1,
       "无法读取源视频：No such file or directory (os error 2)"},
      {"source in a folder sharing the prefix", project(), root_ / "projectx" / "v.mp4", out, 0, 1, kSourceOutside},
      {"source outside", project(), root_ / "outside" / "o.mp4", out, 0, 1, kSourceOutside},
      {"source linked from outside", project(), videos_ / "out-link.mp4", out, 0, 1, kSourceOutside},
      {"source reached through ..", project(), videos_ / ".." / ".." / ".." / "outside" / "o.mp4", out, 0, 1,
       kSourceOutside},
      {"source not a video", project(), videos_ / "clip.avi", out, 0, 1, "源文件不是支持的视频格式"},
      {"link judged by its target", project(), videos_ / "link.mp4", out, 0, 1, "源文件不是支持的视频格式"},
      {"source is a folder", project(), videos_ / "dir.mp4", out, 0, 1, "源视频不是普通文件"},
      {"output exists", project(), src, videos_ / "taken.mp4", 0, 1, "视频输出文件已存在，请重新生成"},
      {"output is the source", project(), src, src, 0, 1, "视频输出文件已存在，请重新生成"},
      {"empty output", project(), src, "", 0, 1, "输出路径无效"},
      {"output climbs out with ..",
       project(),
       src,
       project() / "assets" / ".." / ".." / "outside" / "new" / "x.mp4",
       0,
       1,
       kOutputOutside,
       {root_ / "outside" / "new"}},
      {"output climbs and returns", project(), src, project() / "assets" / ".." / "assets" / "x.mp4", 0, 1,
       kOutputOutside},
      {"output below a link out",
       project(),
       src,
       project() / "out" / "new" / "deeper" / "x.mp4",
       0,
       1,
       kOutputOutside,
       {root_ / "outside" / "new"}},
      {"output outside",
       project(),
       src,
       root_ / "outside" / "new" / "x.mp4",
       0,
       1,
       kOutputOutside,
       {root_ / "outside" / "new"}},
      {"output in a folder sharing the prefix", project(), src, root_ / "projectx" / "x.mp4", 0, 1, kOutputOutside},
      {"bare output name", project(), src, "x.mp4", 0, 1, kOutputOutside},
      {"output not mp4", project(), src, videos_ / "x.mov", 0, 1, "裁剪结果必须输出为 MP4"},
      {"output without extension", project(), src, videos_ / "clips" / "x", 0, 1, "裁剪结果必须输出为 MP4",
       {videos_ / "clips"}},
      {"output not mp4 with a trailing slash", project(), src, videos_.string() + "/new/x.mov/", 0, 1,
       "裁剪结果必须输出为 MP4", {videos_ / "new"}},
      {"existing output with trailing slashes", project(), src, (videos_ / "taken.mp4").string() + "//", 0, 1,
       "视频输出文件已存在，请重新生成"},
      {"output folder is a file", project(), src, videos_ / "taken.mp4" / "x.mp4", 0, 1,
       "无法创建视频输出目录：Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = trim(c.project_dir, c.input, c.output, c.start, c.end);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.error_text(), c.expected);
    // Checked right after each case, so that a stray folder is reported under the name of the
    // request that made it.
    for (const auto& path : c.never_created) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_FALSE(fs::exists(out));
  }
  // The fake writes its record on the first run other than "-version", so a missing file proves
  // that no trim was started.
  EXPECT_FALSE(fs::exists(record())) << "FFmpeg ran for a refused trim";
}

// Each case needs an output name of its own, since an existing output is refused.
TEST_F(TrimVideoChecks, AcceptedRequestsAnswerTheClip) {
  struct Case {
    std::string name;
    fs::path project_dir, input, output;
    double start, end;
    // The times as FFmpeg must receive them: the start, and then the length of the span rather
    // than its end.
    std::string start_text, duration_text;
  };
  // 0.0625 lies exactly halfway between 0.062 and 0.063 and goes to the even digit, 0.062. The
  // span 1 - 0.0625 = 0.9375 is also a tie and becomes 0.938. Both limits are inclusive: 0.1 and
  // 21600 seconds are accepted.
  const std::vector<Case> cases = {
      {"shortest span", project(), videos_ / "src.mp4", videos_ / "a.mp4", 0, 0.1, "0.000", "0.100"},
      {"longest span", project(), videos_ / "src.mp4", videos_ / "b.mp4", 0, 21600, "0.000", "21600.000"},
      {"ties to even", project(), videos_ / "src.mp4", videos_ / "c.mp4", 0.0625, 1, "0.062", "0.938"},
      {"upper-case extensions", project(), videos_ / "clip.MOV", videos_ / "d.MP4", 0, 2.5, "0.000", "2.500"},
      {"missing folders are created", project(), videos_ / "src.mp4", project() / "assets" / "clips" / "deep" / "e.mp4",
       1.5, 3, "1.500", "1.500"},
      {"project reached through a link", root_ / "project-link",
       root_ / "project-link" / "assets" / "videos" / "src.mp4", root_ / "project-link" / "assets" / "videos" / "f.mp4",
       0, 1, "0.000", "1.000"},
      {"output folder spelled with .", project(), videos_ / "src.mp4", project() / "." / "assets" / "videos" / "g.mp4",
       0, 1, "0.000", "1.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake appends to its record, so runs from the case before must be removed or the count
    // below would be wrong.
    fs::remove(record());
    const auto result = trim(c.project_dir, c.input, c.output, c.start, c.end);
    ASSERT_TRUE(result.is_ok()) << result.error_text();
    // The answer names the real folder, with links and "." resolved, so f.mp4 asked for through
    // project-link is reported under project. The folder may not exist before the trim, so this
    // can only be worked out afterwards.
    const fs::path written = fs::canonical(c.output.parent_path()) / c.output.filename();
    EXPECT_EQ(
        result.value().dump(),
        Json::object({{"outputPath", written.string()}, {"sizeBytes", 4}, {"strategy", "accurate-transcode"}}).dump());
    EXPECT_EQ(result.value().dump().rfind("{\"outputPath\":", 0), 0u);
    EXPECT_EQ(read_file(written), "clip");

    const auto runs = recorded_runs(record());
    ASSERT_EQ(runs.size(), 1u);  // the fake takes the first encoder
    // The source is passed with its links resolved as well. Comparing the complete list also
    // catches an argument that is added, lost or moved.
    TrimJob job{written.string(), fs::canonical(c.input).string(), c.start_text, c.duration_text, ""};
    EXPECT_EQ(runs[0], ffmpeg_trim_arguments(job, "libx264"));
  }
}

// Trailing slashes are ignored: the clip is written at the name without them, never as a folder.
TEST_F(TrimVideoChecks, TrailingSlashesNameTheClipFile) {
  // The third case has a doubled slash in the middle too, which must vanish from the reported
  // path.
  for (const auto& [output, written] : std::vector<std::pair<std::string, fs::path>>{
           {(videos_ / "h.mp4").string() + "/", videos_ / "h.mp4"},
           {(videos_ / "i.mp4").string() + "///", videos_ / "i.mp4"},
           {project().string() + "/assets//videos/j.mp4/", videos_ / "j.mp4"}}) {
    SCOPED_TRACE(output);
    const auto result = trim(project(), videos_ / "src.mp4", output, 0, 1);
    ASSERT_TRUE(result.is_ok()) << result.error_text();
    EXPECT_EQ(result.value()["outputPath"], written.string());
    EXPECT_TRUE(fs::is_regular_file(written));
  }
}

// Closes each way to an FFmpeg that the test can control: the variable, the search path, and the
// resource and executable folders. The fake still exists in tools, but nothing leads to it.
TEST_F(TrimVideoChecks, MissingFfmpegFailsBeforeAnyTrim) {
  TempFolder empty_search_path;
  // This local override is destroyed before the fixture's own, so the fixture's value returns
  // first and the original one after it.
  ScopedEnv no_variable("ZELK_FFMPEG_PATH", std::nullopt);
  ScopedEnv search("PATH", empty_search_path.path().string());
  paths_.resources = root_ / "no-resources";
  paths_.executable_dir = root_ / "no-executable";
  const fs::path output = videos_ / "clip.mp4";
  const auto result = trim(project(), videos_ / "src.mp4", output, 0, 1);
  ASSERT_FALSE(result.is_ok());
  EXPECT_EQ(result.error_text(), kFfmpegNotFoundText);
  // Neither an output nor a record may exist: the failure has to come before a trim is attempted.
  EXPECT_FALSE(fs::exists(output));
  EXPECT_FALSE(fs::exists(record()));
}

}  // namespace
}  // namespace zelk
