#pragma once

namespace zelk {

// The page paints and composites its layers with GL where GL is there. On a display without direct
// rendering (no GPU: a virtual machine, a remote session, Xvfb) GL is a software rasterizer: that
// gains nothing over drawing on the CPU, and under load the rasterizer crashes the page's process
// now and then (seen in its compositor and its painting threads alike). There the page is drawn
// without GL, unless the user has chosen a mode already. Runs after GTK has opened the display and
// before the web view exists: it sets an environment variable that the page's process inherits.
void choose_page_drawing();

}  // namespace zelk
