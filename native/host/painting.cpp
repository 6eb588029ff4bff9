#include "painting.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>

namespace zelk {
namespace {

constexpr const char* kCompositingOff = "WEBKIT_DISABLE_COMPOSITING_MODE";

// A display that offers no direct rendering (Xvfb, say) leaves GL to a software rasterizer.
// Asking the server loads no GL driver into this process.
bool display_has_direct_rendering(GdkDisplay* display) {
  Display* server = gdk_x11_display_get_xdisplay(display);
  int opcode = 0, first_event = 0, first_error = 0;
  return XQueryExtension(server, "DRI3", &opcode, &first_event, &first_error) ||
         XQueryExtension(server, "DRI2", &opcode, &first_event, &first_error);
}

}  // namespace

void choose_page_drawing() {
  if (std::getenv(kCompositingOff)) return;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display) || display_has_direct_rendering(display)) return;
  setenv(kCompositingOff, "1", 0);
  std::fputs("zelk-ai-studio: the display offers no direct rendering; the page is drawn without GL\n", stderr);
}

}  // namespace zelk
