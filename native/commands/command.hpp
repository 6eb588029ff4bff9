#pragma once

// The contract between the command dispatcher and the native command bodies. A family of
// commands lives in one file and registers itself with `register_*_commands`.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "../host/app_paths.hpp"
#include "../shell/path_scope.hpp"

namespace zelk {

// Objects keep their keys in insertion order: answers list their fields as documented.
using Json = nlohmann::ordered_json;

// A body's answer: a JSON value for the page, or the error text handed to it unchanged.
class CommandResult {
 public:
  static CommandResult ok(Json value = nullptr) { return CommandResult(std::move(value)); }
  static CommandResult error(std::string text) { return CommandResult(Failure{std::move(text)}); }
  // Raw bytes (file contents): sent to the page as a Uint8Array, never as number text.
  static CommandResult bytes(std::string data) { return CommandResult(Bytes{std::move(data)}); }

  bool is_ok() const { return !std::holds_alternative<Failure>(value_); }
  bool is_bytes() const { return std::holds_alternative<Bytes>(value_); }
  const Json& value() const { return std::get<Json>(value_); }
  const std::string& error_text() const { return std::get<Failure>(value_).text; }
  const std::string& byte_data() const { return std::get<Bytes>(value_).data; }

 private:
  struct Failure {
    std::string text;
  };
  struct Bytes {
    std::string data;
  };
  template <class T>
  explicit CommandResult(T value) : value_(std::move(value)) {}
  std::variant<Json, Failure, Bytes> value_;
};

enum class ArgType { String, Number };

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

// Arguments after decoding: every listed key is present with its declared type.
class CommandArgs {
 public:
  explicit CommandArgs(Json object) : object_(std::move(object)) {}
  std::string string(std::string_view key) const { return object_.at(std::string(key)).get<std::string>(); }
  double number(std::string_view key) const { return object_.at(std::string(key)).get<double>(); }

 private:
  Json object_;
};

class SecretStore;
class FileManagerLauncher;

// What command bodies may reach of the running shell. Bodies run on the worker pool.
struct CommandServices {
  ShellScopes& scopes;
  const AppPaths& paths;
  SecretStore* secrets = nullptr;
  FileManagerLauncher* file_manager = nullptr;
};

// Which worker lane runs a body. Long work (FFmpeg, whole-folder copies) has a lane of its own so
// saves, keychain calls, grants, file calls and asset reads never queue behind it.
enum class CommandLane { Short, Long };

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  // Operation text for a body that ends abnormally: "<label>任务异常：<reason>".
  std::string_view failure_label;
  std::function<CommandResult(const CommandArgs&, CommandServices&)> body;
  CommandLane lane = CommandLane::Short;
};

using CommandRegistry = std::vector<CommandSpec>;

}  // namespace zelk
