/*
 * Builds the application's window around one WebKit view and controls what passes between page and
 * host. The constructor works in dependency order: the web context with the app scheme, the
 * content manager with its scripts, the view, then the GTK widgets. Page calls arrive in
 * on_script_message, become a BridgeCall and are answered through a responder that replies once.
 * Requests for the app scheme run a stored handler that ends in finish_scheme_request. Policy
 * callbacks hold navigation inside the local interface, and a dead page process is reloaded until
 * the crash limit brings up a notice. The owner sets the bridge handler before calling load.
 */
#include "main_window.hpp"

#include <gdk/gdkx.h>
#include <jsc/jsc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "../shell/bridge_router.hpp"
#include "app_scheme.hpp"
#include "key_presses.hpp"
#include "random_token.hpp"
#include "tooltip_guard.hpp"
#include "worker_pool.hpp"

namespace zelk {

namespace {

// Must equal the scheme part of kAppOrigin, or the start page would have no handler.
constexpr const char* kAppScheme = "zelk";
// The constructor repeats this name as the detail of the message signal it connects, so both must
// change together.
constexpr const char* kMessageHandler = "zelk";
// Where the bridge asks for the loopback media address (see MediaServer).
constexpr const char* kMediaBasePath = "/__zelk/media-base";

// The window's own notice when the page keeps crashing (the interface's language is Chinese).
constexpr const char* kCrashNoticeTitle = "页面已停止重新加载";
constexpr const char* kCrashReasonCrash =
    "页面进程在一分钟内反复崩溃，已停止自动重新加载。磁盘上的工程没有被改动。";
constexpr const char* kCrashReasonMemory =
    "页面进程在一分钟内反复超出内存限制，已停止自动重新加载。磁盘上的工程没有被改动。";
constexpr const char* kCrashNoticeTryAgain = "重新加载页面";

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// "zelk://localhost" exactly, followed by the end, a path, a query or a fragment.
bool has_origin(const std::string& uri, const std::string& origin) {
  if (!starts_with(uri, origin)) return false;
  return uri.size() == origin.size() || std::strchr("/?#", uri[origin.size()]) != nullptr;
}

// Its callers are compiled into development builds only; without maybe_unused other builds could
// warn about it.
[[maybe_unused]] std::string development_origin(const config::AppConfig& config) {
  return "http://" + config.development_server.host + ":" + std::to_string(config.development_server.port);
}

JSCValue* reply_value(JSCContext* js, const CommandResult& result) {
  // Bytes travel as Base64 text behind one \x01 character. Compact JSON text cannot begin with
  // that character, so the two forms can be told apart: the bytes "hi" become \x01 followed by
  // aGk=.
  if (result.is_bytes()) {
    const std::string& data = result.byte_data();
    GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(data.data()), data.size()));
    return jsc_value_new_string(js, ("\x01" + std::string(encoded.get())).c_str());
  }
  // Invalid UTF-8 from a file never breaks the answer.
  return jsc_value_new_string(js, result.value().dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

// A property that is missing or not a string reads as an empty string, so callers cannot tell
// absent from empty.
std::string string_property(JSCValue* object, const char* name) {
  GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
  if (!value || !jsc_value_is_string(value.get())) return {};
  GCharPtr text(jsc_value_to_string(value.get()));
  return text ? std::string(text.get()) : std::string();
}

// The page's promise must always settle: a responder dropped without an answer rejects it.
class ScriptReply {
 public:
  // Takes its own references, because the answer may come long after the signal handler that
  // received the message has returned.
  ScriptReply(std::string command, JSCContext* js, WebKitScriptMessageReply* reply)
      : command_(std::move(command)), js_(retain(js)), reply_(webkit_script_message_reply_ref(reply)) {}
  // The last copy of a responder may die on a worker thread: release on the main loop.
  ~ScriptReply() {
    // The task may run when this object is gone, so it captures the pointers, the flag and the
    // text by value. js_.release() keeps the smart pointer from dropping the context here; the
    // task gives back both references, each once.
    post_to_main_loop([js = js_.release(), reply = reply_, answered = answered_,
                       text = "command " + command_ + " ended without an answer"] {
      if (!answered) webkit_script_message_reply_return_error_message(reply, text.c_str());
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  }
  // reply_ is a raw pointer with one reference behind it, which a copied object would give back
  // twice.
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void answer(const CommandResult& result) {
    // The first answer wins and later ones are dropped. The flag also tells the destructor's task
    // not to reject the promise.
    if (answered_) return;
    answered_ = true;
    if (!result.is_ok()) {
      webkit_script_message_reply_return_error_message(reply_, result.error_text().c_str());
      return;
    }
    GObjectPtr<JSCValue> value(reply_value(js_.get(), result));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  std::string command_;
  GObjectPtr<JSCContext> js_;
  WebKitScriptMessageReply* reply_;
  bool answered_ = false;
};

std::function<void(const CommandResult&)> make_reply_responder(std::string command, JSCContext* js,
                                                               WebKitScriptMessageReply* reply) {
  // std::function needs a callable that can be copied, and ScriptReply cannot be. All copies
  // therefore share one object, and its destructor runs when the last copy goes.
  auto state = std::make_shared<ScriptReply>(std::move(command), js, reply);
  return [state](const CommandResult& result) { state->answer(result); };
}

bool is_page_data_uri(const std::string& uri) {
  // A blob: address carries the origin of the page that made it, so a blob of another origin does
  // not match. A data: address carries no origin, so each one matches.
  return starts_with(uri, std::string("blob:") + kAppOrigin + "/") || starts_with(uri, "data:");
}

}  // namespace

bool is_app_origin_uri(const std::string& uri) { return has_origin(uri, kAppOrigin); }

// The options are copied, but the context is kept by reference and must outlive the window.
MainWindow::MainWindow(const AppContext& context, HostOptions options) : context_(context), options_(options) {
  const auto webview_root = context.paths.app_local_data / "webview";
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", (webview_root / "data").c_str(), "base-cache-directory", (webview_root / "cache").c_str(),
      nullptr));
  // The web context keeps its own reference to the data manager, so the local one may end with the
  // constructor.
  web_context_.reset(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  // Not the document-viewer model: it drops the page's module preloads, so the first screen's
  // modules were only asked for one after another as each was parsed.
  webkit_web_context_set_cache_model(web_context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

  // The lambda reads media_base_ when a request arrives, so set_media_base can still be called
  // after construction.
  register_scheme(kAppScheme, [this](WebKitURISchemeRequest* request) {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_app_origin_uri(uri)) {
      SchemeResponse refused;
      refused.status = 404;
      refused.error = "asset not found: " + uri;
      finish_scheme_request(request, refused);
      return;
    }
    const std::string path = request_path_of(uri);
    // Checked before the asset lookup, so this path is never looked up as an asset. The body is
    // empty while no base has been set.
    if (path == kMediaBasePath) {
      SchemeResponse media;
      media.content_type = "text/plain";
      media.body = media_base_;
      finish_scheme_request(request, media);
      return;
    }
    finish_scheme_request(request, serve_app_asset(context_.assets, path, context_.page_policy));
  });

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(web_context_.get(), "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "zelk-ai-studio");
                       webkit_application_info_set_version(info, 2, 9, 2);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       // A driver that asks for a view gets the existing one, not a second window.
                       // The lambdas capture nothing so that they convert to C callbacks; the
                       // window reaches them as the signal's user data.
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer window) -> WebKitWebView* {
                                          return static_cast<MainWindow*>(window)->web_view();
                                        }),
                                        self);
                     }),
                     this);
  }

  content_manager_.reset(webkit_user_content_manager_new());
  // The message handler exists in every frame: only the bridge of the main frame learns this
  // secret (taken and deleted before any page script runs), and calls without it are refused.
  bridge_secret_ = random_token();
  // The secret's script stands first because scripts run in the order they are added, and the
  // injected ones may need it. The token is put between single quotes unescaped, so it must hold
  // no quote, backslash or line break.
  std::vector<std::string> scripts{"window.__zelkBridgeSecret = '" + bridge_secret_ + "';"};
  for (std::string_view source : injected_scripts()) scripts.emplace_back(source);
  for (const std::string& text : scripts) {
    // The scripts run anew at each document start, so a reloaded page gets the same secret again.
    // The two null lists leave no address out.
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager_.get(), script);
    webkit_user_script_unref(script);
  }
  // The null world name puts the handler in the page's own script world, where the scripts added
  // above run too.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(), kMessageHandler,
                                                                          nullptr);
  g_signal_connect(content_manager_.get(), "script-message-with-reply-received::zelk", G_CALLBACK(on_script_message),
                   this);

  WebKitSettings* settings = webkit_settings_new();
  // With this off, a script can ask for a new window only in response to a user's action.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
