#include "registry.hpp"

namespace zelk {

CommandRegistry all_commands() {
  CommandRegistry registry;
  return registry;
}

}  // namespace zelk
