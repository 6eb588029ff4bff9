#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "../shell/core_services.hpp"
#include "../shell/path_scope.hpp"

namespace zelk {

// Takes drags of files from the system off the web view: the page gets them as shell events
// (never also as a DOM drop); drags that start inside the page are left to WebKit.
class DropTarget {
 public:
  DropTarget(WebKitWebView* view, ShellScopes& scopes, EventHub& events);
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer);
  static void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer);

  bool carries_system_files(GdkDragContext* context) const;
  void set_position(gint x, gint y);
  void reset();

  WebKitWebView* view_;
  ShellScopes& scopes_;
  EventHub& events_;
  GdkDragContext* context_ = nullptr;  // the system drag in progress, not owned
  bool dropping_ = false;
  std::vector<std::string> paths_;
  double x_ = 0, y_ = 0;
};

}  // namespace zelk
