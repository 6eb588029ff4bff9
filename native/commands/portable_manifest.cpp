/*
 * Converts a portable project's manifest between JSON text and records. Reading goes through a
 * parsed JsonNode tree: decode_manifest, decode_identity and decode_asset each give decode_record
 * their field names and a callback that stores one field by its index. A refusal at any depth
 * travels up as false and ends as nullopt. Writing skips the tree and appends text directly, so
 * its member names and order have to be kept in step with the name lists used for reading.
 */
#include "portable_manifest.hpp"

#include <charconv>
#include <limits>

#include "strict_json.hpp"

namespace zelk {

namespace {

// A plain decimal integer literal (no sign, fraction or exponent) within `maximum`.
std::optional<std::uint64_t> decode_unsigned(const JsonNode& node, std::uint64_t maximum) {
  if (node.kind != JsonNode::Kind::Number) return std::nullopt;
  const std::string& literal = node.text;
  // Without this test from_chars would stop early on "1e3" and yield 1.
  if (literal.empty() || literal.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  // A literal past 64 bits is refused through `error`; one that fits 64 bits but not the field is
  // refused by `maximum`.
  if (error != std::errc() || end != literal.data() + literal.size() || value > maximum) return std::nullopt;
  return value;
}

std::optional<std::string> decode_text(const JsonNode& node) {
  if (node.kind != JsonNode::Kind::String) return std::nullopt;
  return node.text;
}

// Decodes a record given either as an object (named fields in any order, each exactly once, other
// members skipped) or as an array of exactly its field values in declaration order. `field(i, node)`
// decodes field i and answers whether it was accepted.
template <class Field>
bool decode_record(const JsonNode& node, const std::vector<std::string_view>& names, Field field) {
  if (node.kind == JsonNode::Kind::Array) {
    // Position alone identifies a field here, so an asset array of three or five values is
    // refused.
    if (node.elements.size() != names.size()) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!field(i, node.elements[i])) return false;
    }
    return true;
  }
  if (node.kind != JsonNode::Kind::Object) return false;
  std::vector<bool> seen(names.size(), false);
  for (const auto& [key, value] : node.members) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (key != names[i]) continue;
      // The `seen` test comes first, so a second "path" fails before it can overwrite the first.
      if (seen[i] || !field(i, value)) return false;  // repeated or mistyped field
      seen[i] = true;
    }
  }
  // An absent field is refused, not left at its default.
  for (bool present : seen) {
    if (!present) return false;
  }
  return true;
}

// The case numbers are positions in the name list, so the two must change together; `default`
// takes index 3, "mimeType". After a false return `asset` may be partly filled and should be
// dropped.
bool decode_asset(const JsonNode& node, PortableAssetManifest& asset) {
  return decode_record(node, {"path", "sizeBytes", "sha256", "mimeType"}, [&](std::size_t field, const JsonNode& value) {
    std::optional<std::string> text;
    switch (field) {
      case 0:
        text = decode_text(value);
        if (text) asset.path = std::move(*text);
        return text.has_value();
      case 1: {
        std::optional<std::uint64_t> size = decode_unsigned(value, std::numeric_limits<std::uint64_t>::max());
        if (size) asset.size_bytes = *size;
        return size.has_value();
      }
      case 2:
        text = decode_text(value);
        if (text) asset.sha256 = std::move(*text);
        return text.has_value();
      default:
        text = decode_text(value);
        if (text) asset.mime_type = std::move(*text);
        return text.has_value();
    }
  });
}

// With a single field the index carries no information; both {"name": "x"} and ["x"] are accepted.
bool decode_identity(const JsonNode& node, PortableProjectIdentity& identity) {
  return decode_record(node, {"name"}, [&](std::size_t, const JsonNode& value) {
    std::optional<std::string> name = decode_text(value);
    if (name) identity.name = std::move(*name);
    return name.has_value();
  });
}

