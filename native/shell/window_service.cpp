/*
 * Answers the page's questions about the window, its monitors and the pointer, and carries out
 * toggle-maximize and close. Registration stores closures in the service table, and each call
 * reads GTK afresh, so answers follow the current state and nothing is cached. The closures hold
 * the raw GtkWindow pointer or a reference to the MainWindow, so the window must outlive the calls
 * made through the table. Closing is deferred to the main loop so that the response is handed over
 * first.
 */
#include "window_service.hpp"

namespace zelk {

namespace {

Json size_json(int width, int height) { return {{"width", width}, {"height", height}}; }
Json position_json(int x, int y) { return {{"x", x}, {"y", y}}; }

// GDK gives geometry in application pixels, so size and position are multiplied by the scale:
// 1920x1080 at scale 2 is reported as 3840x2160. A null monitor becomes JSON null, which lets
// callers pass a failed lookup straight in.
Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // GDK may not know the model, and building a string from a null pointer would be undefined, so
  // the name becomes JSON null.
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"size", size_json(area.width * scale, area.height * scale)},
          {"position", position_json(area.x * scale, area.y * scale)},
          {"scaleFactor", scale}};
}

}  // namespace

void close_window_soon(MainWindow& window) {
  // An idle source runs once control is back in the main loop, so the calling handler finishes
  // while the widget still exists. gtk_widget_destroy emits no delete-event, so this close does
  // not go through a delete-event handler that could hold it.
  g_idle_add(
      [](gpointer widget) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(widget));
        // Removes the source after its first run; otherwise it would fire again on the destroyed
        // widget.
        return G_SOURCE_REMOVE;
      },
      window.window());
}

void register_window_service(ServiceTable& table, MainWindow& main) {
  GtkWindow* window = main.window();
  // Wraps a function without arguments as a handler. The table reference is used only while
  // registering; the stored handler owns its answer function by move, so it does not depend on
  // this helper after registration ends.
  const auto query = [&table](const char* command, std::function<Json()> answer) {
    table.add("window", command, [answer = std::move(answer)](ServiceRequest request) {
      request.respond(CommandResult::ok(answer()));
    });
  };
  const auto state = [window] { return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window))); };
  // Read at each call because the factor can change when the window moves to another monitor.
  const auto scale = [window] { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); };

  query("title", [window] { return Json(gtk_window_get_title(window) ? gtk_window_get_title(window) : ""); });
  query("scale_factor", [scale] { return Json(scale()); });
  // Measures the window's child widget, in application pixels times the scale: an 800x600 child at
  // scale 2 gives 1600x1200.
  query("inner_size", [window, scale] {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
    return size_json(gtk_widget_get_allocated_width(child) * scale(), gtk_widget_get_allocated_height(child) * scale());
  });
  query("outer_size", [window, scale] {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return size_json(width * scale(), height * scale());
  });
  const auto position = [window, scale] {
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    return position_json(x * scale(), y * scale());
  };
  query("inner_position", position);
  query("outer_position", position);
  query("is_focused", [window] { return Json(gtk_window_is_active(window) == TRUE); });
  query("is_maximized", [window] { return Json(gtk_window_is_maximized(window) == TRUE); });
  // The state is a set of bits, so each flag is masked out; a window can be both fullscreen and
  // above others.
  query("is_minimized", [state] { return Json((state() & GDK_WINDOW_STATE_ICONIFIED) != 0); });
  query("is_fullscreen", [state] { return Json((state() & GDK_WINDOW_STATE_FULLSCREEN) != 0); });
  query("is_always_on_top", [state] { return Json((state() & GDK_WINDOW_STATE_ABOVE) != 0); });
  query("is_visible", [window] { return Json(gtk_widget_get_visible(GTK_WIDGET(window)) == TRUE); });
  query("is_resizable", [window] { return Json(gtk_window_get_resizable(window) == TRUE); });
  query("is_decorated", [window] { return Json(gtk_window_get_decorated(window) == TRUE); });
  query("is_closable", [window] { return Json(gtk_window_get_deletable(window) == TRUE); });
  // GTK 3 has no separate flag for this, so the resizable flag answers.
  query("is_maximizable", [window] { return Json(gtk_window_get_resizable(window) == TRUE); });
  query("is_minimizable", [] { return Json(true); });
  query("is_enabled", [window] { return Json(gtk_widget_get_sensitive(GTK_WIDGET(window)) == TRUE); });
  query("theme", [] {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean dark = FALSE;
    // Without a settings object, as when there is no default screen, dark keeps its initial FALSE
    // and the answer is "light".
    if (settings) g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Json(dark ? "dark" : "light");
  });
  query("get_all_windows", [&main] { return Json::array({main.label()}); });
  query("current_monitor", [window] {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    // The GdkWindow exists only once the widget is realized; before that the answer is JSON null.
    return surface ? monitor_json(gdk_display_get_monitor_at_window(display, surface)) : Json(nullptr);
  });
  query("primary_monitor", [window] {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // Some display backends name no primary monitor, so the first one stands in. With no monitors
    // at all, the lookup gives null and the answer is JSON null.
    return monitor_json(primary ? primary : gdk_display_get_monitor(display, 0));
  });
  query("available_monitors", [window] {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    Json monitors = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return monitors;
  });
  query("cursor_position", [window] {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_json(x, y);
  });
  table.add("window", "monitor_from_point", [window](ServiceRequest request) {
    // A missing coordinate counts as 0, and the casts below cut fractions toward zero, so 10.9 is
    // looked up as 10.
    const double x = request.args.value("x", 0.0), y = request.args.value("y", 0.0);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    request.respond(CommandResult::ok(
        monitor_json(gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y)))));
  });
  table.add("window", "internal_toggle_maximize", [window](ServiceRequest request) {
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    request.respond(CommandResult::ok());
  });
  const auto close = [&main](ServiceRequest request) {
    // Respond before queuing the destroy, since the page that awaits this answer goes away with
    // the window.
    request.respond(CommandResult::ok());
    close_window_soon(main);
  };
  table.add("window", "close", close);
  table.add("window", "destroy", close);
}

}  // namespace zelk
