#include "application.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "../../config/capability.hpp"
#include "../commands/ffmpeg.hpp"
#include "../commands/file_manager_launcher.hpp"
#include "../commands/keychain_commands.hpp"
#include "../commands/registry.hpp"
#include "../commands/secret_store.hpp"
#include "../shell/asset_protocol.hpp"
#include "../shell/asset_response.hpp"
#include "../shell/bridge_router.hpp"
#include "../shell/chosen_folders.hpp"
#include "../shell/core_services.hpp"
#include "../shell/dialog_service.hpp"
#include "../shell/fs_service.hpp"
#include "../shell/http_service.hpp"
#include "../shell/media_server.hpp"
#include "../shell/path_scope.hpp"
#include "../shell/shell_events.hpp"
#include "../shell/window_service.hpp"
#include "downloads.hpp"
#include "drop_target.hpp"

namespace zelk {

namespace {

constexpr const char* kDownloadsExportFolder = "ZelkAI Studio";

// The scopes as they are at every start: the app-local data folder, and for the asset protocol
// also everything below the home folder.
void seed_scopes(ShellScopes& scopes, const AppContext& context) {
  scopes.file_system.allow(context.paths.app_local_data, PathScope::Reach::Recursive);
  scopes.grantable.allow(context.paths.app_local_data, PathScope::Reach::Recursive);
  // The media export folder the interface makes in Downloads when no save folder is set.
  scopes.grantable.allow(context.paths.downloads / kDownloadsExportFolder, PathScope::Reach::Recursive);
  // The record of the user's choices is the host's alone.
  for (PathScope* scope : {&scopes.file_system, &scopes.assets, &scopes.grantable})
    scope->forbid(host_private_folder(context.paths.app_local_data));
  for (const auto& pattern : context.config.asset_protocol_scope) {
    if (pattern == "$APPLOCALDATA/**") scopes.assets.allow(context.paths.app_local_data, PathScope::Reach::Recursive);
    if (pattern == "$HOME/**") scopes.assets.allow(context.paths.home, PathScope::Reach::Recursive);
  }
}

}  // namespace

constexpr std::chrono::seconds kExitGrace{10};

struct Application::Impl {
  const AppContext& context;
  ShellScopes scopes;
  WorkerPool pool{WorkerPool::default_thread_count()};
  WorkerPool long_lane{WorkerPool::kLongLaneThreads};
  MainWindow window;
  // The session token is asked for at once: its read overlaps the page's load, not follows it.
  // Without a keyring the token stays in this process, so a page reload keeps the session.
  std::unique_ptr<PrefetchedSecretStore> secrets = prefetch_secret(
      hold_without_keyring(make_secret_service_store(), kKeychainService, kCloudSessionTokenAccount),
      kKeychainService, kCloudSessionTokenAccount);
  std::unique_ptr<FileManagerLauncher> file_manager = make_desktop_file_manager_launcher();
  CommandServices services{
      .scopes = scopes, .paths = context.paths, .secrets = secrets.get(), .file_manager = file_manager.get()};
  CommandDispatcher dispatcher{all_commands(), services, pool, long_lane};
  ServiceTable service_table;
  MediaServer media_server;
  HttpService http;
  std::unique_ptr<DialogRunner> dialogs;
  ChosenFolders chosen_folders{host_private_folder(context.paths.app_local_data) / "chosen-folders.json"};
  std::optional<DropTarget> drops;
  FileSystemService file_system{scopes, context.paths.app_local_data};
  EventHub events{[this](const std::string& script) { window.evaluate_script(script); }};
  BridgeRouter router{config::default_capability(), dispatcher, service_table,
                      [this](const std::string& uri) { return window.is_local_interface(uri); }};

