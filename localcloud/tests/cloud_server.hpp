#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zelk::localcloud::testing {

using json = nlohmann::json;

// A temporary data folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The real zelk-localcloud executable on a free loopback port, stopped with the object.
class CloudServer {
 public:
  CloudServer(const std::filesystem::path& data, std::vector<std::string> flags = {});
  ~CloudServer();
  CloudServer(const CloudServer&) = delete;
  CloudServer& operator=(const CloudServer&) = delete;

  void stop();
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  httplib::Client client() const;

  // Convenience calls; `token` adds the bearer header.
  httplib::Result get(const std::string& path, const std::string& token = "") const;
  httplib::Result post_json(const std::string& path, const json& body, const std::string& token = "") const;
  httplib::Result post_raw(const std::string& path, const std::string& body, const std::string& content_type,
                           httplib::Headers headers = {}) const;

 private:
  pid_t pid_ = -1;
  int port_ = -1;
};

// Runs the executable with `args` to completion; returns the exit status and its standard output.
std::pair<int, std::string> run_command(const std::vector<std::string>& args);
// Runs another program (argv[0] found on the search path) the same way.
std::pair<int, std::string> run_program_output(const std::vector<std::string>& argv);

json body_of(const httplib::Result& result);

// Registers an account and returns its token ("" when refused).
std::string register_account(const CloudServer& server, const std::string& account,
                             const std::string& password = "secret1");
std::string login(const CloudServer& server, const std::string& account, const std::string& password);

// The reset code that `zelk-localcloud reset-code` prints for the account ("" when it failed).
std::string issue_reset_code(const std::filesystem::path& data, const std::string& account);

}  // namespace zelk::localcloud::testing
