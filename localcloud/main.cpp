// zelk-localcloud: the local stand-in for the cloud account service.
#include <csignal>
#include <iostream>
#include <thread>

#include "accounts/account_store.hpp"
#include "clock.hpp"
#include "http/app.hpp"
#include "options.hpp"
#include "storage/database.hpp"

namespace {

using namespace zelk::localcloud;

int run_reset_code(const ResetCodeCommand& command) {
  Database database(command.data_dir / "localcloud.sqlite3");
  AccountStore accounts(database, 0);
  const auto user = accounts.find_by_account(command.account);
  if (!user) {
    std::cerr << "zelk-localcloud: no account " << command.account << " in " << command.data_dir.string() << "\n";
    return 1;
  }
  const std::string code = accounts.issue_reset_code(user->id);
  // The 15 minutes are fixed text while the end time comes from kResetCodeLifetimeMs, so both must
  // change together.
  std::cout << "Reset code for " << user->account << ": " << code << " (valid for 15 minutes, until "
            << iso_time(now_ms() + kResetCodeLifetimeMs) << ")\n";
  return 0;
}

int serve(const ServerConfig& config) {
  // SIGINT and SIGTERM are taken by one thread that stops the server; no thread gets SIGPIPE.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The mask must be set before the application and the stopper exist: new threads inherit it, and
  // a thread without it could take SIGTERM with its default action and end the process at once.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  CloudApp app(config);
  // Binding comes before the stopper starts, so this early return leaves no joinable thread
  // behind, whose destruction would terminate the program.
  if (app.bind() < 0) {
    std::cerr << "zelk-localcloud: cannot listen on 127.0.0.1:" << config.port
              << ": the port is taken (is another zelk-localcloud already running?)\n";
    return 1;
  }
  // The thread uses app by reference, so it must be joined before app goes out of scope.
  std::thread stopper([&app, signals] {
    int received = 0;
    sigwait(&signals, &received);
    app.stop();
  });
  std::cout << "zelk-localcloud listening on " << app.public_base() << std::endl;
  const bool ok = app.run();
  // Wake the stopper when the listener ended by itself.
  pthread_kill(stopper.native_handle(), SIGTERM);
  // If the listener ended by itself, the signal above lets sigwait return, and app.stop() is then
  // called after run() has finished.
  stopper.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto command_line = parse_command_line(args);
  // Help is handled before errors. Exit codes are 0 for success, 2 for a wrong command line and 1
  // for a failure while running.
  if (command_line.help) {
    std::cout << kUsage;
    return 0;
  }
  if (!command_line.error.empty()) {
    std::cerr << "zelk-localcloud: " << command_line.error << "\n" << kUsage;
    return 2;
  }
  try {
    if (command_line.reset_code) return run_reset_code(*command_line.reset_code);
    // Relies on the parser having filled serve whenever there is no help, error or reset-code
    // command.
    return serve(*command_line.serve);
  } catch (const std::exception& e) {
    std::cerr << "zelk-localcloud: " << e.what() << "\n";
    return 1;
  }
}