  Impl(const AppContext& app_context, HostOptions options)
      : context(app_context), window(app_context, options), media_server(scopes.assets, window.interface_origins()) {
    seed_scopes(scopes, context);
    chosen_folders.restore_into(scopes);
    window.set_media_base(media_server.base_url());
    // Registration order: HTTP, shell (nothing is granted of it), file system, dialog, then the
    // core services.
    http.register_into(service_table);
    file_system.register_into(service_table, pool);
    const char* dialog_script = std::getenv("ZELK_DIALOG_SCRIPT");
    dialogs = options.automation && dialog_script ? make_scripted_dialog_runner(dialog_script)
                                                   : make_native_dialog_runner(window.window());
    register_dialog_service(service_table, scopes, *dialogs, &chosen_folders);
    register_window_service(service_table, window);
    register_path_service(service_table, context);
    register_app_service(service_table, context);
    register_event_service(service_table, events);

    window.set_bridge_handler([this](BridgeCall call) {
      router.route(RoutedCall{.command = std::move(call.command),
                              .args_json = std::move(call.args_json),
                              .binary_key = std::move(call.binary_key),
                              .binary = std::move(call.binary),
                              .origin = {.window_label = call.window_label,
                                          .page_uri = call.page_uri,
                                          .from_main_frame_bridge = call.from_main_frame_bridge},
                              .respond = std::move(call.respond)});
    });
    window.register_scheme("asset", [this](WebKitURISchemeRequest* request) {
      std::string uri = webkit_uri_scheme_request_get_uri(request);
      std::string range;
      if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        if (const char* value = soup_message_headers_get_one(headers, "Range")) range = value;
      auto* held = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
      pool.run([this, uri = std::move(uri), range = std::move(range)] {
                 return resolve_asset_request(scopes.assets, uri, range);
               },
               [held](AssetAnswer answer) {
                 finish_asset_request(held, std::move(answer));
                 g_object_unref(held);
               });
    });
    drops.emplace(window.web_view(), scopes, events);
    save_downloads_into(window.web_context(), context.paths.downloads, window.interface_origins());
    // A close request waits for the page when it listens for one; otherwise the window closes.
    g_signal_connect(window.window(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer hub) -> gboolean {
                       auto* listeners = static_cast<EventHub*>(hub);
                       if (!listeners->has_listener(shell_events::kCloseRequested)) return FALSE;
                       listeners->emit(shell_events::kCloseRequested, Json::object());
                       return TRUE;
                     }),
                     &events);
    g_signal_connect(window.web_view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer hub) {
                       if (event == WEBKIT_LOAD_COMMITTED) static_cast<EventHub*>(hub)->clear();
                     }),
                     &events);
  }
};

Application::Application(const AppContext& context, HostOptions options)
    : impl_(std::make_unique<Impl>(context, options)) {}

Application::~Application() = default;

void Application::present() { impl_->window.present(); }

namespace {

// ZELK_STARTUP_PROBE=1 (start-up benchmark): print "mounted" once the sign-in card (or, with a
// stored session, the workspace) is on screen, then quit.
void probe_mount(WebKitWebView* view) {
  const char* script =
      "document.querySelector('[data-testid=\"account-sign-in-card\"], [data-testid=\"app-root\"]') ? 1 : 0";
  webkit_web_view_evaluate_javascript(
      view, script, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        const bool mounted = value && jsc_value_to_int32(value) > 0;
        if (value) g_object_unref(value);
        if (mounted) {
          std::puts("mounted");
          std::fflush(stdout);
          gtk_main_quit();
          return;
        }
        g_timeout_add(
            5,
            [](gpointer target) -> gboolean {
              probe_mount(WEBKIT_WEB_VIEW(target));
              return G_SOURCE_REMOVE;
            },
            source);
      },
      nullptr);
}

}  // namespace

int Application::run() {
  g_signal_connect(impl_->window.window(), "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (const char* probe = std::getenv("ZELK_STARTUP_PROBE"); probe && std::string_view(probe) == "1")
    g_signal_connect(impl_->window.web_view(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                       if (event == WEBKIT_LOAD_COMMITTED) probe_mount(view);
                     }),
                     nullptr);
  impl_->window.load();
  impl_->window.show();
  gtk_main();
  // A running trim would otherwise keep the long lane (and the process) alive.
  terminate_running_ffmpeg();
  // Project writes finish; work that cannot (a keychain call waiting on a prompt nobody will
  // answer) must not keep a closed application running. The start's token read is not waited for.
  const auto deadline = std::chrono::steady_clock::now() + kExitGrace;
  const bool short_idle = impl_->pool.wait_idle(kExitGrace);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (!short_idle || !impl_->long_lane.wait_idle(std::max(left, std::chrono::milliseconds(0))) ||
      impl_->secrets->early_read_running()) {
    std::fputs("zelk-ai-studio: background work did not finish; exiting without it\n", stderr);
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace zelk
