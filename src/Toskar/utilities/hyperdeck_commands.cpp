/*
 * Decides how a HyperDeck command's reply is read: in one read for the listed short commands and
 * any "record" command, otherwise until a blank line ends it.
 */
#include "Toskar/utilities/hyperdeck_commands.h"

#include <algorithm>

namespace tamsel {

bool takes_single_read(std::string_view bm_command) {
  return bm_command.starts_with("record") ||
         std::find(short_commands.begin(), short_commands.end(), bm_command) != short_commands.end();
}

bool ends_multi_line_reply(std::string_view reply) { return reply.ends_with("\r\n\r\n"); }

}  // namespace tamsel
