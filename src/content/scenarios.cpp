/*
 * Serves the practical scenarios of the catalogue and turns a chosen option into the lines shown
 * to the user. Two of its tables carry meaning in their order: the last caption is the fallback,
 * the first feedback tag is the status of a correct choice, and the second lends its status to
 * wrong options with an unknown tag. The find functions return pointers into existing JSON, which
 * callers must not delete.
 */
#include "content/scenarios.h"

#include "content/catalog_file.h"

namespace nomeva {

const Json& getFunctionalScenarios()
{
    // Loaded once and then left unchanged, which keeps the pointers from findFunctionalScenario
    // valid between calls.
    static const Json scenarios = detail::loadCatalogFile("catalog/scenarios.json", Json::array());
    return scenarios;
}

const Json* findFunctionalScenario(std::string_view id)
{
    // The scan goes in catalogue order, so with a duplicate id the earlier scenario hides the
    // later one.
    for (const auto& scenario : getFunctionalScenarios())
        if (jsonString(scenario, "id") == id)
            return &scenario;
    return nullptr;
}

const std::vector<std::pair<std::string, std::string>>& getScenarioModuleCaptions()
{
    static const std::vector<std::pair<std::string, std::string>> table{
        {"daily-essentials", "Scenario di casa, tavola e spesa vicina"},
        {"neighborhood-services", "Scenario di bar, mercato e servizi di quartiere"},
        {"family-relations", "Scenario di famiglia e relazioni vicine"},
        {"personal-care", "Scenario di cura personale e farmacia"},
        {"mobility-contexts", "Scenario di quartiere e spostamenti"},
        {"tools-symbols", "Scenario di lettura utile e strumenti"},
        {"world-orientation", "Scenario di animali, natura e mondo vicino"},
        {"art-heritage", "Scenario di arte, piazze e patrimonio visivo"},
        {"", "Scenario funzionale"},
    };
    return table;
}

std::string getScenarioModuleCaption(std::string_view moduleId)
{
    const auto& table = getScenarioModuleCaptions();
    // The row with the empty id is skipped here and reached only through back() below, so new
    // captions must go before it.
    for (const auto& [id, caption] : table)
        if (!id.empty() && id == moduleId)
            return caption;
    return table.back().second;
}

const std::vector<FeedbackTag>& getFeedbackTags()
{
    // describeFunctionalChoice uses positions 0 and 1 directly, so add new tags after the second
    // row.
    static const std::vector<FeedbackTag> table{
        {"functional-direct", "", "Scelta utile nel contesto. Puoi passare allo scenario successivo."},
        {"wrong-context", "La risposta scelta non appartiene al contesto giusto. Riprova con calma.",
         "Resta sul bisogno pratico del contesto e scegli la risposta più utile."},
        {"too-generic", "La risposta scelta è troppo generica. Cerca una frase più diretta e concreta.",
         "Serve una frase più diretta e concreta."},
        {"wrong-action", "La risposta scelta indica un azione che non risolve questo bisogno.",
         "Resta sul bisogno pratico del contesto e scegli la risposta più utile."},
    };
    return table;
}

FunctionalChoiceOutcome describeFunctionalChoice(const Json& scenario, const Json& option)
{
    const auto& tags = getFeedbackTags();
    // For a correct option the feedbackTag is not read at all; the text comes from the scenario.
    if (jsonBool(option, "isCorrect")) {
        auto note = jsonString(scenario, "successNote");
        if (note.empty())
            note = "Scelta corretta e funzionale nel contesto proposto.";
        return {note, tags.front().status};
    }
    const auto tag = jsonString(option, "feedbackTag");
    // Starting at 1 keeps the success row out of the search. A wrong option tagged
    // "functional-direct" would otherwise get an empty feedback and the success status; this way
    // it falls through to the general reply.
    for (std::size_t i = 1; i < tags.size(); ++i)
        if (tags[i].tag == tag)
            return {tags[i].feedback, tags[i].status};
    // A wrong option without a known tag reads like a choice from another context.
    return {"Riprova con calma e scegli la frase più utile nel contesto.", tags[1].status};
}

const Json* findCorrectOption(const Json& scenario)
{
    // find and the dereference of its result are guarded by the type checks, so a scenario that is
    // not an object, or whose options are missing or not an array, gives nullptr.
    const auto options = scenario.is_object() ? scenario.find("options") : scenario.end();
    if (!scenario.is_object() || options == scenario.end() || !options->is_array())
        return nullptr;
    // The first option marked correct wins. The pointer refers into the scenario passed in, so it
    // must not outlive that object.
    for (const auto& option : *options)
        if (jsonBool(option, "isCorrect"))
            return &option;
    return nullptr;
}

} // namespace nomeva
