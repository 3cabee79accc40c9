/*
 * Turns bundle values into the Italian wording and number forms that a report prints, and picks
 * and ranks the records it lists. The functions keep no state of their own. Single values go
 * through reportValue, which answers nothing for whatever cannot be printed, so callers choose the
 * fallback text themselves. The label functions always end in a usable label, even for an unknown
 * or empty code. Records are read leniently, with missing numbers counted as zero.
 */
#include "reports/report_format.h"

#include "common/numbers.h"
#include "common/time.h"
#include "content/access_profiles.h"
#include "content/curriculum.h"
#include "records/record_readers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace nomeva {

// One pass over the input, so the ampersands it writes are not escaped again: "<b>" becomes
// "&lt;b&gt;". Both quote marks are covered as well, which lets the result stand inside an
// attribute value.
std::string escapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string formatDateTime(TimeMs at)
{
    static constexpr std::array<const char*, 12> months{"gen", "feb", "mar", "apr", "mag", "giu",
                                                         "lug", "ago", "set", "ott", "nov", "dic"};
    const LocalDateTime local = toLocalDateTime(at);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", local.hour, local.minute);
    // Months count from 1, so March (3) reads index 2, "mar". The modulo keeps the index inside
    // the table whatever month arrives.
    return std::to_string(local.day) + " " + months[static_cast<std::size_t>(local.month - 1) % 12] + " " +
           std::to_string(local.year) + ", " + clock;
}

std::string formatDateTime(std::optional<std::string_view> timeText)
{
    const std::optional<TimeMs> at = timeText ? parseIsoTime(*timeText) : std::nullopt;
    return at ? formatDateTime(*at) : "Non disponibile";
}

// Booleans, null, arrays and objects count as absent, just like empty text and non-finite numbers.
// A numeric 0 is a value and is printed.
std::optional<std::string> reportValue(const Json& object, std::string_view key)
{
    const Json* member = readMember(object, key);
    if (!member)
        return std::nullopt;
    if (member->is_string()) {
        const std::string& text = member->get_ref<const std::string&>();
        if (text.empty())
            return std::nullopt;
        return text;
    }
    if (member->is_number()) {
        const double value = member->get<double>();
        if (!std::isfinite(value))
            return std::nullopt;
        return formatNumber(value);
    }
    return std::nullopt;
}

// Each part before a dot must name an object, and the part after the last dot is read by
// reportValue. For "recommendation.title" the loop steps into "recommendation" once, then reads
// "title". A path without dots reads straight from the bundle.
std::optional<std::string> reportValueAt(const Json& bundle, std::string_view path)
{
    const Json* at = &bundle;
    std::size_t from = 0;
    for (std::size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', from)) {
        at = readObject(*at, path.substr(from, dot - from));
        if (!at)
            return std::nullopt;
        from = dot + 1;
    }
    return reportValue(*at, path.substr(from));
}

std::string reportValueOr(const Json& object, std::string_view key, std::string_view fallback)
{
    return reportValue(object, key).value_or(std::string(fallback));
}

// An unknown type takes the label of "naming", and the literal stands in if that lookup finds
// nothing either.
std::string reportTypeLabel(std::string_view type)
{
    return findExerciseTypeLabel(type).value_or(findExerciseTypeLabel("naming").value_or("Denominazione"));
}

std::string inputModeLabel(std::string_view mode)
{
    if (mode == "voice")
        return "soprattutto voce";
    if (mode == "manual")
        return "soprattutto scrittura";
    return "voce e scrittura";
}

std::string supportLevelLabel(std::string_view level)
{
    if (level == "independent")
        return "uso autonomo";
    if (level == "caregiver")
        return "supporto con caregiver";
    return "guida leggera";
}

std::string voiceSupportLabel(std::string_view support)
{
    if (support == "preferred")
        return "voce utilizzabile";
    if (support == "optional")
        return "voce solo se utile";
    return "voce da evitare all'inizio";
}

std::string practiceProfileLabel(const Json& profile)
{
    return getPracticeProfile(resolvePracticeProfileId(profile)).label;
}

std::string accessProfileLabel(const Json& profile)
{
    return std::string(getAccessProfile(resolveAccessProfileId(profile)).label);
}

// Returns pointers into typeSummaries, so that list must outlive the result and stay unchanged
// while it is used.
std::vector<const Json*> exercisedTypes(const Json& typeSummaries)
{
    std::vector<std::pair<double, const Json*>> scored;
    if (typeSummaries.is_array())
        for (const Json& summary : typeSummaries)
            if (summary.is_object() && readNumber(summary, "totalSessions").value_or(0) > 0)
                scored.emplace_back(readNumber(summary, "recentAccuracy").value_or(0) -
                                        12 * readNumber(summary, "averageCues").value_or(0),
                                    &summary);
    // The stable sort keeps summaries with equal scores in their stored order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const Json*> out;
    out.reserve(scored.size());
    for (const auto& entry : scored)
        out.push_back(entry.second);
    return out;
}

// An entry that is not an object still counts as a response, but not as a correct one.
SessionScore sessionScore(const Json& session)
{
    SessionScore score;
    for (const Json& response : sessionResponses(session)) {
        ++score.responses;
        if (response.is_object() && readFlag(response, "isCorrect"))
            ++score.correct;
    }
    // Testing for zero first avoids a division by zero. Adding 0.5 before floor rounds halves up:
    // 2 of 3 gives "67%", 1 of 8 gives "13%".
    score.accuracy = score.responses == 0
                         ? "n.d."
                         : formatNumber(std::floor(100.0 * static_cast<double>(score.correct) /
                                                       static_cast<double>(score.responses) +
                                                   0.5)) +
                               "%";
    return score;
}

std::string sessionDateTime(const Json& session)
{
    const std::optional<std::string> text = sessionTimeText(session);
    // The view points into the local text, which stays alive until the formatted copy has been
    // returned.
    return formatDateTime(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

std::string reportFileName(TimeMs now)
{
    return "nomeva-report-" + formatDateStamp(now) + ".pdf";
}

} // namespace nomeva
