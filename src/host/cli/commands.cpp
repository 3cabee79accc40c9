#include "host/cli/cli.h"

namespace nomeva::cli {

std::vector<Command> allCommands()
{
    std::vector<Command> commands;
    addStoreCommands(commands);
    return commands;
}

} // namespace nomeva::cli
