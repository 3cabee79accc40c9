#pragma once

#include "common/json.h"
#include "common/random.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

struct PracticeProfile;
struct ResolvedThematicTrack;

// The assisted reading items in catalogue order, as authored.
const Json& getAssistedReadingItems();
// Nothing (nullptr) for an unknown id.
const Json* findAssistedReadingItem(std::string_view id);

struct SentenceKindTexts {
    std::string kind;
    std::string modeLabel;
    std::string chip;
    std::string levelContext;
    std::string status;
};

const std::vector<SentenceKindTexts>& getSentenceKindTexts();
// An unknown or missing kind reads as `action`.
const SentenceKindTexts& getSentenceKindTexts(std::string_view kind);
// 1 for action, 2 for statement, 3 for message.
int assistedReadingLevel(std::string_view kind);
// The copy a session works on: `reading_mode` "assisted" and the level of its kind added.
Json prepareAssistedReadingItem(const Json& item);

// Picks up to count items, matching ones first, in the slot pattern of the band.
// The profile and the track may be absent (nullptr).
std::vector<Json> selectAssistedReadingItems(std::size_t count, const PracticeProfile* practiceProfile,
                                             const ResolvedThematicTrack* thematicTrack, std::string_view band,
                                             Random& random);
// The same selection over a given catalogue.
std::vector<Json> selectAssistedReadingItemsFrom(const Json& catalog, std::size_t count,
                                                 const PracticeProfile* practiceProfile,
                                                 const ResolvedThematicTrack* thematicTrack, std::string_view band,
                                                 Random& random);

} // namespace nomeva
