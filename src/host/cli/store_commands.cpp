#include "host/cli/cli.h"

namespace nomeva::cli {

void addStoreCommands(std::vector<Command>&)
{
}

} // namespace nomeva::cli
