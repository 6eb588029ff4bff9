#pragma once

#include "command.hpp"

namespace zelk {

// Every own command whose body has landed; a name not listed here answers "not found".
CommandRegistry all_commands();

}  // namespace zelk
