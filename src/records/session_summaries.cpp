/*
 * Decides how much of each stored session the statistics need. One function cuts a session down to
 * a fixed set of members, with its responses cut down in turn; the other takes a list ordered
 * newest first and flags the entries to be read in full. The two are independent and keep no state
 * between calls. Malformed entries hold their place instead of being dropped, so positions in the
 * result still match the input.
 */
#include "records/session_summaries.h"

#include <map>
#include <string>

namespace nomeva {

namespace {
constexpr const char* kSummaryMembers[] = {"id",           "type",          "startedAt",
                                           "endedAt",      "durationSeconds", "readingMode",
                                           "readingAssistAudioUses", "generalizationSignal", "suggestedLevel"};
constexpr const char* kResponseMembers[] = {"isCorrect", "cuesUsed"};

// The diary reads the newest 8, the type summaries the newest 3 of a type, the assisted
// reading the newest 6 assisted: these keep a margin over each.
constexpr std::size_t kNewestWhole = 12;
constexpr int kNewestOfTypeWhole = 6;
constexpr int kNewestAssistedWhole = 8;

void copyMembers(const Json& from, Json& to, const auto& names)
{
    for (const char* name : names)
        if (const auto it = from.find(name); it != from.end())
            to[name] = *it;
}

const std::string* stringMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}
} // namespace

Json summarizeSessionForStatistics(const Json& session)
{
    if (!session.is_object())
        return nullptr;
    Json summary = Json::object();
    copyMembers(session, summary, kSummaryMembers);
    if (const auto it = session.find("responses"); it != session.end() && it->is_array()) {
        Json responses = Json::array();
        for (const auto& response : *it) {
            if (!response.is_object()) {
                // A null keeps the place of a malformed response, so the summary's array has as
                // many entries as the stored one.
                responses.push_back(nullptr);
                continue;
            }
            Json kept = Json::object();
            copyMembers(response, kept, kResponseMembers);
            responses.push_back(std::move(kept));
        }
        summary["responses"] = std::move(responses);
    }
    return summary;
}

std::vector<bool> sessionsReadWhole(const Json& newestFirst)
{
    std::vector<bool> whole(newestFirst.is_array() ? newestFirst.size() : 0, false);
    std::size_t objects = 0;
    int assisted = 0;
    std::map<std::string, int, std::less<>> ofType;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        const Json& session = newestFirst[i];
        if (i < kNewestWhole)
            whole[i] = true;
        if (!session.is_object())
            continue;
        // Counts objects only: with two nulls among the first twelve entries, the objects at
        // indexes 12 and 13 are still marked, being the eleventh and twelfth.
        if (objects++ < kNewestWhole)
            whole[i] = true;
        if (const std::string* type = stringMember(session, "type")) {
            if (ofType[*type]++ < kNewestOfTypeWhole)
                whole[i] = true;
            const std::string* mode = stringMember(session, "readingMode");
            // The increment comes last in the chain, so only assisted readings use up the count.
            if (*type == "reading" && mode && *mode == "assisted" && assisted++ < kNewestAssistedWhole)
                whole[i] = true;
        }
    }
    return whole;
}

} // namespace nomeva
