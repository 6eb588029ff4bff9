// Media results: real files, the same bytes for the same request under another operation id.
#include <gtest/gtest.h>

#include <cstring>

#include "generation_fixture.hpp"

namespace zelk::localcloud::testing {
namespace {

// Copies the bytes, since the offset need not be aligned for a direct read. They are taken in the
// machine's own order, which matches the file on little-endian hosts: 22 56 00 00 gives 22050. The
// caller must make sure that four bytes exist at the offset.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
  std::uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, 2);
  return value;
}

// The WAV header fields a player reads, and that the data chunk holds the rest of the file.
void expect_wav(const std::string& wav) {
  // Everything below reads at fixed offsets, the last of them ending at byte 44, so a shorter file
  // must stop here.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The form type and the id of the first chunk stand next to each other, so one comparison covers
  // both.
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(le16(wav, 20), 1);  // PCM
  EXPECT_EQ(le16(wav, 22), 1);  // mono
  EXPECT_EQ(le32(wav, 24), 22050u);
  EXPECT_EQ(le16(wav, 34), 16);
  EXPECT_EQ(wav.substr(36, 4), "data");
  // The samples begin right after the 44 byte header. No other chunk may follow them, or this size
  // would be too small.
  EXPECT_EQ(le32(wav, 40), wav.size() - 44);
  // The RIFF size leaves out its own field and the tag before it, 8 bytes together.
  EXPECT_EQ(le32(wav, 4), wav.size() - 8);
}

TEST_F(GenerationTest, SpeechIsAWavOfTheTextLengthChargedOnceAndRecoverableById) {
  const json body = {{"model", "minimax-speech-2.6-hd"}, {"input", "你好，世界，这是一段测试语音"}, {"speed", 1}};
  const auto first = submit("/api/ai/audio/speech", body, "sp-1");
  ASSERT_EQ(first->status, 200) << first->body;
  const std::string url = body_of(first)["data"]["url"];
  // The same id again must return the first result and not make a new file.
  EXPECT_EQ(body_of(submit("/api/ai/audio/speech", body, "sp-1"))["data"]["url"], url);
  EXPECT_EQ(body_of(first)["zelkBilling"]["pointsConsumed"], 3);
  // 1000 less one charge of 3, although the request was sent twice.
  EXPECT_EQ(balance(), 997);
  const auto recovered = body_of(server.get("/api/ai/requests/sp-1", token));
  EXPECT_EQ(recovered["status"], "succeeded");
  EXPECT_EQ(recovered["data"]["url"], url);

  const std::string wav = fetch(url);
  expect_wav(wav);
  // A new id makes a new job, yet the same request must give the same bytes. This compares
  // contents, not addresses.
  const std::string again = fetch(body_of(submit("/api/ai/audio/speech", body, "sp-2"))["data"]["url"]);
  EXPECT_EQ(again, wav);
  json longer = body;
  // 300 characters against 14, enough for the audio to be clearly longer.
  longer["input"] = std::string(300, 'a');
  const std::string long_wav = fetch(body_of(submit("/api/ai/audio/speech", longer, "sp-3"))["data"]["url"]);
  expect_wav(long_wav);
  EXPECT_GT(long_wav.size(), wav.size());
}