#ifdef ZELK_DEVELOPMENT_BUILD
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
  webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif

  // The web context, the content manager and the automation flag can be set only while the view is
  // being constructed, so they are passed here and not through setters. The view takes its own
  // reference to the settings, and the local one is dropped right after.
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                           "user-content-manager", content_manager_.get(), "settings", settings,
                                           "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(web_view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  // A page process that dies leaves a blank window (and ends an automation session with no word).
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_page_process_ended), this);
  install_tooltip_guard(GTK_WIDGET(web_view_));
  install_key_press_count(GTK_WIDGET(web_view_));
  // New windows are never created; http(s) links asked for by window.open go to the browser.
  g_signal_connect(web_view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer window) -> GtkWidget* {
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     // A missing address becomes an empty string, which open_outside refuses.
                     static_cast<MainWindow*>(window)->open_outside(uri ? uri : "");
                     return nullptr;
                   }),
                   this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), context.config.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), context.config.window.inner_width,
                              context.config.window.inner_height);
  gtk_window_set_resizable(GTK_WINDOW(window_), context.config.window.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), context.config.window.decorated);
  gtk_window_set_role(GTK_WINDOW(window_), context.config.window.label.c_str());
  pages_ = gtk_stack_new();
  // The stack takes over the new view's floating reference, so from here on web_view_ only borrows
  // it. The view stays in the stack while the notice shows, which lets try_page_again reload the
  // same one.
  gtk_stack_add_named(GTK_STACK(pages_), GTK_WIDGET(web_view_), "page");
  build_crash_notice();
  gtk_container_add(GTK_CONTAINER(window_), pages_);
}

