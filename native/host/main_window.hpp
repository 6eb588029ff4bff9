#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_context.hpp"
#include "crash_reloads.hpp"
#include "gobject_ptr.hpp"
#include "../commands/command.hpp"

namespace zelk {

struct HostOptions {
  bool automation = false;   // let WebKitWebDriver drive the main window
  bool dev_server = false;   // development builds only: load the interface from the dev server
};

// One call of the page's bridge, as the host received it.
struct BridgeCall {
  std::string command;
  std::string args_json;
  std::optional<std::string> binary_key;  // a byte argument sent beside the JSON text
  std::string binary;
  std::string window_label;
  std::string page_uri;  // the main frame's address when the call arrived
  bool from_main_frame_bridge = false;  // the message carried the main frame's bridge secret
  // Delivers the one answer; call it on the main loop, exactly once.
  std::function<void(const CommandResult&)> respond;
};

using BridgeHandler = std::function<void(BridgeCall)>;
using SchemeHandler = std::function<void(WebKitURISchemeRequest*)>;

// The single application window with its web view, app scheme and navigation lock.
class MainWindow {
 public:
  MainWindow(const AppContext& context, HostOptions options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Must be set before `load`.
  void set_bridge_handler(BridgeHandler handler) { bridge_handler_ = std::move(handler); }
  void register_scheme(const char* scheme, SchemeHandler handler);
  // The loopback address that plays asset-scope media (see MediaServer).
  void set_media_base(std::string base) { media_base_ = std::move(base); }

  void load();
  void show();
  // Raises and focuses the window, also when asked from outside any input event.
  void present();

  GtkWindow* window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return web_view_; }
  WebKitWebContext* web_context() const { return web_context_.get(); }
  const std::string& label() const { return context_.config.window.label; }

  // Runs a script in the page (used to deliver shell events).
  void evaluate_script(const std::string& script);

  // True when `uri` belongs to the local interface (the app scheme, or the dev server in
  // development builds).
  bool is_local_interface(const std::string& uri) const;

  // The origins the interface runs under: the app scheme, plus the dev server when this
  // development build loads from it.
  std::vector<std::string> interface_origins() const;

  std::string start_uri() const;

  // Hands an http(s) address to the default browser; anything else is refused.
  void open_outside(const std::string& uri);

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static void on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
  static void on_app_scheme_request(WebKitURISchemeRequest*, gpointer);
  static void on_page_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  void build_crash_notice();
  void try_page_again();

  const AppContext& context_;
  HostOptions options_;
  BridgeHandler bridge_handler_;
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<WebKitUserContentManager> content_manager_;
  GtkWidget* window_ = nullptr;     // owned by GTK
  WebKitWebView* web_view_ = nullptr;  // owned by the window
  GtkWidget* pages_ = nullptr;         // the web view, or the notice once the page crashes too often
  GtkWidget* crash_notice_ = nullptr;
  GtkWidget* crash_reason_ = nullptr;
  GtkWidget* try_again_ = nullptr;
  CrashReloads crash_reloads_;
  std::vector<std::unique_ptr<SchemeHandler>> scheme_handlers_;
  std::string media_base_;
  std::string bridge_secret_;
};

// Answers a custom-scheme request from a served response (or its error).
struct SchemeResponse;
void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& response);

// The local interface's origin (the page's `Origin` header says exactly this).
inline constexpr const char* kAppOrigin = "zelk://localhost";

bool is_app_origin_uri(const std::string& uri);

}  // namespace zelk