TEST_F(GenerationTest, MusicGivesTwoSixSecondClipsAndStemsNameTheirParts) {
  // Called before submitting so that the jobs finish within the polling below.
  fast_jobs();
  const json body = {{"model", "suno_music"}, {"prompt", "海边的夏天"}, {"tags", "pop"}, {"mv", "chirp-fenix"}};
  const auto submitted = submit("/api/ai/suno/submit/music", body, "mu-1");
  ASSERT_EQ(submitted->status, 200) << submitted->body;
  const std::string task = body_of(submitted)["task_id"];
  const auto done = poll("/api/ai/suno/fetch/" + task, [](const json& b) { return b["status"] == "succeeded"; });
  ASSERT_EQ(done["data"].size(), 2u);
  for (const auto& clip : done["data"]) {
    EXPECT_EQ(clip["duration"], 6.0);
    EXPECT_EQ(clip["tags"], "pop");
    const std::string wav = fetch(clip["audio_url"]);
    expect_wav(wav);
    // 6 seconds of 22050 samples at 2 bytes each, 264600 bytes.
    EXPECT_EQ(le32(wav, 40), 6u * 22050 * 2);
  }

  // Stems are made from an earlier song, so that job must have succeeded first; its task id is
  // sent under both names.
  const json stems = {{"model", "suno_music"}, {"action", "stems"}, {"source_task_id", task}, {"task_id", task}};
  const std::string stem_task = body_of(submit("/api/ai/suno/submit/music", stems, "mu-2"))["task_id"];
  const auto parts = poll("/api/ai/suno/fetch/" + stem_task, [](const json& b) { return b["status"] == "succeeded"; });
  ASSERT_EQ(parts["data"].size(), 2u);
  EXPECT_EQ(parts["data"][0]["stem_type"], "Lead Vocal");
  EXPECT_EQ(parts["data"][1]["stem_type"], "Instrumental");
  // The song and the stems cost 20 each, which leaves 960.
  EXPECT_EQ(balance(), 1000 - 2 * 20);
}

TEST_F(GenerationTest, VideoIsAnMp4OfTheAskedSizeAndLengthWithTheSameBytesEachTime) {
  fast_jobs();
  const json body = {{"model", "seedance-2.0"}, {"prompt", "waves"}, {"size", "320x240"}, {"duration", 2}};
  std::vector<std::string> files;
  // Two operation ids with one body, so two separate jobs are rendered and their files can be
  // compared.
  for (const char* op : {"v-1", "v-2"}) {
    const auto submitted = submit("/api/ai/videos/generations", body, op);
    ASSERT_EQ(submitted->status, 200) << submitted->body;
    // Polling stops at any state that is no longer pending, so a failed job is reported at once
    // with its full answer instead of running out the wait.
    const auto done = poll("/api/ai/videos/" + body_of(submitted)["task_id"].get<std::string>(),
                           [](const json& b) { return b["status"] != "queued" && b["status"] != "processing"; });
    ASSERT_EQ(done["status"], "completed") << done.dump();
    EXPECT_EQ(done["resolution"], "320x240");
    files.push_back(fetch(done["video_url"]));
  }
  EXPECT_EQ(files[0], files[1]);

  const auto path = data.path() / "probe.mp4";
  {
    // ffprobe reads from disk, so the bytes are written out, and the file is closed first so that
    // buffered data is really there.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(files[0].data(), 1, files[0].size(), out);
    std::fclose(out);
  }
  // With the wrappers off, ffprobe prints plain key=value lines. Duration is asked of the
  // container only, so there is a single duration line to find.
  const auto [status, output] =
      run_program_output({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height:format=duration",
                          "-of", "default=noprint_wrappers=1", path.string()});
  ASSERT_EQ(status, 0) << "ffprobe is needed (scripts/setup installs ffmpeg)";
  EXPECT_NE(output.find("codec_name=mpeg4"), std::string::npos) << output;
  EXPECT_NE(output.find("codec_name=aac"), std::string::npos) << output;
  // Matched as two adjacent lines, which ties both numbers to the same stream.
  EXPECT_NE(output.find("width=320\nheight=240"), std::string::npos) << output;
  const auto at = output.find("duration=");
  ASSERT_NE(at, std::string::npos) << output;
  // "duration=" is 9 characters long, and stod stops at the end of the number. The tolerance
  // allows for audio frames that do not end exactly at 2 seconds.
  EXPECT_NEAR(std::stod(output.substr(at + 9)), 2.0, 0.1);
}

}  // namespace
}  // namespace zelk::localcloud::testing