// pages_ must exist before this runs, because the finished notice is added to it. The reason label
// stays empty until on_page_process_ended fills in the text for the cause.
void MainWindow::build_crash_notice() {
  crash_notice_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(crash_notice_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(crash_notice_, GTK_ALIGN_CENTER);
  GtkWidget* title = gtk_label_new(nullptr);
  // The escaping printf keeps a & or < in the title from breaking the markup.
  GCharPtr markup(g_markup_printf_escaped("<span size=\"large\" weight=\"bold\">%s</span>", kCrashNoticeTitle));
  gtk_label_set_markup(GTK_LABEL(title), markup.get());
  crash_reason_ = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(crash_reason_), TRUE);
  // Wrapping alone sets no preferred width; this keeps the label to about 48 characters a line.
  gtk_label_set_max_width_chars(GTK_LABEL(crash_reason_), 48);
  gtk_label_set_justify(GTK_LABEL(crash_reason_), GTK_JUSTIFY_CENTER);
  try_again_ = gtk_button_new_with_label(kCrashNoticeTryAgain);
  gtk_widget_set_halign(try_again_, GTK_ALIGN_CENTER);
  // Needed for grab_default in on_page_process_ended, which makes this the button that Enter
  // presses.
  gtk_widget_set_can_default(try_again_, TRUE);
  g_signal_connect_swapped(try_again_, "clicked", G_CALLBACK(+[](MainWindow* self) { self->try_page_again(); }),
                           this);
  for (GtkWidget* part : {title, crash_reason_, try_again_}) gtk_box_pack_start(GTK_BOX(crash_notice_), part, FALSE, FALSE, 0);
  gtk_stack_add_named(GTK_STACK(pages_), crash_notice_, "crashed");
}

// Loads the page again, which reopens the autosaved project; after too many crashes in a row it
// shows a notice instead. Neither path writes anything: the page alone saves the project.
void MainWindow::on_page_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                       gpointer data) {
  // The process was ended through WebKit's own API, which is no crash, so it is neither counted
  // nor reloaded.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* self = static_cast<MainWindow*>(data);
  const bool memory = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT;
  const char* what = memory ? "exceeded its memory limit" : "crashed";
  // Called once for each crash, with its time; true means that another reload is still allowed.
  if (self->crash_reloads_.crashed(CrashReloads::Clock::now())) {
    std::fprintf(stderr, "zelk-ai-studio: the page's process %s; loading the page again\n", what);
    webkit_web_view_reload(view);
    return;
  }
  // The crash that reaches this point comes on top of the allowed reloads, hence the + 1: a limit
  // of 3 would print 4.
  std::fprintf(stderr, "zelk-ai-studio: the page's process %s %zu times within a minute; not loading it again\n",
               what, CrashReloads::kReloadsPerWindow + 1);
  gtk_label_set_text(GTK_LABEL(self->crash_reason_), memory ? kCrashReasonMemory : kCrashReasonCrash);
  gtk_stack_set_visible_child(GTK_STACK(self->pages_), self->crash_notice_);
  // The view that had the focus is now hidden, so the focus moves to the button and the keyboard
  // can press it at once.
  gtk_widget_grab_default(self->try_again_);
  gtk_widget_grab_focus(self->try_again_);
}

