/*
 * Decides from the first bytes of a file whether they fit the family of a claimed media type.
 * head_matches_media_type picks the image, video or audio test by the type's prefix, and each test
 * compares fixed signatures at fixed offsets through `at`. Only the family is checked, so a PNG
 * head passes for image/jpeg.
 */
#include "media_sniff.hpp"

#include <array>

namespace zelk {

namespace {

// The size test comes first because substr throws when the offset lies past the end; a short head
// simply does not match.
bool at(std::string_view head, std::size_t offset, std::string_view signature) {
  return head.size() >= offset + signature.size() && head.substr(offset, signature.size()) == signature;
}

// ISO base media (MP4, MOV, M4A, AVIF, HEIC): a box size, then "ftyp".
bool is_iso_media(std::string_view head) { return at(head, 4, "ftyp") || at(head, 4, "moov") || at(head, 4, "mdat"); }
bool is_ebml(std::string_view head) { return at(head, 0, "\x1A\x45\xDF\xA3"); }  // WebM, Matroska
// Bytes 4 to 7 hold the chunk size and are skipped, so a match needs at least 12 bytes.
bool is_riff(std::string_view head, std::string_view form) { return at(head, 0, "RIFF") && at(head, 8, form); }

bool is_image(std::string_view head) {
  // The signature with zero bytes is given its length explicitly, since a plain literal would end
  // at the first zero and become an empty signature, which matches everything.
  if (at(head, 0, "\x89PNG") || at(head, 0, "\xFF\xD8\xFF") || at(head, 0, "GIF87a") || at(head, 0, "GIF89a") ||
      is_riff(head, "WEBP") || at(head, 0, "BM") || at(head, 0, std::string_view("\0\0\1\0", 4)))
    return true;
  // Still pictures in the ISO container name themselves by their brand.
  if (at(head, 4, "ftyp")) {
    for (std::string_view brand : {"avif", "avis", "heic", "heix", "mif1", "msf1"})
      if (at(head, 8, brand)) return true;
  }
  // SVG: XML text, after an optional byte-order mark and white space.
  std::string_view text = head;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
    text.remove_prefix(1);
  return text.starts_with("<?xml") || text.starts_with("<svg") || text.starts_with("<!DOCTYPE svg");
}

bool is_video(std::string_view head) {
  return is_iso_media(head) || is_ebml(head) || at(head, 0, "OggS") || is_riff(head, "AVI ") ||
         at(head, 0, std::string_view("\0\0\1\xBA", 4)) || at(head, 0, "FLV");
}

bool is_audio(std::string_view head) {
  // An MPEG audio frame starts with eleven set bits. FF FB passes, while a JPEG's FF D8 fails
  // because D8 & E0 is C0.
  const bool mpeg_frame = head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
                          (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0;
  return mpeg_frame || at(head, 0, "ID3") || is_riff(head, "WAVE") || at(head, 0, "fLaC") || at(head, 0, "OggS") ||
         is_iso_media(head) || is_ebml(head) || (at(head, 0, "FORM") && (at(head, 8, "AIFF") || at(head, 8, "AIFC"))) ||
         at(head, 0, "#!AMR");
}

}  // namespace

bool is_media_type(std::string_view mime_type) {
  return mime_type.starts_with("image/") || mime_type.starts_with("video/") || mime_type.starts_with("audio/");
}

bool head_matches_media_type(std::string_view head, std::string_view mime_type) {
  if (mime_type.starts_with("image/")) return is_image(head);
  if (mime_type.starts_with("video/")) return is_video(head);
  if (mime_type.starts_with("audio/")) return is_audio(head);
  return false;
}

}  // namespace zelk
