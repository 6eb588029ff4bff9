/*
 * Follows a video trim from its arguments to an external process and back to a result or an error
 * text. Shell scripts in a temporary folder play the program, so each test fixes the exit status,
 * the output on both streams and the files left behind. The pure text and argument helpers come
 * first, then run_ffmpeg, which yields nullopt on success and the complete message on failure.
 * run_trim_job builds on both: the argument lists that the fake program records are compared with
 * what ffmpeg_trim_arguments returns. The error numbers and scripts assume Linux and a POSIX
 * shell.
 */
#include "commands/ffmpeg.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <locale>
#include <sstream>
#include <thread>

#include "trim_test_support.hpp"

namespace zelk {
namespace {

using namespace zelk::testing;

// A decimal comma for every stream that takes the global locale.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The byte value 3 means groups of three digits, so a formatter that followed the global locale
  // would print 21600.0 as "21.600,000" instead of "21600.000".
  std::string do_grouping() const override { return "\3"; }
};

TEST(FfmpegTimes, FixedThousandthsWithTiesToEvenUnderACommaLocale) {
  // The locale takes over the facet and frees it, so the plain new needs no delete. The old global
  // locale is kept because the switch affects the whole process and must be undone for later
  // tests.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // A stream takes the global locale when it is constructed, so this one has to be created after
  // the switch.
  std::ostringstream check;
  check << 2.5;
  ASSERT_EQ(check.str(), "2,5");  // the locale is in force

  // 0.0625 and 0.9375 are exact in binary and so true ties: 62.5 thousandths goes to the even 62,
  // 937.5 to the even 938. 12345.6785 has no exact double and the stored value lies below the
  // half, hence .678. Negative zero loses its sign, and 1e-7 must not come out in exponent form.
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0.000"},       {-0.0, "0.000"},        {2.5, "2.500"},
      {0.0625, "0.062"},    {0.9375, "0.938"},      {1.0 - 0.0625, "0.938"},
      {1.0 / 3, "0.333"},   {2.0 / 3, "0.667"},     {0.0005, "0.001"},  // 0.0005 is a little above the half in binary
      {1e-7, "0.000"},      {21600.0, "21600.000"}, {12345.6785, "12345.678"},
      {0.3 - 0.2, "0.100"},
  };
  for (const auto& [seconds, expected] : cases) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(format_fixed_thousandths(seconds), expected);
  }
  std::locale::global(previous);
}

TEST(FfmpegErrors, LastNonBlankLineOfStandardError) {
  // A line ends at "\n" or "\r\n", while a lone "\r" stays part of the text. Blank lines are
  // skipped from the end, but the chosen line keeps its own indentation and trailing spaces.
  // Invalid UTF-8 becomes U+FFFD: the cut sequence E2 82 gives one, whereas the surrogate ED A0 80
  // gives three, because ED cannot be followed by A0 and each byte then counts alone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"first\nthe reason\n\n  \n\t\n", "the reason"},
      {"first\r\n  indented reason  \r\n", "  indented reason  "},
      {"no line break at the end", "no line break at the end"},
      {"a\rb\n", "a\rb"},
      {"", "未知错误"},
      {"\n \n\t\r\n", "未知错误"},
      {"reason\n\xE3\x80\x80\n\xC2\xA0\n", "reason"},  // U+3000 and U+00A0 are white space
      {"bad \xFF byte\n", "bad \xEF\xBF\xBD byte"},
      {"cut \xE2\x82\n", "cut \xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80!", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
  };
  for (const auto& [standard_error, line] : cases) {
    SCOPED_TRACE(standard_error);
    EXPECT_EQ(ffmpeg_failure_text(standard_error), "视频裁剪失败：" + line);
  }
}

