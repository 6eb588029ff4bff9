/*
 * Checks the manifest's text form in both directions. The writer's output is compared byte for
 * byte with a literal, string escaping is tried on its own, and written text is decoded again and
 * must give an equal manifest. The reader then gets hand-made JSON, which two small builders
 * assemble around the part that varies. The last test shows that arrays in field order decode to
 * the same manifest as objects with named members.
 */
#include "commands/portable_manifest.hpp"

#include <gtest/gtest.h>

namespace zelk {
namespace {

PortableProjectManifest sample_manifest() {
  PortableProjectManifest manifest;
  manifest.kind = std::string(kPortableProjectKind);
  manifest.version = 1;
  manifest.created_at = "2025-03-01T08:30:00.000Z";
  // The name mixes multi-byte text, quotes, a backslash and a line feed, so one field exercises
  // raw UTF-8 and three escapes in the writer and, through the round trip, in the reader.
  manifest.project.name = "旅行 \"Trip\" \\ 1\n";
  manifest.assets.push_back({"assets/images/a.png", 1234, std::string(64, 'a'), "image/png"});
  // The size is 2^64-1, the largest unsigned 64-bit value. A detour through a double would round
  // it to 2^64 and show up in the byte comparison.
  manifest.assets.push_back({"assets/videos/b.mp4", 18446744073709551615ULL, std::string(64, 'b'), "video/mp4"});
  return manifest;
}

TEST(PortableManifest, WriterProducesTheExactPrettyBytes) {
  const std::string expected =
      "{\n"
      "  \"kind\": \"zelk-ai-studio-portable-project\",\n"
      "  \"version\": 1,\n"
      "  \"createdAt\": \"2025-03-01T08:30:00.000Z\",\n"
      "  \"project\": {\n"
      "    \"name\": \"旅行 \\\"Trip\\\" \\\\ 1\\n\"\n"
      "  },\n"
      "  \"assets\": [\n"
      "    {\n"
      "      \"path\": \"assets/images/a.png\",\n"
      "      \"sizeBytes\": 1234,\n"
      "      \"sha256\": \"" + std::string(64, 'a') + "\",\n"
      "      \"mimeType\": \"image/png\"\n"
      "    },\n"
      "    {\n"
      "      \"path\": \"assets/videos/b.mp4\",\n"
      "      \"sizeBytes\": 18446744073709551615,\n"
      "      \"sha256\": \"" + std::string(64, 'b') + "\",\n"
      "      \"mimeType\": \"video/mp4\"\n"
      "    }\n"
      "  ]\n"
      "}";
  EXPECT_EQ(encode_portable_manifest(sample_manifest()), expected);

  PortableProjectManifest empty = sample_manifest();
  empty.assets.clear();
  empty.project.name = "Trip";
  const std::string written = encode_portable_manifest(empty);
  EXPECT_TRUE(written.ends_with("  },\n  \"assets\": []\n}")) << written;
}

TEST(PortableManifest, StringsEscapeOnlyWhatJsonRequires) {
  // The slash and the DEL byte 0x7f pass through unchanged, since JSON requires escapes just for
  // quotes, backslashes and control characters below 0x20.
  EXPECT_EQ(json_string_literal("a/b\x7f"), "\"a/b\x7f\"");
  EXPECT_EQ(json_string_literal("\b\t\n\f\r\x01\x1f"), "\"\\b\\t\\n\\f\\r\\u0001\\u001f\"");
  EXPECT_EQ(json_string_literal("工程"), "\"工程\"");
}

TEST(PortableManifest, EverythingWrittenReadsBackEqual) {
  const PortableProjectManifest manifest = sample_manifest();
  EXPECT_EQ(decode_portable_manifest(encode_portable_manifest(manifest)), manifest);
}

// The digest here is three letters long and still decodes: the reader wants text in this field,
// not 64 digits.
std::string asset_object(const std::string& extra = "") {
  return R"({"path":"assets/a.png","sizeBytes":3,"sha256":"abc","mimeType":"image/png")" + extra + "}";
}

// Version and assets are pasted in as raw JSON, which lets a row pass 1e0, a quoted number or
// null. Extra text follows the assets value and has to bring its own leading comma.
std::string manifest_with(const std::string& version, const std::string& assets, const std::string& extra = "") {
  return R"({"kind":"zelk-ai-studio-portable-project","version":)" + version +
         R"(,"createdAt":"x","project":{"name":"P"},"assets":)" + assets + extra + "}";
}

TEST(PortableManifest, ReaderAcceptanceTable) {
  const std::string one = "[" + asset_object() + "]";
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"plain", manifest_with("1", one), true},
      {"members in another order",
       R"({"assets":[],"project":{"name":"P"},"createdAt":"x","version":1,"kind":"zelk-ai-studio-portable-project"})",
       true},
      {"unknown nested member", manifest_with("1", "[" + asset_object(R"(,"note":{"a":[1,{"b":null}]})") + "]",
                                              R"(,"extra":[[{}]],"extra":1)"), true},
      {"escaped key", R"({"\u006bind":"k","version":1,"createdAt":"x","project":{"name":"P"},"assets":[]})", true},
      {"repeated field", manifest_with("1", one, R"(,"version":1)"), false},
      {"repeated path", manifest_with("1", R"([{"path":"assets/a","path":"assets/b","sizeBytes":1,"sha256":"","mimeType":""}])"), false},
      {"missing mimeType", manifest_with("1", R"([{"path":"assets/a","sizeBytes":1,"sha256":""}])"), false},
      {"missing project", R"({"kind":"k","version":1,"createdAt":"x","assets":[]})", false},
      {"version 2", manifest_with("2", "[]"), true},
      {"version 4294967295", manifest_with("4294967295", "[]"), true},
      {"version 4294967296", manifest_with("4294967296", "[]"), false},
      {"version 1.0", manifest_with("1.0", "[]"), false},
      {"version 1e0", manifest_with("1e0", "[]"), false},
      {"version -0", manifest_with("-0", "[]"), false},
      {"version as text", manifest_with("\"1\"", "[]"), false},
      {"size 2^64-1", manifest_with("1", R"([["assets/a",18446744073709551615,"",""]])"), true},
      {"size 2^64", manifest_with("1", R"([["assets/a",18446744073709551616,"",""]])"), false},
      {"size -1", manifest_with("1", R"([["assets/a",-1,"",""]])"), false},
      {"assets null", manifest_with("1", "null"), false},
      {"assets object", manifest_with("1", asset_object()), false},
      {"asset array too short", manifest_with("1", R"([["assets/a",1,""]])"), false},
      {"text field null", R"({"kind":null,"version":1,"createdAt":"x","project":{"name":"P"},"assets":[]})", false},
      {"lone surrogate in a text", R"({"kind":"\uD800","version":1,"createdAt":"x","project":{"name":"P"},"assets":[]})", false},
      {"trailing white space", manifest_with("1", "[]") + " \n\r\t", true},
      {"trailing text", manifest_with("1", "[]") + "x", false},
      {"second value", manifest_with("1", "[]") + "{}", false},
      {"byte-order mark", "\xef\xbb\xbf" + manifest_with("1", "[]"), false},
      {"trailing comma", manifest_with("1", "[]", ","), false},
      {"top-level null", "null", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_portable_manifest(c.text).has_value(), c.accepted) << c.name;
  }
}

TEST(PortableManifest, ArrayFormEqualsObjectForm) {
  const std::string object_form =
      R"({"kind":"k","version":7,"createdAt":"t","project":{"name":"名"},"assets":[{"path":"assets/a.png","sizeBytes":3,"sha256":"ABC","mimeType":"image/png"}]})";
  // Array elements are matched to fields by position. The two forms may be mixed, as the next text
  // does with an object inside an array.
  const std::string array_form = R"(["k",7,"t",["名"],[["assets/a.png",3,"ABC","image/png"]]])";
  const std::string mixed = R"(["k",7,"t",{"name":"名"},[["assets/a.png",3,"ABC","image/png"]]])";
  const auto object_manifest = decode_portable_manifest(object_form);
  ASSERT_TRUE(object_manifest);
  EXPECT_EQ(object_manifest->project.name, "名");
  EXPECT_EQ(decode_portable_manifest(array_form), object_manifest);
  EXPECT_EQ(decode_portable_manifest(mixed), object_manifest);
  // A sixth top-level element has no field to go to and is refused, unlike an unknown member of an
  // object.
  EXPECT_FALSE(decode_portable_manifest(R"(["k",7,"t",["名"],[],1])"));
}

}  // namespace
}  // namespace zelk
