// Trims with the installed FFmpeg, on fixtures generated for the run.

#include <gtest/gtest.h>

#include "commands/ffmpeg.hpp"
#include "commands/mp4_samples.hpp"
#include "commands/trim_video.hpp"
#include "trim_test_support.hpp"

namespace zelk {
namespace {

using namespace zelk::testing;

// `ffmpeg` and `ffprobe` come from the search path (scripts/setup installs them).
void generate(const std::vector<std::string>& arguments) {
  // "-y" lets FFmpeg overwrite without asking, since nobody is there to answer a prompt.
  std::vector<std::string> all = {"-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const auto error = run_ffmpeg("ffmpeg", all);
  // A fatal assertion returns from this function only; the caller carries on with its next
  // statement.
  ASSERT_EQ(error, std::nullopt) << "fixture generation failed";
}

struct Probe {
  std::vector<std::string> codecs;  // "video:h264:yuv420p", "audio:aac", in stream order
  double duration = 0;
};

// Has ffprobe write its findings as JSON to a file in scratch and parses that file. The file name
// is fixed, so each call replaces the report of the one before.
Probe probe(const fs::path& file, const fs::path& scratch) {
  const fs::path report = scratch / "probe.json";
  const auto error =
      run_ffmpeg("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,pix_fmt:format=duration", "-of",
                             "json", "-o", report.string(), file.string()});
  EXPECT_EQ(error, std::nullopt);
  const Json json = Json::parse(read_file(report));
  Probe result;
  for (const auto& stream : json.at("streams"))
    result.codecs.push_back(stream.at("codec_type").get<std::string>() + ":" +
                            stream.at("codec_name").get<std::string>() +
                            (stream.contains("pix_fmt") ? ":" + stream.at("pix_fmt").get<std::string>() : ""));
  // ffprobe writes the duration as a JSON string, so it is read as text and then converted.
  result.duration = std::stod(json.at("format").at("duration").get<std::string>());
  return result;
}

class RealFfmpegTrim : public ::testing::Test {
 protected:
  // Encoding is slow, so the fixtures are made once and shared by the tests of this suite. Tests
  // must therefore leave the sources alone and choose output names that do not clash with another
  // test's.
  static void SetUpTestSuite() {
    // Held through a pointer so that TearDownTestSuite decides when the folder and the clips in it
    // are deleted.
    folder_ = new TempFolder();
    const fs::path videos = *folder_ / "project" / "assets" / "videos";
    fs::create_directories(videos);
    // Two seconds of H.264 with AAC, and a 4:4:4 VP9 WebM without audio (H.264 would keep its
    // chroma unless told otherwise): small frames keep it quick.
    generate({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
              "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a",
              "aac", "-shortest", (videos / "h264-aac.mp4").string()});
    generate({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1.5", "-c:v", "libvpx-vp9", "-deadline",
              "realtime", "-cpu-used", "8", "-b:v", "200k", "-pix_fmt", "yuv444p", (videos / "vp9.webm").string()});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // The scopes belong to the fixture object, which is new for each test, so the grant has to be
  // repeated here.
  void SetUp() override { scopes_.file_system.allow(project(), PathScope::Reach::Recursive); }

  static fs::path project() { return *folder_ / "project"; }
  static fs::path videos() { return project() / "assets" / "videos"; }

  // Runs the real command body with paths below the videos folder. Index 0 is enough because this
  // registry is filled by register_trim_commands alone.
  CommandResult trim(const std::string& source, const std::string& output, double start, double end) {
    CommandRegistry registry;
    register_trim_commands(registry);
    CommandServices services{scopes_, paths_};
    const Json args = {{"projectDir", project().string()},
                       {"inputPath", (videos() / source).string()},
                       {"outputPath", (videos() / output).string()},
                       {"startSeconds", start},
                       {"endSeconds", end}};
    return registry.at(0).body(CommandArgs(args), services);
  }

  static TempFolder* folder_;
  ShellScopes scopes_;
  AppPaths paths_;
  // Removes an override inherited from the environment while a test runs and restores it
  // afterwards, so the result does not depend on the caller's shell.
  ScopedEnv no_override_{"ZELK_FFMPEG_PATH", std::nullopt};
};

TempFolder* RealFfmpegTrim::folder_ = nullptr;

// Checks each clip twice: the command's own answer against the file on disk, and the file's
// streams against what ffprobe reports. The WebM source has no sound, so its clip must have a
// video stream only, and its 4:4:4 chroma must come out as yuv420p.
TEST_F(RealFfmpegTrim, ClipsAreTranscodedToH264WithTheirAudio) {
  struct Case {
    std::string source, output;
    double start, end;
    std::vector<std::string> codecs;
  };
  const std::vector<Case> cases = {
      {"h264-aac.mp4", "clip-a.mp4", 0.5, 1.5, {"video:h264:yuv420p", "audio:aac"}},
      {"vp9.webm", "clip-b.mp4", 0.25, 1.25, {"video:h264:yuv420p"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const auto result = trim(c.source, c.output, c.start, c.end);
    ASSERT_TRUE(result.is_ok()) << result.error_text();
    const fs::path clip = videos() / c.output;
    EXPECT_EQ(result.value().at("outputPath"), clip.string());
    EXPECT_EQ(result.value().at("sizeBytes").get<std::uint64_t>(), fs::file_size(clip));
    EXPECT_EQ(mp4_has_video_samples(clip), true);
    const Probe info = probe(clip, folder_->path());
    EXPECT_EQ(info.codecs, c.codecs);
    // Frames and audio packets have fixed lengths, so a cut rarely lands on the exact time; 0.25
    // to 1.25 has to give 1.0 within a tenth of a second.
    EXPECT_NEAR(info.duration, c.end - c.start, 0.1);
  }
}

// A span with nothing to show must be an error with its own text, and the output must be gone.
// Both cases use the same output name, so a file left by the first would also get in the way of
// the second.
TEST_F(RealFfmpegTrim, StartAtOrPastTheEndIsAnEmptyResult) {
  // The first source lasts 2 seconds and starts exactly at its end; the second lasts 1.5 and
  // starts well past it.
  const std::vector<std::tuple<std::string, double, double>> cases = {
      {"h264-aac.mp4", 2.0, 3.0},  // audio padding may survive, but not a single frame
      {"vp9.webm", 3.0, 4.0},
  };
  for (const auto& [source, start, end] : cases) {
    SCOPED_TRACE(source + " from " + std::to_string(start));
    const auto result = trim(source, "empty.mp4", start, end);
    ASSERT_FALSE(result.is_ok());
    EXPECT_EQ(result.error_text(), kTrimResultEmptyText);
    EXPECT_FALSE(fs::exists(videos() / "empty.mp4"));
  }
}

}  // namespace
}  // namespace zelk
