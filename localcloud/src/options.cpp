/*
 * Turns the command line into a CommandLine holding one of four results: settings to serve with, a
 * reset-code command, a help request or an error text. The first argument picks the command, one
 * loop reads the options allowed for it, and the data folder and relay key defaults are filled in
 * after the loop, when it is known what was given. Nothing is opened or created here, and the
 * first bad argument ends the parsing.
 */
#include "options.hpp"

#include <cstdlib>

namespace zelk::localcloud {

const char* const kDefaultRelayKey = "zelk-local-relay";

const char* const kUsage =
    "usage: zelk-localcloud [--port N] [--data DIR] [--dev] [--test-controls]\n"
    "                       [--starting-stars N] [--max-upload-bytes N] [--relay-key KEY]...\n"
    "       zelk-localcloud reset-code --account ACCOUNT [--data DIR]\n"
    "\n"
    "Serves the cloud account service on 127.0.0.1 (default port 8787).\n"
    "  --data DIR            database and uploaded files (default $XDG_DATA_HOME/com.zelk.studio/localcloud)\n"
    "  --dev                 enable /api/auth/dev-session\n"
    "  --test-controls       enable /__test__/ (fault injection, balances, users, recorded requests)\n"
    "  --starting-stars N    stars granted to every new account (default 1000)\n"
    "  --max-upload-bytes N  largest accepted request body (default 268435456)\n"
    "  --relay-key KEY       a bearer key the relays under /relay accept (repeatable; default zelk-local-relay)\n"
    "reset-code prints a one-time 8-digit password reset code, valid for 15 minutes.\n";

namespace {

// Accepts the text when strtoll reads it to its last character and the value lies in min..max;
// otherwise `out` is left alone. "80x" stops at the x and is refused. A number too large for long
// long comes back as LLONG_MAX, which is above the maximum of each caller here, so it is refused
// too.
bool parse_whole(const std::string& text, long long min, long long max, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || value < min || value > max) return false;
  out = value;
  return true;
}

}  // namespace

std::filesystem::path default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::filesystem::path base;
  // A relative or empty XDG_DATA_HOME is ignored, as the XDG base directory rules ask for an
  // absolute path.
  if (xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // With no HOME either, the folder falls under the working directory, in ./.local/share.
    base = std::filesystem::path(home != nullptr ? home : ".") / ".local" / "share";
  }
  return base / "com.zelk.studio" / "localcloud";
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine result;
  const bool reset = !args.empty() && args[0] == "reset-code";
  ServerConfig config;
  ResetCodeCommand command;
  std::optional<std::filesystem::path> data;
  auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  for (std::size_t i = reset ? 1 : 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves `i` on to the value, so the loop doesn't read it as an option. The next argument is
    // taken whatever it looks like: `--data --dev` sets the folder to "--dev".
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    long long number = 0;
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      return result;
    } else if (arg == "--data") {
      const auto* v = value();
      if (v == nullptr || v->empty()) return fail("--data needs a folder");
      data = *v;
    } else if (reset && arg == "--account") {
      const auto* v = value();
      if (v == nullptr) return fail("--account needs an account");
      command.account = *v;
    } else if (!reset && arg == "--port") {
      const auto* v = value();
      if (v == nullptr || !parse_whole(*v, 0, 65535, number)) return fail("--port needs a number from 0 to 65535");
      config.port = static_cast<int>(number);
    } else if (!reset && arg == "--starting-stars") {
      const auto* v = value();
      if (v == nullptr || !parse_whole(*v, 0, 1'000'000'000, number)) return fail("--starting-stars needs a number");
      config.starting_stars = number;
    } else if (!reset && arg == "--max-upload-bytes") {
      const auto* v = value();
      if (v == nullptr || !parse_whole(*v, 1024, 1LL << 34, number)) return fail("--max-upload-bytes needs a number");
      config.max_upload_bytes = static_cast<std::size_t>(number);
    } else if (!reset && arg == "--relay-key") {
      const auto* v = value();
      if (v == nullptr || v->empty()) return fail("--relay-key needs a key");
      config.relay_keys.push_back(*v);
    } else if (!reset && arg == "--dev") {
      config.dev = true;
    } else if (!reset && arg == "--test-controls") {
      config.test_controls = true;
    } else {
      // An option of the other command lands here as well: `reset-code --port 1` stops at --port.
      return fail("unknown argument: " + arg);
    }
  }
  if (reset) {
    if (command.account.empty()) return fail("reset-code needs --account");
    command.data_dir = data.value_or(default_data_dir());
    result.reset_code = command;
  } else {
    config.data_dir = data.value_or(default_data_dir());
    // A key given with --relay-key replaces the default instead of joining it.
    if (config.relay_keys.empty()) config.relay_keys.push_back(kDefaultRelayKey);
    result.serve = config;
  }
  return result;
}

}  // namespace zelk::localcloud
