// Voice cloning (cloud and relay) and trusted assets.
#include <gtest/gtest.h>

#include "accounts/credentials.hpp"
#include "generation_fixture.hpp"
#include "http/url_coding.hpp"

namespace zelk::localcloud::testing {
namespace {

// 28 bytes long, a length the relay test expects in the recorded upload, so the two must change
// together.
const std::string kSample = "RIFF....WAVEfmt sample bytes";

class VoiceTest : public GenerationTest {
 protected:
  // The model goes in the query and the name in a header, both percent-encoded so that a name such
  // as 我的声音.WAV travels as plain ASCII. The content type stays audio/wav whatever the name says.
  httplib::Result upload(const std::string& model, const std::string& name, const std::string& bytes) {
    return server.client().Post("/api/ai/voice-clone/upload?model=" + percent_encode(model),
                                {{"Authorization", "Bearer " + token}, {"X-Zelk-File-Name", percent_encode(name)}},
                                bytes, "audio/wav");
  }
  json clone_body(const std::string& file_id, const std::string& voice_id) {
    return {{"model", "minimax-speech-2.6-hd"},
            {"file_id", file_id},
            {"voice_id", voice_id},
            {"text", "试听一下"},
            {"need_noise_reduction", true},
            {"need_volume_normalization", true}};
  }
};

// Follows one sample from upload to paid voice, then repeats the request under the same operation
// id to show that the repeat returns the first audio address and costs nothing.
TEST_F(VoiceTest, ASampleUploadedOnARouteMakesAVoiceThereChargedOnce) {
  // The upper-case extension must pass, so the check on it may not depend on case.
  const auto uploaded = upload("minimax-speech-2.6-hd", "我的声音.WAV", kSample);
  ASSERT_EQ(uploaded->status, 200) << uploaded->body;
  const auto sample = body_of(uploaded);
  const std::string file_id = sample["file_id"];
  EXPECT_EQ(sample["zelkRoute"]["routeId"], "speech-primary");
  EXPECT_EQ(sample["zelkRoute"]["provider"], "localcloud");
  EXPECT_EQ(sample["zelkRoute"]["providerModel"], "speech-2.6-hd");

  // Pins the clone to the route the sample was uploaded on; another route id is refused with
  // route_mismatch in the next test.
  const httplib::Headers pinned = {{"X-Zelk-Route-Mode", "pinned"}, {"X-Zelk-Route-Id", "speech-primary"}};
  const auto made = submit("/api/ai/voice-clone", clone_body(file_id, "Voice0001"), "vc-1", pinned);
  ASSERT_EQ(made->status, 200) << made->body;
  const auto voice = body_of(made);
  EXPECT_EQ(voice["base_resp"]["status_code"], 0);
  EXPECT_EQ(voice["zelkBilling"]["routeId"], "speech-primary");
  EXPECT_EQ(voice["zelkBilling"]["pointsConsumed"], 50);
  EXPECT_EQ(fetch(voice["demo_audio"]).substr(0, 4), "RIFF");
  EXPECT_EQ(body_of(submit("/api/ai/voice-clone", clone_body(file_id, "Voice0001"), "vc-1", pinned))["demo_audio"],
            voice["demo_audio"]);
  // Two charges of 50 points would leave 900. 950 shows a start of 1000 and a single charge.
  EXPECT_EQ(balance(), 950);
  EXPECT_EQ(body_of(server.get("/api/ai/requests/vc-1", token))["data"]["url"], voice["demo_audio"]);
}

// Goes through the refusals of both steps and then the nearest accepted values, so the size and
// length limits are held from both sides.
TEST_F(VoiceTest, BadSamplesVoiceIdsFilesAndRoutesAreRefusedWithCodes) {
  const std::string file_id = body_of(upload("minimax-speech-2.6-hd", "a.mp3", kSample))["file_id"];
  struct UploadCase {
    std::string model, name, bytes;
    int status;
    std::string code;
  };
  // Each row departs from a valid upload in one point. a.ogg carries the same bytes and content
  // type as the accepted a.mp3, so the name decides. The large sample is 20 * 1024 * 1024 + 1 =
  // 20971521 bytes, one past the limit.
  const std::vector<UploadCase> uploads = {
      {"minimax-speech-2.6-hd", "a.ogg", kSample, 400, "unsupported_voice_sample"},
      {"minimax-speech-2.6-hd", "a.wav", "", 400, "empty_voice_sample"},
      {"minimax-speech-2.6-hd", "a.m4a", std::string(20 * 1024 * 1024 + 1, 'x'), 413, "voice_sample_too_large"},
      {"doubao-seed-audio-1.0", "a.wav", kSample, 400, "voice_clone_unsupported"},
      {"nope", "a.wav", kSample, 400, "unknown_model"},
  };
  for (const auto& c : uploads) {
    SCOPED_TRACE(c.model + " " + c.name);
    const auto res = upload(c.model, c.name, c.bytes);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(body_of(res)["error"], c.code) << res->body;
  }
  // Exactly 20971520 bytes is still accepted, so the limit is inclusive.
  EXPECT_EQ(upload("minimax-speech-2.6-hd", "a.m4a", std::string(20 * 1024 * 1024, 'x'))->status, 200);

  struct CloneCase {
    json body;
    httplib::Headers headers;
    std::string code;
  };
  const std::vector<CloneCase> clones = {
      {clone_body(file_id, "Voice01"), {}, "invalid_voice_id"},    // 7 characters
      {clone_body(file_id, "Voice001-"), {}, "invalid_voice_id"},  // ends with "-"
      {clone_body(file_id, "1Voice001"), {}, "invalid_voice_id"},  // starts with a digit
      {clone_body("vs_unknown", "Voice0001"), {}, "unknown_file_id"},
      {clone_body(file_id, "Voice0001"), {{"X-Zelk-Route-Id", "speech-other"}}, "route_mismatch"},
  };
  for (const auto& c : clones) {
    SCOPED_TRACE(c.body.dump());
    // The cases share the id vc-bad yet expect different codes, so a refused request must not be
    // remembered as the answer for its id.
    const auto res = submit("/api/ai/voice-clone", c.body, "vc-bad", c.headers);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(body_of(res)["error"], c.code) << res->body;
  }
  // Eight characters starting with a letter and ending with a digit pass.
  EXPECT_EQ(submit("/api/ai/voice-clone", clone_body(file_id, "Voice001"), "vc-ok")->status, 200);
  // Only vc-ok was charged: 1000 - 50 = 950. The refused clones cost nothing.
  EXPECT_EQ(balance(), 950);
}

// Runs the same two steps through the relay's own paths and bearer key, where a repeat is
// recognised by the Idempotency-Key header.
TEST_F(VoiceTest, RelayTakesAMultipartSampleAndClonesByIdempotencyKey) {
  const httplib::Headers key = {{"Authorization", "Bearer zelk-local-relay"}};
  const httplib::MultipartFormDataItems form = {{"purpose", "voice_clone", "", ""},
                                                {"file", kSample, "me.wav", "audio/wav"}};
  const auto uploaded = server.client().Post("/relay/v1/files/upload", key, form);
  ASSERT_EQ(uploaded->status, 200) << uploaded->body;
  const std::string file_id = body_of(uploaded)["file"]["file_id"];
  const auto recorded = body_of(server.get("/__test__/requests?path=/relay/v1/files/upload"))["items"][0];
  // Arrays compare in order: the form sends purpose first, but the record lists file first. The
  // file part is recorded by its size, 28 bytes, and the plain field also by its value,
  // voice_clone, 11 bytes.
  EXPECT_EQ(recorded["fields"],
            json::parse(R"([{"name":"file","size":28,"filename":"me.wav","contentType":"audio/wav"},)"
                        R"({"name":"purpose","size":11,"value":"voice_clone"}])"));

  httplib::Headers clone = key;
  clone.emplace("Idempotency-Key", "rv-1");
  const json body = clone_body(file_id, "RelayVoice1");
  const auto made = server.client().Post("/relay/v1/voice_clone", clone, body.dump(), "application/json");
  ASSERT_EQ(made->status, 200) << made->body;
  EXPECT_EQ(body_of(made)["base_resp"]["status_code"], 0);
  EXPECT_EQ(fetch(body_of(made)["demo_audio"]).substr(0, 4), "RIFF");
  // Sends the same key and body again; the equal audio address shows that the first answer is
  // reused.
  const auto again = server.client().Post("/relay/v1/voice_clone", clone, body.dump(), "application/json");
  EXPECT_EQ(body_of(again)["demo_audio"], body_of(made)["demo_audio"]);
  EXPECT_EQ(body_of(server.get("/__test__/requests?path=/relay/v1/voice_clone"))["items"][0]["idempotencyKey"], "rv-1");
  // A cloud account cannot use the relay's sample.
  EXPECT_EQ(body_of(submit("/api/ai/voice-clone", body, "vc-x"))["error"], "unknown_file_id");
}

class AssetTest : public GenerationTest {
 protected:
  // The defaults make an upload that the video-full route accepts, so a case can break one rule at
  // a time. The file name stays .png whatever the type.
  httplib::Result upload(const std::string& route, const std::string& moderation = "default",
                         const std::string& type = "image/png") {
    return server.client().Post("/api/ai/assets/upload",
                                {{"Authorization", "Bearer " + token},
                                 {"X-Zelk-Model", "seedance-2.0"},
                                 {"X-Zelk-Route-Id", route},
                                 {"X-Zelk-File-Name", percent_encode("人物.png")},
                                 {"X-Zelk-Asset-Moderation", moderation}},
                                std::string("\x89PNG asset bytes"), type);
  }
  // Returns only the body, so a refusal shows up in its error field and not as an HTTP status.
  json status(const std::string& route, const std::string& asset_id) {
    return body_of(submit("/api/ai/assets/get", {{"model", "seedance-2.0"}, {"assetId", asset_id}}, "",
                          {{"X-Zelk-Route-Id", route}}));
  }
  httplib::Result video_with(const std::string& asset_id, const std::string& op) {
    return submit("/api/ai/videos/generations",
                  {{"model", "seedance-2.0"},
                   {"prompt", "walk"},
                   {"media_inputs", {{{"type", "image"}, {"url", "asset://" + asset_id}, {"role", "reference"}}}}},
                  op);
  }
};

TEST_F(AssetTest, AnAssetIsPendingThenReadyOnItsRouteAndUsableAsAReference) {
  // Set before the upload so that this asset's review takes 300 ms; the pending checks have to run
  // inside that time.
  ASSERT_EQ(server.post_json("/__test__/assets", {{"durationMs", 300}})->status, 200);
  const auto uploaded = upload("video-full", "skip");
  ASSERT_EQ(uploaded->status, 200) << uploaded->body;
  const std::string id = body_of(uploaded)["assetId"];
  EXPECT_EQ(body_of(uploaded)["status"], "pending");
  EXPECT_EQ(status("video-full", id)["status"], "pending");
  EXPECT_EQ(body_of(video_with(id, "av-0"))["error"], "asset_not_ready");
  const auto ready = poll("/__test__/assets", [](const json& b) { return b["items"][0]["status"] == "ready"; });
  EXPECT_EQ(ready["items"][0]["moderation"], "skip");
  EXPECT_EQ(status("video-full", id)["status"], "ready");
  // The same id is unknown on another route, so an asset belongs to the route it was uploaded on.
  EXPECT_EQ(status("video-basic", id)["error"], "asset_not_found");
  EXPECT_EQ(video_with(id, "av-1")->status, 200);
}

// A review of 0 ms is over by the first status request, so no polling is needed. The configured
// message must reach the caller unchanged.
TEST_F(AssetTest, AFailedReviewIsFinalAndItsAssetIsNoReference) {
  ASSERT_EQ(
      server.post_json("/__test__/assets", {{"durationMs", 0}, {"outcome", "failed"}, {"message", "含有人脸"}})->status,
      200);
  const std::string id = body_of(upload("video-full"))["assetId"];
  const auto answer = status("video-full", id);
  EXPECT_EQ(answer["status"], "failed");
  EXPECT_EQ(answer["message"], "含有人脸");
  // A failed asset gets the same code as a pending one.
  EXPECT_EQ(body_of(video_with(id, "af-1"))["error"], "asset_not_ready");
}

TEST_F(AssetTest, UploadsTheRouteCannotReviewAreRefused) {
  struct Case {
    std::string route, moderation, type, code;
  };
  // Each row breaks one rule and is otherwise a valid upload, so the expected code has a single
  // cause.
  const std::vector<Case> cases = {
      {"video-basic", "default", "image/png", "asset_certification_unsupported"},
      {"no-such-route", "default", "image/png", "unknown_route"},
      {"video-full", "strict", "image/png", "asset_moderation_unsupported"},
      {"video-full", "default", "text/plain", "invalid_asset_type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route + " " + c.moderation + " " + c.type);
    const auto res = upload(c.route, c.moderation, c.type);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(body_of(res)["error"], c.code) << res->body;
  }
  // A refused upload leaves no asset record behind.
  EXPECT_TRUE(body_of(server.get("/__test__/assets"))["items"].empty());
}

}  // namespace
}  // namespace zelk::localcloud::testing