bool decode_manifest(const JsonNode& node, PortableProjectManifest& manifest) {
  const std::vector<std::string_view> names = {"kind", "version", "createdAt", "project", "assets"};
  return decode_record(node, names, [&](std::size_t field, const JsonNode& value) {
    switch (field) {
      case 0: {
        std::optional<std::string> kind = decode_text(value);
        if (kind) manifest.kind = std::move(*kind);
        return kind.has_value();
      }
      case 1: {
        // The limit keeps the narrowing cast lossless: 4294967295 passes, 4294967296 is refused.
        // Whether the version is a supported one is left to the caller.
        std::optional<std::uint64_t> version = decode_unsigned(value, std::numeric_limits<std::uint32_t>::max());
        if (version) manifest.version = static_cast<std::uint32_t>(*version);
        return version.has_value();
      }
      case 2: {
        std::optional<std::string> created_at = decode_text(value);
        if (created_at) manifest.created_at = std::move(*created_at);
        return created_at.has_value();
      }
      case 3:
        return decode_identity(value, manifest.project);
      default: {
        if (value.kind != JsonNode::Kind::Array) return false;  // only a list, never a record form
        manifest.assets.clear();
        manifest.assets.reserve(value.elements.size());
        for (const JsonNode& element : value.elements) {
          PortableAssetManifest asset;
          // One bad asset refuses the whole manifest; entries are not skipped.
          if (!decode_asset(element, asset)) return false;
          manifest.assets.push_back(std::move(asset));
        }
        return true;
      }
    }
  });
}

// `value` is written as it stands, so strings must already have gone through json_string_literal.
// Level 2 indents by four spaces, and `last` drops the comma that JSON forbids after the final
// member.
void append_member(std::string& out, int level, std::string_view key, std::string_view value, bool last) {
  out.append(static_cast<std::size_t>(level) * 2, ' ');
  out.append(json_string_literal(key)).append(": ").append(value);
  if (!last) out.push_back(',');
  out.push_back('\n');
}

}  // namespace

std::string json_string_literal(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[(static_cast<unsigned char>(c) >> 4) & 0xF]);
          out.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

// The braces carry hand-written indentation that must agree with the levels passed to
// append_member: asset braces sit at four spaces, their members at level 3, six spaces. A field
// added at the end of a record must take over the `true` argument.
std::string encode_portable_manifest(const PortableProjectManifest& manifest) {
  std::string out = "{\n";
  append_member(out, 1, "kind", json_string_literal(manifest.kind), false);
  append_member(out, 1, "version", std::to_string(manifest.version), false);
  append_member(out, 1, "createdAt", json_string_literal(manifest.created_at), false);
  out.append("  \"project\": {\n");
  append_member(out, 2, "name", json_string_literal(manifest.project.name), true);
  out.append("  },\n");
  if (manifest.assets.empty()) {
    out.append("  \"assets\": []\n");
  } else {
    out.append("  \"assets\": [\n");
    for (std::size_t i = 0; i < manifest.assets.size(); ++i) {
      const PortableAssetManifest& asset = manifest.assets[i];
      out.append("    {\n");
      append_member(out, 3, "path", json_string_literal(asset.path), false);
      append_member(out, 3, "sizeBytes", std::to_string(asset.size_bytes), false);
      append_member(out, 3, "sha256", json_string_literal(asset.sha256), false);
      append_member(out, 3, "mimeType", json_string_literal(asset.mime_type), true);
      // With two assets, i = 0 gives 1 < 2 and a comma, while i = 1 gives 2 < 2, which is false,
      // so the last has none.
      out.append(i + 1 < manifest.assets.size() ? "    },\n" : "    }\n");
    }
    out.append("  ]\n");
  }
  out.push_back('}');
  return out;
}

std::optional<PortableProjectManifest> decode_portable_manifest(std::string_view bytes) {
  std::optional<JsonNode> root = parse_strict_json(bytes, LoneSurrogates::Refuse);
  if (!root) return std::nullopt;
  PortableProjectManifest manifest;
  // The partly filled manifest is discarded on failure, so callers get a complete record or
  // nothing. The values of kind and version are not compared with the supported ones here.
  if (!decode_manifest(*root, manifest)) return std::nullopt;
  return manifest;
}

}  // namespace zelk
