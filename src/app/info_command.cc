/*
 * Writes the server's ControlGetInfo text as one line.
 */
#include "app/commands.h"

namespace tarnvel {

void InfoCommand(CommandContext& context) { context.out.WriteLine(context.server.ControlGetInfo()); }

}  // namespace tarnvel
