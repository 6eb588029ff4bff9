/*
 * Translates GTK's drag signals for system files into shell events for the page. The first motion
 * of a drag requests the file list, and its arrival in `on_data` sends drag-enter; later motions
 * send drag-over. A drop requests the list again, and `dropping_` tells `on_data` to send the drop
 * event and end the drag. `context_` identifies the drag being handled, so signals of other drags
 * pass through to WebKit.
 */
#include "drop_target.hpp"

#include "../shell/native_drop.hpp"
#include "../shell/shell_events.hpp"

namespace zelk {

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

}  // namespace

// The handlers keep `this` as raw data, so the object must stay alive while the view can send drag
// signals.
DropTarget::DropTarget(WebKitWebView* view, ShellScopes& scopes, EventHub& events)
    : view_(view), scopes_(scopes), events_(events) {
  GtkWidget* widget = GTK_WIDGET(view);
  g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), this);
}

bool DropTarget::carries_system_files(GdkDragContext* context) const {
  // GTK knows the source widget only for drags begun in this application, so null means the drag
  // came from outside.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;  // an in-page drag
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  return false;
}

void DropTarget::set_position(gint x, gint y) {
  // Widget pixels are CSS pixels scaled by the page zoom.
  const double zoom = webkit_web_view_get_zoom_level(view_);
  // At zoom 1.5, widget x 300 becomes page x 200. A zoom that is not positive counts as 1 to avoid
  // dividing by zero.
  x_ = x / (zoom > 0 ? zoom : 1.0);
  y_ = y / (zoom > 0 ? zoom : 1.0);
}

// Leaves the position alone: `on_motion` stores it before resetting for a new drag, and `on_data`
// still needs it for drag-enter.
void DropTarget::reset() {
  context_ = nullptr;
  dropping_ = false;
  paths_.clear();
}

gboolean DropTarget::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<DropTarget*>(data);
  if (!self->carries_system_files(context)) return FALSE;
  // Returning TRUE keeps WebKit's own handler from running, so the drag source has to be answered
  // here.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  self->set_position(x, y);
  if (self->context_ != context) {
    self->reset();
    self->context_ = context;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);  // answered in on_data as drag-enter
  } else {
    self->events_.emit(shell_events::kDragOver, native_drop_payload(self->scopes_, self->paths_, self->x_, self->y_, false));
  }
  return TRUE;
}

gboolean DropTarget::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<DropTarget*>(data);
  if (!self->carries_system_files(context)) return FALSE;
  self->context_ = context;
  // Set before the request so that `on_data` takes the answer as the drop, not as another
  // drag-enter.
  self->dropping_ = true;
  self->set_position(x, y);
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void DropTarget::on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<DropTarget*>(data);
  if (self->context_ != context) return;
  // WebKit was not shown this drag's motion, so it must not see its leave either.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends leave just before drop: decide once the drop had its chance.
  g_idle_add(
      [](gpointer target) -> gboolean {
        auto* drop = static_cast<DropTarget*>(target);
        // After a drop, either `dropping_` is still set or `on_data` has already cleared
        // `context_`; both suppress the leave event.
        if (drop->context_ && !drop->dropping_) {
          drop->events_.emit(shell_events::kDragLeave, Json::object());
          drop->reset();
        }
        return G_SOURCE_REMOVE;
      },
      self);
}

void DropTarget::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                         guint time, gpointer data) {
  auto* self = static_cast<DropTarget*>(data);
  if (self->context_ != context) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> uris;
  // Null when the selection holds no URIs; the event is then still sent, built from an empty list.
  if (gchar** list = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = list; *uri; ++uri) uris.emplace_back(*uri);
    g_strfreev(list);
  }
  // Kept for the drag-over events, which reuse the list without asking the source again.
  self->paths_ = paths_from_uri_list(uris);
  if (!self->dropping_) {
    self->events_.emit(shell_events::kDragEnter, native_drop_payload(self->scopes_, self->paths_, self->x_, self->y_, false));
    return;
  }
  // Built before `reset`, which clears the paths it reads.
  Json payload = native_drop_payload(self->scopes_, self->paths_, self->x_, self->y_, true);
  // Success is TRUE and delete is FALSE, so the source is not told to remove its files as after a
  // move.
  gtk_drag_finish(context, TRUE, FALSE, time);
  self->reset();
  self->events_.emit(shell_events::kDragDrop, payload);
}

}  // namespace zelk
