#pragma once

// `key_presses_seen {}` → the number of key presses the window has handed to the web view.

#include "command.hpp"

namespace zelk {

void register_input_commands(CommandRegistry& registry);

}  // namespace zelk
