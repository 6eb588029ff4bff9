// The portable manifest reader on arbitrary bytes; whatever it accepts encodes and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commands/portable_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<zelk::PortableProjectManifest> manifest = zelk::decode_portable_manifest(bytes);
  if (!manifest) return 0;
  const std::string encoded = zelk::encode_portable_manifest(*manifest);
  const std::optional<zelk::PortableProjectManifest> again = zelk::decode_portable_manifest(encoded);
  if (!again || zelk::encode_portable_manifest(*again) != encoded) std::abort();
  return 0;
}
