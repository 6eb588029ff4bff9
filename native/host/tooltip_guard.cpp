#include "tooltip_guard.hpp"

#include <cmath>

namespace zelk {

namespace {
// How far the pointer may wander from where it pressed for a late title to still be the pressed
// element's: a hand at rest shakes by a pixel or two; the next button is further off.
constexpr double kPressSlop = 6.0;
}  // namespace

void TooltipBlock::press(bool titled, Point at) {
  blocking_ = true;
  owner_known_ = titled;
  pressed_at_ = at;
}

void TooltipBlock::scroll_or_key(bool titled) {
  // with no title under the pointer there is nothing to hide, and a scroll brings new elements
  // under a resting pointer whose titles must show
  if (!titled) return;
  blocking_ = true;
  owner_known_ = true;
}

void TooltipBlock::title_changed(bool titled, Point at) {
  if (!blocking_) return;
  if (owner_known_) {
    // the web view drops its title flag when the pointer leaves every element with a title text
    if (!titled) blocking_ = false;
    return;
  }
  if (!titled) return;
  if (std::hypot(at.x - pressed_at_.x, at.y - pressed_at_.y) <= kPressSlop) {
    owner_known_ = true;
  } else {
    blocking_ = false;
  }
}

namespace {

constexpr const char* kBlockKey = "zelk-tooltip-block";

TooltipBlock& block_of(GtkWidget* view) {
  return *static_cast<TooltipBlock*>(g_object_get_data(G_OBJECT(view), kBlockKey));
}

TooltipBlock::Point pointer_in(GtkWidget* view) {
  GdkWindow* window = gtk_widget_get_window(view);
  if (window == nullptr) return {0, 0};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  double x = 0;
  double y = 0;
  gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
  return {x, y};
}

void hide_shown(GtkWidget* view) {
  // asks again at once: the answer is "no tooltip", which hides the one shown
  if (block_of(view).blocking()) gtk_widget_trigger_tooltip_query(view);
}

gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer) {
  block_of(view).press(gtk_widget_get_has_tooltip(view), {event->x, event->y});
  hide_shown(view);
  return FALSE;
}

gboolean on_release(GtkWidget* view, GdkEventButton* event, gpointer) {
  block_of(view).release(gtk_widget_get_has_tooltip(view), {event->x, event->y});
  hide_shown(view);
  return FALSE;
}

gboolean on_scroll_or_key(GtkWidget* view, GdkEvent*, gpointer) {
  block_of(view).scroll_or_key(gtk_widget_get_has_tooltip(view));
  hide_shown(view);
  return FALSE;
}

gboolean on_query_tooltip(GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
  if (!block_of(view).blocking()) return FALSE;
  // keeps the web view's own handler from filling the tooltip in
  g_signal_stop_emission_by_name(view, "query-tooltip");
  return FALSE;
}

void on_has_tooltip(GObject* object, GParamSpec*, gpointer) {
  GtkWidget* view = GTK_WIDGET(object);
  block_of(view).title_changed(gtk_widget_get_has_tooltip(view), pointer_in(view));
}

gboolean on_leave(GtkWidget* view, GdkEvent*, gpointer) {
  block_of(view).pointer_left();
  return FALSE;
}

}  // namespace

void install_tooltip_guard(GtkWidget* web_view) {
  g_object_set_data_full(G_OBJECT(web_view), kBlockKey, new TooltipBlock(),
                         [](gpointer block) { delete static_cast<TooltipBlock*>(block); });
  g_signal_connect(web_view, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(web_view, "button-release-event", G_CALLBACK(on_release), nullptr);
  g_signal_connect(web_view, "scroll-event", G_CALLBACK(on_scroll_or_key), nullptr);
  g_signal_connect(web_view, "key-press-event", G_CALLBACK(on_scroll_or_key), nullptr);
  g_signal_connect(web_view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
  g_signal_connect(web_view, "notify::has-tooltip", G_CALLBACK(on_has_tooltip), nullptr);
  g_signal_connect(web_view, "leave-notify-event", G_CALLBACK(on_leave), nullptr);
}

}  // namespace zelk
