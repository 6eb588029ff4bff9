#include "registry.hpp"

#include "external_files.hpp"
#include "keychain_commands.hpp"

namespace zelk {

CommandRegistry all_commands() {
  CommandRegistry registry;
  register_keychain_commands(registry);
  register_external_file_commands(registry);
  return registry;
}

}  // namespace zelk
