/*
 * Builds the command table by letting each group append to one vector. The order of calls sets the
 * order of the usage text, while runCli's matching prefers the longest words.
 */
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
    addPlanningCommands(commands);
    addEngineCommands(commands);
    addStatsCommands(commands);
    addExchangeCommands(commands);
    addReportCommands(commands);
    addRunCommands(commands);
    addThemeCommands(commands);
    return commands;
}

} // namespace nomeva::cli
