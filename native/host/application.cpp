#include "application.hpp"

#include "../shell/path_scope.hpp"

namespace zelk {

struct Application::Impl {
  const AppContext& context;
  ShellScopes scopes;
  WorkerPool pool{WorkerPool::default_thread_count()};
  MainWindow window;

  Impl(const AppContext& app_context, HostOptions options) : context(app_context), window(app_context, options) {}
};

Application::Application(const AppContext& context, HostOptions options)
    : impl_(std::make_unique<Impl>(context, options)) {
  impl_->window.set_bridge_handler([](BridgeCall call) {
    call.respond(CommandResult::error("command " + call.command + " not found"));
  });
}

Application::~Application() = default;

int Application::run() {
  g_signal_connect(impl_->window.window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  impl_->window.load();
  impl_->window.show();
  gtk_main();
  return 0;
}

}  // namespace zelk
