/*
 * Fills one registry by handing it to the registration function of each command group in turn,
 * then returns it by value, so a call starts from an empty registry.
 */
#include "registry.hpp"

#include "external_files.hpp"
#include "folder_access.hpp"
#include "input_commands.hpp"
#include "keychain_commands.hpp"
#include "portable_project.hpp"
#include "project_file.hpp"
#include "trim_video.hpp"

namespace zelk {

CommandRegistry all_commands() {
  CommandRegistry registry;
  register_folder_access_commands(registry);
  register_project_file_commands(registry);
  register_portable_project_commands(registry);
  register_keychain_commands(registry);
  register_external_file_commands(registry);
  register_trim_commands(registry);
  register_input_commands(registry);
  return registry;
}

}  // namespace zelk
