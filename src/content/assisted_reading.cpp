/*
 * Serves the assisted reading catalogue and picks items from it for a session. A selection splits
 * the catalogue into items that match the profile or track and the others, sorts the candidates by
 * sentence kind, shuffles them, and deals them out in a repeating pattern chosen by the band. The
 * picked items are prepared copies, so the shared catalogue, loaded once on first use, stays as it
 * was.
 */
#include "content/assisted_reading.h"

#include "content/catalog_file.h"
#include "content/curriculum.h"
#include "content/tracks.h"

#include <algorithm>
#include <array>

namespace nomeva {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Anything but "statement" or "message" counts as "action", so every item lands in exactly one of
// the selection's groups and none is lost for a missing or misspelt kind.
std::string kindOf(const Json& item)
{
    auto kind = jsonString(item, "sentenceKind");
    return kind == "statement" || kind == "message" ? kind : std::string("action");
}

} // namespace

const Json& getAssistedReadingItems()
{
    static const Json items = detail::loadCatalogFile("catalog/assisted_reading.json", Json::array());
    return items;
}

// The pointer refers into the static catalogue and stays valid for later calls. With duplicate ids
// the first item wins.
const Json* findAssistedReadingItem(std::string_view id)
{
    for (const auto& item : getAssistedReadingItems())
        if (jsonString(item, "id") == id)
            return &item;
    return nullptr;
}

const std::vector<SentenceKindTexts>& getSentenceKindTexts()
{
    static const std::vector<SentenceKindTexts> table{
    {"action", "Modalità: lettura assistita", "Azione guidata",
     "Frasi molto brevi, supporto visivo, domanda chiusa e ritmo più lento.",
     "Leggi o ascolta la frase breve, guarda il supporto visivo e poi scegli la risposta più utile."},
    {"statement", "Modalità: frase guidata", "Frase dichiarativa",
     "Frase dichiarativa breve, una sola informazione chiave è domanda chiusa.",
     "Leggi o ascolta la frase breve, individua l'informazione chiave è poi scegli la risposta più utile."},
    {"message", "Modalità: messaggio funzionale", "Messaggio breve",
     "Mini-messaggio funzionale, parole chiave di servizio o di vita quotidiana e domanda chiusa.",
     "Leggi o ascolta il messaggio breve, cerca l'informazione utile e poi scegli la risposta più coerente."},
    };
    return table;
}

// The "action" row must stay first in the table, as it doubles as the fallback.
const SentenceKindTexts& getSentenceKindTexts(std::string_view kind)
{
    for (const auto& entry : getSentenceKindTexts())
        if (entry.kind == kind)
            return entry;
    return getSentenceKindTexts().front();
}

int assistedReadingLevel(std::string_view kind)
{
    if (kind == "statement")
        return 2;
    if (kind == "message")
        return 3;
    return 1;
}

// Uses the normalised kind, so an item with an unknown kind gets level 1. Values already stored
// under these two keys are overwritten in the copy.
Json prepareAssistedReadingItem(const Json& item)
{
    Json copy = item;
    copy["reading_mode"] = "assisted";
    copy["difficulty_level"] = assistedReadingLevel(kindOf(item));
    return copy;
}

std::vector<Json> selectAssistedReadingItems(std::size_t count, const PracticeProfile* practiceProfile,
                                             const ResolvedThematicTrack* thematicTrack, std::string_view band,
                                             Random& random)
{
    return selectAssistedReadingItemsFrom(getAssistedReadingItems(), count, practiceProfile, thematicTrack, band,
                                          random);
}

std::vector<Json> selectAssistedReadingItemsFrom(const Json& catalog, std::size_t count,
                                                 const PracticeProfile* practiceProfile,
                                                 const ResolvedThematicTrack* thematicTrack, std::string_view band,
                                                 Random& random)
{
    // Profile and track add up: an item that fits either one counts as matching. With neither
    // given both lists are empty, nothing matches, and the whole catalogue is used as filler.
    std::vector<std::string> fields;
    std::vector<std::string> modules;
    if (practiceProfile != nullptr) {
        fields = practiceProfile->semanticFields;
        modules = practiceProfile->preferredModules;
    }
    if (thematicTrack != nullptr) {
        fields.insert(fields.end(), thematicTrack->semanticFields.begin(), thematicTrack->semanticFields.end());
        modules.push_back(thematicTrack->moduleId);
    }

    // Pointers into the catalogue avoid copying items that are not picked; the catalogue must
    // therefore stay unchanged until the function returns.
    std::vector<const Json*> matching;
    std::vector<const Json*> others;
    if (catalog.is_array()) {
        for (const auto& item : catalog) {
            const bool match =
                contains(fields, jsonString(item, "semantic_field")) || contains(modules, jsonString(item, "moduleId"));
            (match ? matching : others).push_back(&item);
        }
    }

    // Matching items alone when they are enough; otherwise the rest of the catalogue fills in behind them.
    const bool enough = matching.size() >= count;
    std::vector<const Json*> pool = matching;
    if (!enough)
        pool.insert(pool.end(), others.begin(), others.end());
    // Compares addresses, not contents, so two equal catalogue entries are still told apart.
    const auto isPreferred = [&](const Json* item) {
        return std::find(matching.begin(), matching.end(), item) != matching.end();
    };

    static constexpr std::array<std::string_view, 3> kinds{"action", "statement", "message"};
    std::array<std::vector<const Json*>, 3> groups;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        std::vector<const Json*> preferred;
        std::vector<const Json*> rest;
        for (const auto* item : pool)
            if (kindOf(*item) == kinds[k])
                (isPreferred(item) ? preferred : rest).push_back(item);
        // The two parts are shuffled separately and then joined, so the order varies while
        // matching items still come before fillers of the same kind. One shuffle over the joined
        // list would lose that preference.
        shuffleInPlace(preferred, random);
        shuffleInPlace(rest, random);
        groups[k] = std::move(preferred);
        groups[k].insert(groups[k].end(), rest.begin(), rest.end());
    }

    using Pattern = std::vector<std::size_t>; // indexes into kinds
    // Each pattern names all three kinds, so repeated passes can reach every group. With "medio"
    // and enough items, a count of 7 gives 0, 0, 1, 1, 2, 0, 0: four actions, two statements and
    // one message. A band other than "elevato" or "lieve" uses "medio".
    static const Pattern elevato{0, 0, 0, 1, 2};
    static const Pattern medio{0, 0, 1, 1, 2};
    static const Pattern lieve{0, 1, 1, 2, 2, 2};
    const Pattern& pattern = band == "elevato" ? elevato : band == "lieve" ? lieve : medio;

    std::vector<Json> taken;
    std::array<std::size_t, 3> next{0, 0, 0};
    while (taken.size() < count) {
        bool tookAny = false;
        for (const auto k : pattern) {
            if (taken.size() >= count)
                break;
            // An exhausted kind is skipped and its slot goes to the next one in the pattern, so
            // the mix can drift from the pattern but the count is still reached while candidates
            // remain.
            if (next[k] < groups[k].size()) {
                taken.push_back(prepareAssistedReadingItem(*groups[k][next[k]++]));
                tookAny = true;
            }
        }
        // A full pass without a pick means all groups are used up. Without this exit the loop
        // would never end when count exceeds the number of candidates.
        if (!tookAny)
            break;
    }
    return taken;
}

} // namespace nomeva
