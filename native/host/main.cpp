#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "app_context.hpp"
#include "application.hpp"

namespace {

void print_usage() {
  std::fputs(
      "usage: zelk-ai-studio [--automation]"
#ifdef ZELK_DEVELOPMENT_BUILD
      " [--dev-server]"
#endif
      "\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  zelk::HostOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      options.automation = true;
#ifdef ZELK_DEVELOPMENT_BUILD
    } else if (std::strcmp(argv[i], "--dev-server") == 0) {
      options.dev_server = true;
#endif
    } else if (std::strcmp(argv[i], "--help") == 0) {
      print_usage();
      return 0;
    } else if (std::strncmp(argv[i], "--g", 3) != 0) {  // GTK's own options pass through
      std::fprintf(stderr, "zelk-ai-studio: unknown option %s\n", argv[i]);
      print_usage();
      return 2;
    }
  }

  // The context is a few tables and folders: it needs no thread of its own.
  std::optional<zelk::AppContext> context;
  try {
    context.emplace(zelk::build_app_context());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelk-ai-studio: the generated context failed during creation: %s\n", error.what());
    return 101;
  }

  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("zelk-ai-studio: the application failed to run: cannot open the display\n", stderr);
    return 1;
  }
  zelk::Application application(*context, options);
  return application.run();
}
