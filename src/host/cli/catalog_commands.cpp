/*
 * Adds two read-only commands to the command line: one prints a catalogue table, the other the
 * cues for one exercise item, both as indented JSON. Each handler reads its arguments from the
 * Context, throws CliError with a message for the user when something doesn't fit, and returns 0
 * after printing. Cues come from a scenario, an assisted reading item or a stored corpus word,
 * depending on the type.
 */
#include "host/cli/cli.h"

#include "common/json.h"
#include "content/assisted_reading.h"
#include "content/catalog_tables.h"
#include "content/cues.h"
#include "content/curriculum.h"
#include "content/scenarios.h"
#include "records/data_service.h"

#include <charconv>
#include <ostream>

namespace nomeva::cli {

namespace {

constexpr const char* kCuesUsage = "cues TIPO ID [--band lieve|medio|elevato] [--prompt TESTO]";

void printJson(Context& ctx, const Json& value)
{
    ctx.out() << dumpJsonPretty(value) << "\n";
}

// The separator goes in only once there is text before it: "a" and "b" give "a, b", and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

int catalogShow(Context& ctx)
{
    const std::string& name = ctx.positional(0, "catalog NOME");
    const auto table = getCatalogTable(name);
    if (!table)
        throw CliError("Tabella sconosciuta: " + name + ". Tabelle disponibili: " + joined(catalogTableNames()) + ".");
    printJson(ctx, *table);
    return 0;
}

// The stored corpus word with this id; ids are whole numbers above 0.
Json findStoredWord(Context& ctx, const std::string& idText)
{
    long long id = 0;
    const auto* end = idText.data() + idText.size();
    const auto [ptr, ec] = std::from_chars(idText.data(), end, id);
    // The whole text must be a number: "12a" stops before the end, "0" and "-3" parse but are not
    // above 0, and a value too large for the type sets an error code.
    if (ec != std::errc() || ptr != end || id <= 0)
        throw CliError("L'id di una parola è un numero intero maggiore di 0: " + idText + ".");
    const auto words = ctx.data().getAllWords();
    for (const auto& word : *words) {
        const auto it = word.find("id");
        // Words without an integer id are passed over rather than treated as an error.
        if (it != word.end() && it->is_number_integer() && it->get<long long>() == id)
            return word;
    }
    // An empty corpus gets its own message, since no other id would help until the application has
    // filled it.
    if (words->empty())
        throw CliError("Il corpus non è ancora nell'archivio: avvia una volta l'applicazione, poi riprova.");
    throw CliError("Nessuna parola con id " + idText + " nel corpus memorizzato.");
}

int cuesShow(Context& ctx)
{
    auto band = ctx.takeOption("--band");
    if (band.empty())
        band = "medio";
    if (band != "lieve" && band != "medio" && band != "elevato")
        throw CliError("Fascia sconosciuta: " + band + ". Usa lieve, medio o elevato.");
    const auto prompt = ctx.takeOption("--prompt");
    const std::string& type = ctx.positional(0, kCuesUsage);
    const std::string& id = ctx.positional(1, kCuesUsage);

    if (!isExerciseType(type))
        throw CliError("Tipo di esercizio sconosciuto: " + type +
                       ". Usa naming, comprehension, reading, functional o writing.");
    // Feature analysis is refused with an explanation instead of falling through to the naming
    // cues at the end.
    if (type == "sfa")
        throw CliError("L'analisi semantica non ha un elenco di aiuti: i suoi aiuti sono le sei schede delle "
                       "caratteristiche.");

    std::vector<Cue> cues;
    if (type == "functional") {
        const auto* scenario = findFunctionalScenario(id);
        if (scenario == nullptr)
            throw CliError("Nessuno scenario con id " + id + ".");
        cues = buildFunctionalCues(*scenario);
    } else if (const auto* item = type == "reading" ? findAssistedReadingItem(id) : nullptr) {
        // For reading, the assisted items are searched first, so an id found there never reaches
        // the corpus.
        cues = buildReadingCues(prepareAssistedReadingItem(*item));
    } else {
        // Any id left over must be that of a stored word. Naming and writing share the last branch
        // and so get the same cues.
        const auto word = findStoredWord(ctx, id);
        if (type == "comprehension")
            cues = buildComprehensionCues(word, prompt.empty() ? std::nullopt : std::optional<std::string_view>(prompt));
        else if (type == "reading")
            cues = buildReadingCues(word);
        else
            cues = buildNamingCues(word);
    }
    // The band is applied last, to whichever list was built.
    printJson(ctx, toJson(orderCuesByBand(type, std::move(cues), band)));
    return 0;
}

} // namespace

void addCatalogCommands(std::vector<Command>& commands)
{
    commands.push_back({{"catalog"}, "catalog NOME", catalogShow});
    commands.push_back({{"cues"}, kCuesUsage, cuesShow});
}

} // namespace nomeva::cli
