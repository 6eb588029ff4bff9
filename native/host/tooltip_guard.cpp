#include "tooltip_guard.hpp"

namespace zelk {
namespace {

constexpr const char* kSuppressedKey = "zelk-tooltip-suppressed";

bool suppressed(GtkWidget* view) { return g_object_get_data(G_OBJECT(view), kSuppressedKey) != nullptr; }

void set_suppressed(GtkWidget* view, bool on) {
  g_object_set_data(G_OBJECT(view), kSuppressedKey, on ? GINT_TO_POINTER(1) : nullptr);
}

gboolean on_input(GtkWidget* view, GdkEvent*, gpointer) {
  // with no title under the pointer there is nothing to hide, and the flag would outlive it: the
  // web view tells of leaving a titled element only by dropping has-tooltip, which is off already
  if (!gtk_widget_get_has_tooltip(view)) return FALSE;
  set_suppressed(view, true);
  // asks again at once: the answer is "no tooltip", which hides the one shown
  gtk_widget_trigger_tooltip_query(view);
  return FALSE;
}

gboolean on_query_tooltip(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
  if (!suppressed(view)) return FALSE;
  // keeps the web view's own handler from filling the tooltip in
  g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

// The web view drops its tooltip flag when the pointer leaves every element with a title text.
void on_has_tooltip(GObject* view, GParamSpec*, gpointer) {
  if (!gtk_widget_get_has_tooltip(GTK_WIDGET(view))) set_suppressed(GTK_WIDGET(view), false);
}

gboolean on_leave(GtkWidget* view, GdkEvent*, gpointer) {
  set_suppressed(view, false);
  return FALSE;
}

}  // namespace

void install_tooltip_guard(GtkWidget* web_view) {
  g_signal_connect(web_view, "button-press-event", G_CALLBACK(on_input), nullptr);
  g_signal_connect(web_view, "scroll-event", G_CALLBACK(on_input), nullptr);
  g_signal_connect(web_view, "key-press-event", G_CALLBACK(on_input), nullptr);
  g_signal_connect(web_view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
  g_signal_connect(web_view, "notify::has-tooltip", G_CALLBACK(on_has_tooltip), nullptr);
  g_signal_connect(web_view, "leave-notify-event", G_CALLBACK(on_leave), nullptr);
}

}  // namespace zelk
