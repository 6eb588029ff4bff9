#pragma once

#include "../host/main_window.hpp"
#include "services.hpp"

namespace zelk {

// The window queries the page may make, and close/destroy (the only changes it may make).
void register_window_service(ServiceTable& table, MainWindow& window);

// Closes the window after the current answer has gone out.
void close_window_soon(MainWindow& window);

}  // namespace zelk
