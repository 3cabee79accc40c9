/*
 * Two commands print JSON about the stored words: one runs the seeding and reports its outcome,
 * the other prints the whole list.
 */
#include "host/cli/cli.h"

#include "common/json.h"
#include "records/corpus_seeding.h"
#include "records/data_service.h"

#include <ostream>

namespace nomeva::cli {

namespace {

// The seeding the application runs at start; unlike init it says why nothing was written.
int seed(Context& ctx)
{
    DataService& data = ctx.data();
    bool written = false;
    try {
        written = seedShippedCorpus(data);
    } catch (const StoreError& e) {
        // As a CliError this ends with code 2; a StoreError left alone would give 1.
        throw CliError(std::string("Corpus non aggiornato: ") + e.what());
    }
    // Read back after seeding, so it shows the stored version even when this run wrote nothing, or
    // null if there is none.
    const auto version = data.store().get(kSeedVersionKey);
    const Json result = {
        {"written", written},
        {"seedVersion", version ? *version : Json(nullptr)},
        {"words", data.getAllWords()->size()},
    };
    ctx.out() << dumpJsonPretty(result) << "\n";
    return 0;
}

int words(Context& ctx)
{
    ctx.out() << dumpJsonPretty(*ctx.data().getAllWords()) << "\n";
    return 0;
}

} // namespace

void addCorpusCommands(std::vector<Command>& commands)
{
    commands.push_back({{"seed"}, "seed", seed});
    commands.push_back({{"words"}, "words", words});
}

} // namespace nomeva::cli