TEST(FfmpegArguments, ExactVectorForEachEncoder) {
  // The initializer goes by position: output, input, start, duration, program. The output comes
  // before the input, so swapping the two paths would still compile.
  const TrimJob job{"/p/assets/videos/out.mp4", "/p/assets/videos/in.webm", "1.500", "2.250", "ffmpeg"};
  // -ss stands after -i, which makes it an output option: the input is decoded up to the start
  // point, so the cut need not fall on a key frame. The question mark in "0:a?" makes audio
  // optional, so a video without sound can still be trimmed.
  const std::vector<std::string> common_head = {
      "-hide_banner", "-loglevel", "error", "-y",   "-i",  "/p/assets/videos/in.webm", "-ss", "1.500", "-t", "2.250",
      "-map",         "0:v:0",     "-map",  "0:a?", "-c:v"};
  // The output path must stay last, since ffmpeg applies the options before an output file to that
  // file.
  const std::vector<std::string> common_tail = {
      "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "/p/assets/videos/out.mp4"};
  const std::vector<std::pair<std::string, std::vector<std::string>>> encoders = {
      {"h264_videotoolbox", {"h264_videotoolbox", "-b:v", "8M"}},
      {"libx264", {"libx264", "-b:v", "8M", "-pix_fmt", "yuv420p"}},
      {"mpeg4", {"mpeg4", "-q:v", "3"}},
  };
  // H.264 on Linux first; `mpeg4` stays the last resort.
  ASSERT_EQ(std::vector<std::string>(kTrimEncoders.begin(), kTrimEncoders.end()),
            (std::vector<std::string>{"libx264", "mpeg4"}));
  // The encoder is passed in by name, so the h264_videotoolbox arguments are checked here even
  // though kTrimEncoders does not list that encoder.
  for (const auto& [encoder, middle] : encoders) {
    std::vector<std::string> expected = common_head;
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.insert(expected.end(), common_tail.begin(), common_tail.end());
    EXPECT_EQ(ffmpeg_trim_arguments(job, encoder), expected) << encoder;
  }
}

TEST(FfmpegRun, ExitStatusAndErrorOutput) {
  TempFolder folder;
  struct Case {
    std::string name;
    std::string script;
    std::optional<std::string> expected;  // nullopt: success
  };
  // A death by signal has to count as a failure just like a non-zero status, with whatever was
  // written to standard error before it. The second script ends with an empty line, so the reason
  // is the line before the last.
  const std::vector<Case> cases = {
      {"success with chatter", "echo out; echo err >&2; exit 0", std::nullopt},
      {"non-zero exit", "echo 'Unknown encoder' >&2; echo >&2; exit 8", "视频裁剪失败：Unknown encoder"},
      {"killed by a signal", "echo 'before the signal' >&2; kill -9 $$", "视频裁剪失败：before the signal"},
      {"killed silently", "kill -TERM $$", "视频裁剪失败：未知错误"},
      // Far more than a pipe holds, on both streams: a reader that waits for the exit first hangs.
      {"long output",
       "i=0; while [ $i -lt 3000 ]; do echo \"noise $i ..................................................\"; "
       "i=$((i+1)); done >&2\n"
       "i=0; while [ $i -lt 3000 ]; do echo \"stdout $i .................................................\"; "
       "i=$((i+1)); done\n"
       "echo 'final reason' >&2; exit 1",
       "视频裁剪失败：final reason"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case names contain spaces, and so do the script paths; the run works only if the path
    // reaches the child as one piece.
    const fs::path script = folder / (c.name + ".sh");
    write_script(script, c.script);
    EXPECT_EQ(run_ffmpeg(script.string(), {"-y", "x"}), c.expected);
  }
}

// A program that never started gets a different prefix from one that ran and failed, so the failed
// exec has to be told apart from an ordinary exit status of the child.
TEST(FfmpegRun, ProgramsThatCannotStart) {
  TempFolder folder;
  const fs::path not_executable = folder / "ffmpeg";
  write_script(not_executable, "exit 0", /*executable=*/false);
  EXPECT_EQ(run_ffmpeg(not_executable.string(), {}), "无法启动视频裁剪引擎：Permission denied (os error 13)");
  EXPECT_EQ(run_ffmpeg((folder / "missing").string(), {}),
            "无法启动视频裁剪引擎：No such file or directory (os error 2)");
}

TEST(FfmpegRun, StandardInputIsTheNullDevice) {
  TempFolder folder;
  const fs::path script = folder / "reads-stdin.sh";
  // A child reading the terminal or our input would block; the null device gives end of file.
  write_script(script, "read line; echo \"read status $?\" >&2; exit 3");
  // At end of file the shell's read returns 1. The script exits with 3 only so that its standard
  // error comes back, because a successful run returns nullopt and drops the text.
  EXPECT_EQ(run_ffmpeg(script.string(), {}), "视频裁剪失败：read status 1");
}

// A set variable beats a working program in the resource folder. Any candidate that is missing,
// cannot be executed or fails its probe is passed over, and the search goes on through the
// resource and executable folders down to the bare name on PATH.
TEST(FfmpegResolver, CandidatesInOrderEachProvenByAVersionRun) {
  struct Layout {
    fs::path resources, executable, search;
  };
  // Succeeds only when the first argument is exactly -version, so a probe with other arguments
  // would reject every candidate.
  const std::string good = "[ \"$1\" = -version ] && exit 0; exit 1";
  struct Case {
    std::string name;
    std::function<std::optional<std::string>(const Layout&)> env;  // ZELK_FFMPEG_PATH
    std::function<void(const Layout&)> setup;
    std::function<std::optional<std::string>(const Layout&)> expected;
    bool no_resources = false;
  };
  // An empty optional stands for a variable that is not set, which is a different case from one
  // set to blanks.
  auto unset = [](const Layout&) { return std::optional<std::string>(); };
  const std::vector<Case> cases = {
      {"variable first", [](const Layout& l) { return (l.executable / "custom").string(); },
       [&](const Layout& l) {
         write_script(l.executable / "custom", good);
         write_script(l.resources / "bin" / "ffmpeg", good);
       },
       [](const Layout& l) { return (l.executable / "custom").string(); }},
      {"blank variable ignored", [](const Layout&) { return std::string(" \t\xE3\x80\x80"); },
       [&](const Layout& l) { write_script(l.resources / "bin" / "ffmpeg", good); },
       [](const Layout& l) { return (l.resources / "bin" / "ffmpeg").string(); }},
      {"variable used untrimmed", [](const Layout& l) { return (l.executable / "custom").string() + " "; },
       [&](const Layout& l) {
         // The file exists without the trailing space. Trimming the variable would therefore find
         // it, and getting the resource copy instead shows that the value is used as given. Only a
         // value that is blank throughout is ignored, and U+3000 counts as blank.
         write_script(l.executable / "custom", good);
         write_script(l.resources / "ffmpeg", good);
       },
       [](const Layout& l) { return (l.resources / "ffmpeg").string(); }},
      {"variable as a bare name on the search path", [](const Layout&) { return std::string("my-ffmpeg"); },
       [&](const Layout& l) {
         // The answer is the bare name itself, not the path found for it, so the later run
         // searches PATH again.
         write_script(l.search / "my-ffmpeg", good);
         write_script(l.resources / "bin" / "ffmpeg", good);
       },
       [](const Layout&) { return std::string("my-ffmpeg"); }},
      {"missing variable target skipped", [](const Layout& l) { return (l.executable / "absent").string(); },
       [&](const Layout& l) { write_script(l.executable / "ffmpeg", good); },
       [](const Layout& l) { return (l.executable / "ffmpeg").string(); }},
      {"not executable skipped", unset,
       [&](const Layout& l) {
         write_script(l.resources / "bin" / "ffmpeg", good, /*executable=*/false);
         write_script(l.resources / "ffmpeg", good);
       },
       [](const Layout& l) { return (l.resources / "ffmpeg").string(); }},
      {"failing -version skipped", unset,
       [&](const Layout& l) {
         // One probe exits with 1 and the next dies by a signal; neither proves a usable program,
         // so both are passed over.
         write_script(l.resources / "bin" / "ffmpeg", "exit 1");
         write_script(l.resources / "ffmpeg", "kill -9 $$");
         write_script(l.executable / "bin" / "ffmpeg", good);
       },
       [](const Layout& l) { return (l.executable / "bin" / "ffmpeg").string(); }},
      {"folder named ffmpeg skipped", unset,
       [&](const Layout& l) {
         // A folder normally carries execute bits too, so a test of the permission bits alone
         // would accept it.
         fs::create_directories(l.resources / "bin" / "ffmpeg");
         write_script(l.executable / "ffmpeg", good);
       },
       [](const Layout& l) { return (l.executable / "ffmpeg").string(); }},
      {"no resource folder", unset,
       [&](const Layout& l) {
         // This copy works, but paths.resources is left empty for this case, so it must not be
         // found.
         write_script(l.resources / "bin" / "ffmpeg", good);
         write_script(l.executable / "bin" / "ffmpeg", good);
       },
       [](const Layout& l) { return (l.executable / "bin" / "ffmpeg").string(); }, /*no_resources=*/true},
      {"bare name on the search path last", unset, [&](const Layout& l) { write_script(l.search / "ffmpeg", good); },
       [](const Layout&) { return std::string("ffmpeg"); }},
      {"none found", unset, [](const Layout&) {}, [](const Layout&) { return std::optional<std::string>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    const Layout layout{root / "share", root / "exe", root / "path"};
    for (const auto& folder : {layout.resources, layout.executable, layout.search}) fs::create_directories(folder);
    c.setup(layout);
    // Both variables are set only after the setup has written its scripts, and they are replaced
    // again for each case.
    ScopedEnv variable("ZELK_FFMPEG_PATH", c.env(layout));
    // PATH holds nothing but the test's own folder, so an ffmpeg installed on the machine cannot
    // be picked up. The probe scripts get by with shell built-ins for the same reason.
    ScopedEnv search("PATH", layout.search.string());
    AppPaths paths;
    paths.resources = c.no_resources ? fs::path() : layout.resources;
    paths.executable_dir = layout.executable;
    EXPECT_EQ(resolve_ffmpeg_binary(paths), c.expected(layout));
  }
}

TEST(FfmpegJob, H264EncoderMissingThenMpeg4MakesTheClip) {
  TempFolder folder;
  const fs::path record = folder / "runs.txt";
  const fs::path ffmpeg = folder / "ffmpeg";
  // Fails while a stale file sits at the output, to prove each attempt starts from nothing.
  write_fake_ffmpeg(ffmpeg, record,
                    "[ -e \"$out\" ] && { echo stale >&2; exit 1; }\n"
                    "[ \"$enc\" = libx264 ] && { echo \"Unknown encoder '$enc'\" >&2; exit 8; }\n"
                    "printf clip > \"$out\"");
  const fs::path output = folder / "out.mp4";
  // With this file left in place the script would answer "stale" and exit 1 for both encoders. The
  // expected path is: file removed, libx264 exits with 8, mpeg4 writes the four bytes "clip".
  write_file(output, "stale");
  const TrimJob job{output.string(), "/in.mp4", "0.000", "1.000", ffmpeg.string()};

  const auto outcome = run_trim_job(job);
  // The message after << is evaluated only when the assertion fails, and then the variant holds
  // the error text, so the std::get cannot throw.
  ASSERT_TRUE(std::holds_alternative<TrimVideoResult>(outcome)) << std::get<std::string>(outcome);
  const auto& clip = std::get<TrimVideoResult>(outcome);
  EXPECT_EQ(clip.output_path, output.string());
  EXPECT_EQ(clip.size_bytes, 4u);
  EXPECT_EQ(clip.strategy, "accurate-transcode");
  const auto runs = recorded_runs(record);
  // Two runs must be certain before runs[0] and runs[1] are read, so this one has to stop the
  // test.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], ffmpeg_trim_arguments(job, "libx264"));
  EXPECT_EQ(runs[1], ffmpeg_trim_arguments(job, "mpeg4"));
}

TEST(FfmpegJob, FailuresAndEmptyResults) {
  struct Case {
    std::string name;
    std::string behaviour;
    std::string expected;
    std::size_t runs;
  };
  // Only a failed run leads to the next encoder. Exit status 0 ends the attempts even if the file
  // is empty or absent, hence one run in the last two cases and two in the first.
  const std::vector<Case> cases = {
      {"both encoders fail: the mpeg4 text wins", "echo partial > \"$out\"; echo \"encoder $enc broke\" >&2; exit 1",
       "视频裁剪失败：encoder mpeg4 broke", 2},
      {"success with an empty file is not retried", ": > \"$out\"", "视频裁剪结果为空", 1},
      {"success without an output file", "exit 0", "无法读取裁剪结果：No such file or directory (os error 2)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path record = folder / "runs.txt";
    write_fake_ffmpeg(folder / "ffmpeg", record, c.behaviour);
    const fs::path output = folder / "out.mp4";
    const auto outcome = run_trim_job({output.string(), "/in.mp4", "0.000", "1.000", (folder / "ffmpeg").string()});
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), c.expected);
    // Holds for all three cases: the partial file of a failed encoder and the empty file of a
    // successful one are both removed before the error is returned.
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(recorded_runs(record).size(), c.runs);
  }
}

TEST(FfmpegShutdownDeathTest, RunningProcessesEndAndNoNewOnesStart) {
  // The shutdown makes the whole process refuse later runs, so it has to happen in a child
  // process. The threadsafe style starts the test binary afresh for that child, which suits a body
  // that creates a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempFolder folder;
  const fs::path started = folder / "started";
  const fs::path script = folder / "ffmpeg";
  // exec turns the shell into sleep, so the process that run_ffmpeg started is the one to be
  // ended, with no grandchild left holding the pipes open. The started file tells the test that
  // the child is up.
  write_script(script, "echo up > '" + started.string() + "'; exec /bin/sleep 60");
  // The body waits for the started file so that the termination meets a running child. A sleep of
  // 60 seconds against a limit of 10 shows that the child was ended and did not finish by itself.
  // It dies without output, hence the unknown-error text, and a later run is refused with
  // ECANCELED (125). Exit code 0 stands for all three checks together.
  EXPECT_EXIT(
      {
        std::optional<std::string> result;
        std::thread trim([&] { result = run_ffmpeg(script.string(), {}); });
        while (!fs::exists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto begin = std::chrono::steady_clock::now();
        terminate_running_ffmpeg();
        trim.join();
        const bool prompt = std::chrono::steady_clock::now() - begin < std::chrono::seconds(10);
        const bool ended = result == std::optional<std::string>("视频裁剪失败：未知错误");
        const bool refused = run_ffmpeg(script.string(), {}) ==
                             std::optional<std::string>("无法启动视频裁剪引擎：Operation canceled (os error 125)");
        std::exit(prompt && ended && refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zelk
