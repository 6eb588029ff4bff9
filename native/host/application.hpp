#pragma once

#include <memory>

#include "app_context.hpp"
#include "main_window.hpp"
#include "worker_pool.hpp"

namespace zelk {

// The assembled shell: scopes, worker pool, the window and the bridge router.
class Application {
 public:
  Application(const AppContext& context, HostOptions options);
  ~Application();

  // Opens window `main` and runs the GTK main loop until the window is gone.
  int run();
  // Brings the window to the front (a later start on the same data folder asks for it).
  void present();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelk
