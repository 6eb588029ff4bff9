#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelk::localcloud {

struct ServerConfig {
  int port = 8787;  // 0: any free port (tests)
  std::filesystem::path data_dir;
  bool dev = false;            // enables /api/auth/dev-session
  bool test_controls = false;  // enables /__test__/...
  std::int64_t starting_stars = 1000;
  std::size_t max_upload_bytes = 256u * 1024 * 1024;
  // Bearer keys the relays accept; the default one is in the README.
  std::vector<std::string> relay_keys;
};

struct ResetCodeCommand {
  std::filesystem::path data_dir;
  std::string account;
};

struct CommandLine {
  std::optional<ServerConfig> serve;
  std::optional<ResetCodeCommand> reset_code;
  bool help = false;
  std::string error;  // non-empty when the arguments were refused
};

CommandLine parse_command_line(const std::vector<std::string>& args);

// `$XDG_DATA_HOME/com.zelk.studio/localcloud`, the folder scripts/run uses.
std::filesystem::path default_data_dir();

extern const char* const kUsage;
extern const char* const kDefaultRelayKey;

}  // namespace zelk::localcloud
