/*
 * Turns the command line into one running window per data folder. Options are read first, so help,
 * version and an unknown option end the process before the context is built. Then come the
 * context, the claim on its data folder, GTK and the application, in that order. A start that
 * finds the folder taken asks the running host to show its window and ends with status 0, while a
 * failed step ends with 1 or 101.
 */
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "../../config/app_config.hpp"

#include "app_context.hpp"
#include "application.hpp"
#include "painting.hpp"
#include "single_instance.hpp"

namespace {

// The stream is stdout when help was asked for and stderr after an unknown option, so the error
// text stays out of piped output.
void print_usage(std::FILE* stream) {
  std::fputs(
      "usage: zelk-ai-studio [--automation]"
#ifdef ZELK_DEVELOPMENT_BUILD
      " [--dev-server]"
#endif
      " [-h | --help] [--version]\n",
      stream);
}

void print_help() {
  print_usage(stdout);
  // The %s takes the data folder, built as a temporary string that lives until the printf call
  // ends.
  std::printf(
      "\nOpens the Zelk AI Studio window.\n\n"
      "  --automation   let WebKitWebDriver drive the window (the desktop tests use it)\n"
#ifdef ZELK_DEVELOPMENT_BUILD
      "  --dev-server   load the interface from the development server instead of the built-in copy\n"
#endif
      "  -h, --help     show this help and exit\n"
      "  --version      show the product name and version and exit\n\n"
      "Environment:\n"
      "  ZELK_FFMPEG_PATH         the FFmpeg program for video trims (default: ffmpeg on PATH)\n"
      "  XDG_DATA_HOME            parent of the data folder (default: ~/.local/share)\n"
      "  ZELK_DIALOG_SCRIPT       with --automation: scripted answers for the open and save panels\n"
      "  ZELK_EXTERNAL_OPEN_LOG   with --automation: record links in this file instead of opening a browser\n"
      "  ZELK_STARTUP_PROBE=1     print \"mounted\" once the interface shows, then quit (start-up benchmark)\n\n"
      "Data folder: %s\n"
      "Cloud address: fixed when the interface is built (VITE_ZELK_CLOUD_BASE_URL; ./scripts/build\n"
      "uses the local stand-in at http://127.0.0.1:8787)\n",
      (std::string(g_get_user_data_dir()) + "/" + zelk::config::app_config().identity.bundle_identifier).c_str());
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
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      print_help();
      return 0;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Zelk AI Studio %s\n", zelk::config::app_config().identity.version.c_str());
      return 0;
    } else if (std::strncmp(argv[i], "--g", 3) != 0) {  // GTK's own options pass through
      // An argument such as --gtk-debug=all passes on to gtk_init_check, while --verbose ends here
      // with status 2.
      std::fprintf(stderr, "zelk-ai-studio: unknown option %s\n", argv[i]);
      print_usage(stderr);
      return 2;
    }
  }

  // The context is a few tables and folders: it needs no thread of its own.
  std::optional<zelk::AppContext> context;
  try {
    // The optional lets the context be built inside the try block and still live until main ends.
    context.emplace(zelk::build_app_context());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelk-ai-studio: the generated context failed during creation: %s\n", error.what());
    return 101;
  }

  // Before anything of the data folder is read or written: a second host on it would overwrite
  // the first one's autosaves.
  const auto& data_folder = context->paths.app_local_data;
  std::optional<zelk::DataFolderClaim> claim;
  try {
    // An empty result leaves claim empty and is treated below as another host holding the folder;
    // an exception is a failure and ends with status 1.
    if (auto taken = zelk::DataFolderClaim::take(data_folder)) claim.emplace(std::move(*taken));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelk-ai-studio: %s\n", error.what());
    return 1;
  }
  if (!claim) {
    const bool presented = zelk::ask_running_host_to_present(data_folder);
    std::fprintf(stderr, "zelk-ai-studio: Zelk AI Studio already runs on the data folder %s; %s\n",
                 data_folder.c_str(),
                 presented ? "its window is brought to the front" : "it did not answer, and this start ends");
    return 0;
  }

  // GTK starts only after the claim, so a start that hands over never gets this far. The call also
  // takes the options it understood out of argv.
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("zelk-ai-studio: the application failed to run: cannot open the display\n", stderr);
    return 1;
  }
  zelk::choose_page_drawing();
  zelk::Application application(*context, options);
  // A failed listen is no reason to stop: the window works without it.
  if (!claim->listen_for_later_starts([&application] { application.present(); }))
    std::fputs("zelk-ai-studio: a later start cannot bring this window forward (no socket in the data folder)\n",
               stderr);
  return application.run();
}
