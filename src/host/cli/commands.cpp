#include "host/cli/cli.h"

namespace nomeva::cli {

std::vector<Command> allCommands()
{
    std::vector<Command> commands;
    addStoreCommands(commands);
    addCatalogCommands(commands);
    addSpeechCommands(commands);
    addCorpusCommands(commands);
    addRecognitionCommands(commands);
    addStatsCommands(commands);
    addPlanningCommands(commands);
    return commands;
}

} // namespace nomeva::cli