void MainWindow::try_page_again() {
  // Starts a fresh count. With the old one kept, a further crash within the minute could bring the
  // notice straight back.
  crash_reloads_.reset();
  gtk_stack_set_visible_child(GTK_STACK(pages_), GTK_WIDGET(web_view_));
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  std::fputs("zelk-ai-studio: loading the page again, as asked\n", stderr);
  webkit_web_view_reload(web_view_);
}

MainWindow::~MainWindow() = default;

void MainWindow::register_scheme(const char* scheme, SchemeHandler handler) {
  // WebKit keeps the raw pointer to the handler. Each handler therefore has its own heap
  // allocation, which stays in place when the vector grows, and the null destroy callback leaves
  // ownership with the vector.
  auto& stored = scheme_handlers_.emplace_back(std::make_unique<SchemeHandler>(std::move(handler)));
  webkit_web_context_register_uri_scheme(web_context_.get(), scheme, on_app_scheme_request, stored.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  // Without the secure mark WebKit could treat this content as mixed content on a secure page;
  // without the CORS mark, cross-origin requests to the scheme fail before they reach the handler.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

// The user data is the handler that register_scheme stored, so this one C callback serves each
// registered scheme.
void MainWindow::on_app_scheme_request(WebKitURISchemeRequest* request, gpointer handler) {
  (*static_cast<SchemeHandler*>(handler))(request);
}

std::string MainWindow::start_uri() const {
#ifdef ZELK_DEVELOPMENT_BUILD
  if (options_.dev_server) return development_origin(context_.config) + "/";
#endif
  return std::string(kAppOrigin) + "/";
}

bool MainWindow::is_local_interface(const std::string& uri) const {
  // The app scheme counts as local even when the interface comes from the development server; that
  // server counts only when this start asked for it.
  if (is_app_origin_uri(uri)) return true;
#ifdef ZELK_DEVELOPMENT_BUILD
  if (options_.dev_server && has_origin(uri, development_origin(context_.config))) return true;
#endif
  return false;
}

std::vector<std::string> MainWindow::interface_origins() const {
  std::vector<std::string> origins{kAppOrigin};
#ifdef ZELK_DEVELOPMENT_BUILD
  if (options_.dev_server) origins.push_back(development_origin(context_.config));
#endif
  return origins;
}

void MainWindow::open_outside(const std::string& uri) {
  // The empty address that callers pass when WebKit gives none ends here too.
  if (!starts_with(uri, "https://") && !starts_with(uri, "http://")) return;  // other schemes are refused
  // The variable counts only together with automation, so a normal start opens links even if it is
  // set.
  if (options_.automation && std::getenv("ZELK_EXTERNAL_OPEN_LOG")) {
    // Automated tests record what would open in the browser instead of starting one.
    std::ofstream(std::getenv("ZELK_EXTERNAL_OPEN_LOG"), std::ios::app) << uri << "\n";
    return;
  }
  GError* raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error)) {
    // raw_error is set only on failure, so the smart pointer takes it over inside this branch and
    // a success leaves nothing to free.
    GErrorPtr error(raw_error);
    g_warning("cannot open %s in the browser: %s", uri.c_str(), error ? error->message : "unknown error");
  }
}

// Kept apart from the constructor so that the owner can set the bridge handler and the media base
// before the page makes its first request.
void MainWindow::load() { webkit_web_view_load_uri(web_view_, start_uri().c_str()); }

void MainWindow::show() {
  gtk_widget_show_all(window_);
  // show_all marks the notice visible as well, so the page is chosen explicitly. It must come
  // second, because a stack does not switch to a child that is still hidden; the notice relies on
  // the same step when it is needed later.
  gtk_stack_set_visible_child(GTK_STACK(pages_), GTK_WIDGET(web_view_));
  gtk_window_present(GTK_WINDOW(window_));
}

void MainWindow::present() {
  guint32 time = GDK_CURRENT_TIME;
  // A request from another process carries no event time; the X server's own keeps a window
  // manager's focus-stealing guard from refusing it.
  GdkWindow* surface = gtk_widget_get_window(window_);
  // The current-time value stays in use when the window has no GDK surface yet or does not run on
  // X11, where there is no server time to ask for.
  if (surface && GDK_IS_X11_WINDOW(surface)) time = gdk_x11_get_server_time(surface);
  gtk_window_present_with_time(GTK_WINDOW(window_), time);
}

void MainWindow::evaluate_script(const std::string& script) {
  // No callback is given, so neither the script's result nor an error in it comes back to the
  // host.
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// TRUE means the decision was made here, FALSE leaves it to WebKit's default. A link to one of the
// page's blobs passes twice: as a navigation it gets FALSE at the end, then its response is turned
// into a download.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The page's own blob: and data: addresses are only ever saved (<a download>), never shown.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* raw = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    const std::string uri = raw ? raw : "";
    // Other responses, such as a blob shown in an inner frame, keep WebKit's default handling.
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) && is_page_data_uri(uri)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  // The cast holds for navigation and new-window decisions only, which is why other types have
  // left by now.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = raw_uri ? raw_uri : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    self->open_outside(uri);
    // An ignored decision ends the request, so WebKit makes no window for it and the address is
    // not handed out a second time through "create".
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The app's frames never leave the local interface; its own blob: and data: addresses become
  // downloads (see the response decision above).
  if (!self->is_local_interface(uri) && !is_page_data_uri(uri)) {
    // Unlike a new-window request, a plain link to a web site is dropped here and does not go to
    // the browser.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean MainWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                     gpointer) {
  // A desktop program has no Back, Forward, Stop or Reload (Reload would drop unsaved edits):
  // only editable fields keep a menu, with their editing entries.
  if (!webkit_hit_test_result_context_is_editable(hit)) {
#ifdef ZELK_DEVELOPMENT_BUILD
    // FALSE still shows the menu, which now holds the inspector entry alone.
    webkit_context_menu_remove_all(menu);
    webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(
                                         WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
    return FALSE;
#else
    // TRUE keeps WebKit from showing any menu.
    return TRUE;
#endif
  }
  for (GList* item = webkit_context_menu_get_items(menu); item;) {
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    // Moves on before the switch, because removing an entry frees the list node that the loop
    // stands on.
    item = item->next;
    switch (webkit_context_menu_item_get_stock_action(entry)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
#ifndef ZELK_DEVELOPMENT_BUILD
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
#endif
        webkit_context_menu_remove(menu, entry);
        break;
      default:
        break;
    }
  }
  return FALSE;
}

// Turns one page message into a BridgeCall. A message that is not an object leaves the command and
// arguments empty and the secret unproven, but takes the same path, so its promise still settles.
void MainWindow::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  BridgeCall call;
  call.window_label = self->label();
  const char* page = webkit_web_view_get_uri(self->web_view_);
  call.page_uri = page ? page : "";
  std::optional<std::string> bad_bytes_key;
  if (jsc_value_is_object(message)) {
    call.command = string_property(message, "command");
    call.args_json = string_property(message, "args");
    const std::string secret = string_property(message, "secret");
    // An empty stored secret must never match: a message without a secret also reads as empty and
    // would pass for the main frame's bridge.
    call.from_main_frame_bridge = !self->bridge_secret_.empty() && secret == self->bridge_secret_;
    std::string binary_key = string_property(message, "binaryKey");
    if (!binary_key.empty()) {
      // The responder does not exist yet, so a decoding failure is only noted here and answered
      // below. binary_key is set in both cases.
      if (auto decoded = decode_base64_strict(string_property(message, "binary"))) call.binary = std::move(*decoded);
      else bad_bytes_key = binary_key;
      call.binary_key = binary_key;
    }
  }
  // Made before the early returns below, because each of them answers through it.
  call.respond = make_reply_responder(call.command, jsc_value_get_context(message), reply);
  // Only a caller that knows the secret gets this error. A call without it goes on to the handler
  // with its bytes empty.
  if (bad_bytes_key && call.from_main_frame_bridge) {
    call.respond(CommandResult::error(invalid_args_text(*bad_bytes_key, call.command, "invalid Base64 bytes")));
    return;
  }
  if (!self->bridge_handler_) {
    call.respond(CommandResult::error("command " + call.command + " not found"));
    return;
  }
  // The call moves away together with its responder, so nothing of it may be used after this line.
  // The handler may keep the responder and answer later.
  self->bridge_handler_(std::move(call));
}

void finish_scheme_request(WebKitURISchemeRequest* request, const SchemeResponse& response) {
  // The error text decides, not the status: 404 with a text fails the request with a GError of
  // code 404, while 404 without one is sent as a normal response with its body.
  if (!response.error.empty()) {
    GError* error = g_error_new_literal(g_quark_from_static_string("zelk-scheme"), response.status,
                                        response.error.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // g_bytes_new copies the body, so WebKit can read the stream after the response object is gone.
  // The stream holds its own reference to the bytes, which is why the local one can be dropped at
  // once.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> answer(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appending keeps a header name that occurs twice as two fields; replacing would leave only the
  // last value.
  for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace zelk
