/*
 * Decides what to practise next by turning stored sessions, the corpus and the profile into scores
 * and Italian texts. Sessions are first condensed into one summary per exercise type; the
 * summaries and the baseline statuses then give a severity profile, and both feed a ranking. The
 * recommendation and the thematic path are read from the top of that ranking, while the
 * recommended module comes straight from the field weights. On these scales a higher number means
 * more need of practice or support. The functions keep no state, so equal inputs at the same
 * instant lead to the same choices.
 */
#include "records/priorities.h"

#include "common/numbers.h"
#include "common/time.h"
#include "content/access_profiles.h"
#include "content/curriculum.h"
#include "content/text_case.h"
#include "content/tracks.h"

#include <algorithm>

namespace nomeva {

namespace {

Json optionalJson(const std::optional<int>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json optionalJson(const std::optional<std::string>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// A type without a known label gets the generic word for exercise, so the texts built from it are
// never left with a gap.
std::string typeLabel(std::string_view type)
{
    return findExerciseTypeLabel(type).value_or("Esercizio");
}

std::string joinTexts(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += texts[i];
    }
    return out;
}

bool hasAnySession(const std::vector<TypeSummary>& summaries)
{
    return std::any_of(summaries.begin(), summaries.end(), [](const TypeSummary& s) { return s.totalSessions > 0; });
}

// The observed statuses when present, else the self-reported ones, else nothing.
const Json* baselineStatuses(const Json& profile)
{
    // The two sources are not merged: once an observed object exists, a type missing from it is
    // not looked up in the self-reported one.
    if (const Json* observed = readObject(profile, "baselineAssessmentObserved"))
        return observed;
    return readObject(profile, "baselineAssessment");
}

// Puts a status on the 1 to 3 support scale, where 3 needs the most help. Missing or unknown text
// gives nothing, which leaves the default to the caller.
std::optional<int> statusScore(const Json& statuses, std::string_view type)
{
    const auto status = readText(statuses, type);
    if (!status)
        return std::nullopt;
    if (*status == "stable")
        return 1;
    if (*status == "guided")
        return 2;
    if (*status == "supported")
        return 3;
    return std::nullopt;
}

std::string accessLabel(const Json& profile)
{
    return std::string(getAccessProfile(resolveAccessProfileId(profile)).label);
}

} // namespace

Json toJson(const TypeSummary& s)
{
    return Json{{"type", s.type},
                {"totalSessions", s.totalSessions},
                {"totalResponses", s.totalResponses},
                {"recentAccuracy", optionalJson(s.recentAccuracy)},
                {"averageCues", jsonNumber(s.averageCues)},
                {"skipRate", jsonNumber(s.skipRate)},
                {"totalNear", s.totalNear},
                {"lastPracticedAt", optionalJson(s.lastPracticedAt)},
                {"daysSinceLastPractice", optionalJson(s.daysSinceLastPractice)},
                {"weakField", optionalJson(s.weakField)},
                {"weakModule", s.weakModule},
                {"priorityScore", s.priorityScore},
                {"reason", s.reason}};
}

// Mixes two windows: totalSessions counts every session of the type, while responses, accuracy,
// cues, skips, near answers and the weak field come from its three newest sessions at most. A
// maintainer changing one window should check the score and the reason text, which read from both.
TypeSummary summarizeExerciseType(std::string_view type, const SessionRefs& sessions, const WordLookup& wordsById, TimeMs now)
{
    TypeSummary s;
    s.type = std::string(type);
    const SessionRefs ofType = sessionsOfType(sessions, type);
    // The min keeps the end iterator inside the list when fewer than three sessions exist.
    const SessionRefs recent(ofType.begin(), ofType.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, ofType.size())));
    s.totalSessions = static_cast<int>(ofType.size());

    long long correct = 0;
    long long cues = 0;
    long long skipped = 0;
    for (const Json* session : recent) {
        for (const auto& response : sessionResponses(*session)) {
            ++s.totalResponses;
            correct += responseCorrect(response) ? 1 : 0;
            cues += responseCues(response);
            skipped += responseSkipped(response) ? 1 : 0;
            s.totalNear += responseNear(response) ? 1 : 0;
        }
    }
    // Guards the divisions and leaves recentAccuracy empty when the sessions hold no responses, so
    // later code can tell "not measured" from 0 percent.
    if (s.totalResponses > 0) {
        const double n = s.totalResponses;
        s.recentAccuracy = static_cast<int>(accuracyPercent(correct, s.totalResponses));
        // Cues are rounded to one decimal before they enter the score, so 7 cues over 5 responses
        // count as 1.4. The skip rate stays unrounded.
        s.averageCues = roundTo(static_cast<double>(cues) / n, 1);
        s.skipRate = static_cast<double>(skipped) / n;
    }
    if (!ofType.empty()) {
        s.lastPracticedAt = sessionTimeText(*ofType.front());
        if (s.lastPracticedAt)
            s.daysSinceLastPractice = daysSince(*s.lastPracticedAt, now);
    }
    // At most three sessions are passed, so the four-session window inside computeFieldDifficulty
    // is never filled here.
    const auto weights = computeFieldDifficulty(recent, &wordsById);
    if (!weights.empty()) {
        s.weakField = weights.front().field;
        s.weakFieldWeight = weights.front().weight;
        // A field that belongs to no module leaves weakModule null while weakField stays set; the
        // recommendation text relies on that difference.
        if (const ContentModule* module = findModuleForField(*s.weakField))
            s.weakModule = toJson(*module);
    }

    // Worked case: accuracy 60 gives 18, 1.4 cues give 12.6, a skip rate of 0.1 gives 4.2, two
    // near answers give 6 and five days without practice give 8, in total 48.8. A weak field of
    // weight 20 is capped at 14, so 62.8 rounds to 63.
    double score = 0;
    if (!ofType.empty()) {
        score = (s.recentAccuracy ? std::max(0, 78 - *s.recentAccuracy) : 0) + 9 * s.averageCues + 42 * s.skipRate
            + 3.0 * s.totalNear + (s.daysSinceLastPractice && *s.daysSinceLastPractice >= 3 ? 8 : 0);
    } else {
        // A type with no sessions has no measurements, so it gets a flat starting score, with
        // naming ahead of the others. It has no weak field either, so the score stays at 36 or 28.
        score = type == "naming" ? 36 : 28;
    }
    if (s.weakField)
        score += std::min(s.weakFieldWeight, 14);
    s.priorityScore = static_cast<int>(roundHalfUp(score));

    // The first matching reason wins, so frequent skips hide a high cue count or a low accuracy.
    // An unmeasured accuracy reads as 100 and does not trigger the consolidation text.
    if (ofType.empty())
        s.reason = "Questo task non è ancora stato avviato e merita una prima base locale.";
    else if (s.skipRate >= 0.2)
        s.reason = "Qui sono comparsi più salti del previsto: conviene consolidare con calma.";
    else if (s.averageCues >= 1.5)
        s.reason = "Questo task sta ancora richiedendo molto supporto e può beneficiare di un rinforzo.";
    else if (s.recentAccuracy.value_or(100) < 70)
        s.reason = "L'accuratezza recente suggerisce un passaggio di consolidamento.";
    else if (s.daysSinceLastPractice && *s.daysSinceLastPractice >= 4)
        s.reason = "È il task meno praticato negli ultimi giorni e va riportato nel flusso.";
    else
        s.reason = "Ruota il lavoro per mantenere continuità su tutti i task.";
    return s;
}

std::vector<TypeSummary> summarizeExerciseTypes(const SessionRefs& sessions, const WordLookup& wordsById, TimeMs now)
{
    std::vector<TypeSummary> out;
    out.reserve(kExerciseTypes.size());
    for (const auto type : kExerciseTypes)
        out.push_back(summarizeExerciseType(type, sessions, wordsById, now));
    return out;
}

// The limits belong to the higher band: 1.7 is already "medio" and 2.45 already "elevato". The
// plain baseline scores 1, 2 and 3 land in the three bands in that order.
SeverityBand severityBandFor(double supportScore)
{
    std::string band = supportScore < 1.7 ? "lieve" : supportScore < 2.45 ? "medio" : "elevato";
    return {band, "supporto " + band};
}

// Returns a pointer into `domains`, valid only while this profile lives and the vector is not
// changed. An unknown type gives nullptr.
const SeverityDomain* SeverityProfile::domainFor(std::string_view type) const
{
    for (const auto& domain : domains)
        if (domain.type == type)
            return &domain;
    return nullptr;
}

namespace {

// Estimates support from recent results, starting at 1.4 and adjusting for each signal. Accuracy
// 60, 1.4 cues, a skip rate of 0.1 and two near answers give 1.4 + 0.65 + 0.22 + 0.24 + 0.12 =
// 2.63. Accuracy from 82 to 89, or none at all, leaves the start value alone.
double observedScore(const TypeSummary& s)
{
    double score = 1.4;
    if (s.recentAccuracy) {
        const int a = *s.recentAccuracy;
        if (a < 55)
            score += 1.05;
        else if (a < 70)
            score += 0.65;
        else if (a < 82)
            score += 0.25;
        else if (a >= 90)
            score -= 0.2;
    }
    if (s.averageCues >= 1.5)
        score += 0.5;
    else if (s.averageCues >= 0.8)
        score += 0.22;
    if (s.skipRate >= 0.2)
        score += 0.55;
    else if (s.skipRate >= 0.1)
        score += 0.24;
    if (s.totalNear >= 2)
        score += 0.12;
    // The worst signals together reach 3.62, so the cap keeps the result on the same scale as the
    // baseline statuses.
    return std::clamp(score, 1.0, 3.0);
}

// Checks run from the most to the least pressing sign, and the first match supplies the text.
std::string domainReason(const TypeSummary& s)
{
    if (s.totalSessions == 0)
        return "stima iniziale guidata da elementi già noti o osservati.";
    if (s.skipRate >= 0.2)
        return "i salti recenti suggeriscono un carico ancora alto.";
    if (s.averageCues >= 1.5)
        return "gli aiuti recenti restano frequenti.";
    if (s.recentAccuracy.value_or(100) < 70)
        return "l'accuratezza recente resta fragile.";
    // An unmeasured accuracy read as 100 in the check above and reads as 0 here, so it is called
    // neither fragile nor stable.
    if (s.recentAccuracy.value_or(0) >= 85 && s.averageCues < 0.8)
        return "il dominio sta mostrando maggiore stabilità.";
    return "il dominio è in consolidamento con un supporto intermedio.";
}

} // namespace

// Builds one domain per summary, in the order received, then the overall band and the texts. With
// sessions but no profile, each domain simply starts from a baseline of 2.
std::optional<SeverityProfile> buildSeverityProfile(const Json& profile, const std::vector<TypeSummary>& summaries)
{
    if (!profile.is_object() && !hasAnySession(summaries))
        return std::nullopt;
    const Json* statuses = profile.is_object() ? baselineStatuses(profile) : nullptr;

    SeverityProfile out;
    for (const auto& s : summaries) {
        SeverityDomain domain;
        domain.type = s.type;
        domain.label = typeLabel(s.type);
        // A missing or unrecognised status also counts as 2, the middle of the scale.
        const double baseline = statuses ? statusScore(*statuses, s.type).value_or(2) : 2;
        // Before any session the baseline stands alone; afterwards observation weighs slightly
        // more. A baseline of 3 with an observed 2.63 gives 1.35 + 1.4465 = 2.7965, stored in
        // score as 2.8.
        domain.supportScore = s.totalSessions == 0 ? baseline : std::clamp(0.45 * baseline + 0.55 * observedScore(s), 1.0, 3.0);
        domain.score = roundTo(domain.supportScore, 2);
        // Banding uses the unrounded value, so 1.696 stays "lieve" even though its score shows
        // 1.7.
        domain.band = severityBandFor(domain.supportScore);
        domain.totalSessions = s.totalSessions;
        domain.basedOn = s.totalSessions > 0 ? "osservazione guidata + sessioni locali" : "orientamento iniziale guidato";
        domain.reason = domainReason(s);
        out.domains.push_back(std::move(domain));
    }

    // The mean is taken over the rounded domain scores and falls back to 2 when there are no
    // domains, which also avoids a division by zero.
    double mean = 2;
    if (!out.domains.empty()) {
        double sum = 0;
        for (const auto& domain : out.domains)
            sum += domain.score;
        mean = sum / static_cast<double>(out.domains.size());
    }
    out.overallBand = severityBandFor(mean);
    out.overallScore = roundTo(mean, 2);

    // Sorts indexes instead of the domains, so `domains` keeps its incoming order and
    // primaryDomain can point into it. On equal scores the earlier domain comes first.
    std::vector<std::size_t> order(out.domains.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return out.domains[a].score > out.domains[b].score; });
    if (!order.empty())
        out.primaryDomain = order[0];

    out.headline = "Profilo di accesso osservato: " + out.overallBand.label + ".";
    std::vector<std::string> sentences{"Lettura di orientamento: " + out.overallBand.label + "."};
    if (out.primaryDomain) {
        const auto& primary = out.domains[*out.primaryDomain];
        sentences.push_back("Il dominio più sensibile oggi è " + toLowerText(primary.label) + " (" + primary.band.label + ").");
    }
    // The runner-up is mentioned only above the lightest band, whereas the primary domain is named
    // whatever its band.
    if (order.size() > 1) {
        const auto& second = out.domains[order[1]];
        if (second.band.band != "lieve")
            sentences.push_back("Da osservare anche " + toLowerText(second.label) + " (" + second.band.label + ").");
    }
    sentences.push_back("Questa stima serve solo a orientare il percorso Nomeva e non equivale a una valutazione clinica standardizzata.");
    out.detail = joinTexts(sentences, " ");
    return out;
}

Json toJson(const SeverityProfile& p)
{
    Json domains = Json::array();
    for (const auto& d : p.domains)
        domains.push_back(Json{{"type", d.type},
                               {"label", d.label},
                               {"score", jsonNumber(d.score)},
                               {"band", d.band.band},
                               {"bandLabel", d.band.label},
                               {"totalSessions", d.totalSessions},
                               {"basedOn", d.basedOn},
                               {"reason", d.reason}});
    // The primary domain is written as a copy of its entry, not as an index, so readers of the
    // JSON need no lookup.
    return Json{{"overall", Json{{"score", jsonNumber(p.overallScore)}, {"band", p.overallBand.band}, {"label", p.overallBand.label}}},
                {"primaryDomain", p.primaryDomain ? domains[*p.primaryDomain] : Json(nullptr)},
                {"domains", domains},
                {"headline", p.headline},
                {"detail", p.detail}};
}

// The ranking keys are added to the summary's own object, so a ranked entry has the same shape as
// a plain summary plus three fields.
Json toJson(const RankedSummary& ranked)
{
    Json out = toJson(ranked.summary);
    out["rankingScore"] = ranked.rankingScore;
    out["severityBand"] = ranked.severityBand;
    out["severityLabel"] = ranked.severityLabel;
    return out;
}

// Orders the summaries by priority score plus bonuses for the severity band and the access
// profile. The result holds copies, so the input summaries stay as they were.
std::vector<RankedSummary> rankTypeSummaries(const std::vector<TypeSummary>& summaries,
                                             const std::optional<SeverityProfile>& severity, const Json& profile)
{
    const auto accessId = resolveAccessProfileId(profile);
    std::vector<RankedSummary> ranked;
    ranked.reserve(summaries.size());
    for (const auto& s : summaries) {
        RankedSummary r;
        r.summary = s;
        // Without a matching domain the band bonus stays 0 and the labels below fall back to the
        // middle band. With one, a priority of 63 in the "elevato" band becomes 81 before the
        // access bonus.
        const SeverityDomain* domain = severity ? severity->domainFor(s.type) : nullptr;
        int bandBonus = 0;
        if (domain)
            bandBonus = domain->band.band == "elevato" ? 18 : domain->band.band == "medio" ? 8 : 0;
        r.rankingScore = s.priorityScore + bandBonus + getAccessPriorityBonus(s.type, accessId);
        r.severityBand = domain ? domain->band.band : "medio";
        r.severityLabel = domain ? domain->band.label : "supporto medio";
        ranked.push_back(std::move(r));
    }
    // Equal ranking scores keep the order of the incoming summaries.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedSummary& a, const RankedSummary& b) { return a.rankingScore > b.rankingScore; });
    return ranked;
}

Json toJson(const Recommendation& r)
{
    return Json{{"type", r.type},
                {"title", r.title},
                {"reason", r.reason},
                {"focus", r.focus},
                {"actionLabel", r.actionLabel},
                {"timeHint", r.timeHint},
                {"pathLabel", optionalJson(r.pathLabel)}};
}

// Chooses a first exercise when there is no practice to judge by, from the access bonus and, if
// present, the baseline statuses. It leaves timeHint and pathLabel unset; buildRecommendation
// fills them in.
Recommendation buildStartRecommendation(const Json& profile)
{
    const auto accessId = resolveAccessProfileId(profile);
    const Json* statuses = profile.is_object() ? baselineStatuses(profile) : nullptr;
    static constexpr std::string_view kStartTypes[] = {"naming", "comprehension", "reading", "functional"};
    std::string_view best = kStartTypes[0];
    int bestScore = 0;
    bool first = true;
    for (const auto type : kStartTypes) {
        int score = getAccessPriorityBonus(type, accessId);
        if (statuses) {
            int support = 2; // a missing status reads as guided
            // A status that is present but not recognised counts as 0, unlike a missing one. The
            // known statuses add 10, 20 or 30 points to the access bonus.
            if (readMember(*statuses, type))
                support = statusScore(*statuses, type).value_or(0);
            score += 10 * support;
        }
        // `first` accepts the opening candidate whatever its score, and the strict comparison lets
        // the earlier type win a tie.
        if (first || score > bestScore) {
            best = type;
            bestScore = score;
            first = false;
        }
    }

    const auto label = findExerciseTypeLabel(best);
    const std::string practiceLabel = getPracticeProfile(resolvePracticeProfileId(profile)).label;
    const std::string access = accessLabel(profile);
    Recommendation r;
    r.type = std::string(best);
    r.title = "Parti da " + label.value_or("Esercizio");
    // Without baseline statuses the choice rests on the access bonus alone, so the text speaks of
    // context rather than of caution.
    if (statuses) {
        r.reason = "Il profilo \"" + practiceLabel + "\" e il canale di accesso \"" + access
            + "\" suggeriscono di partire da qui con maggiore prudenza.";
        r.focus = "Priorità iniziale: " + label.value_or("esercizio");
    } else {
        r.reason = "Il profilo \"" + practiceLabel
            + "\" suggerisce di partire da contenuti e richieste vicini a questo contesto di vita italiana.";
        r.focus = "Profilo iniziale: " + practiceLabel + " · " + access;
    }
    r.actionLabel = "Avvia " + label.value_or("esercizio");
    return r;
}

// Recommends the top-ranked type, or hands over to buildStartRecommendation while no type has a
// session. Both routes carry the same time hint and path label.
Recommendation buildRecommendation(const Json& profile, const std::vector<TypeSummary>& summaries,
                                   const std::optional<SeverityProfile>& severity)
{
    // When no preferred length can be read, the hint says 20 minutes.
    const auto minutes = readInteger(profile, "preferredSessionMinutes", -1'000'000'000, 1'000'000'000).value_or(20);
    const std::string timeHint = std::to_string(minutes) + " minuti consigliati";
    const auto ranked = rankTypeSummaries(summaries, severity, profile);
    // The path names up to three types in ranking order. A start recommendation picks its type by
    // its own scoring, so that type need not be the first one in the path.
    std::vector<std::string> pathLabels;
    for (std::size_t i = 0; i < ranked.size() && i < 3; ++i)
        pathLabels.push_back(typeLabel(ranked[i].summary.type));
    std::optional<std::string> pathLabel;
    if (!pathLabels.empty())
        pathLabel = joinTexts(pathLabels, " → ");

    // Leaving here on an empty ranking is what makes the front() call below valid.
    if (!hasAnySession(summaries) || ranked.empty()) {
        Recommendation r = buildStartRecommendation(profile);
        r.timeHint = timeHint;
        r.pathLabel = pathLabel;
        return r;
    }
    const TypeSummary& top = ranked.front().summary;
    const std::string label = typeLabel(top.type);
    Recommendation r;
    r.type = top.type;
    r.title = "Prossimo passo: " + label;
    r.reason = top.reason + " Il canale di accesso attivo resta: " + toLowerText(accessLabel(profile)) + ".";
    // Goes from the most to the least specific focus: the module, then the bare field when no
    // module covers it, then a general text.
    if (top.weakModule.is_object())
        r.focus = "Focus modulo: " + jsonString(top.weakModule, "label");
    else if (top.weakField)
        r.focus = "Focus area: " + *top.weakField;
    else
        r.focus = "Focus generale di consolidamento";
    r.actionLabel = "Avvia " + label;
    r.timeHint = timeHint;
    r.pathLabel = pathLabel;
    return r;
}

Json toJson(const MicroPath& p)
{
    return Json{{"label", p.label},
                {"headline", p.headline},
                {"detail", p.detail},
                {"modules", p.modules},
                {"moduleIds", Json(p.moduleIds)}};
}

// Collects candidate modules by importance, trims them to three distinct ids, then keeps those
// found in the coverage list. The order of the candidates becomes the order of the path.
MicroPath buildMicroPath(const Json& profile, const std::optional<SeverityProfile>& severity,
                         const std::vector<TypeSummary>& summaries, const Json& moduleCoverage,
                         std::string_view territoryFocus)
{
    const auto ranked = rankTypeSummaries(summaries, severity, profile);
    std::vector<std::string> candidates;
    // Only the two top-ranked types contribute, and a type without a weak module adds nothing; the
    // third rank is not tried in its place.
    for (std::size_t i = 0; i < ranked.size() && i < 2; ++i)
        if (ranked[i].summary.weakModule.is_object())
            candidates.push_back(jsonString(ranked[i].summary.weakModule, "id"));
    if (territoryFocus != "none")
        candidates.emplace_back("art-heritage");
    for (const auto& id : getPracticeProfile(resolvePracticeProfileId(profile)).preferredModules)
        candidates.push_back(id);

    // Repeated and empty ids are dropped before the limit is applied: A, A, art-heritage, B, C
    // becomes A, art-heritage, B.
    std::vector<std::string> ids;
    for (const auto& id : candidates) {
        if (id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end())
            continue;
        ids.push_back(id);
        if (ids.size() == 3)
            break;
    }

    MicroPath path;
    std::vector<std::string> labels;
    // An id with no coverage entry is dropped and not replaced, because the limit of three was
    // applied earlier, so the path can be shorter. The coverage entry itself is copied into the
    // path.
    for (const auto& id : ids) {
        if (!moduleCoverage.is_array())
            break;
        for (const auto& entry : moduleCoverage) {
            if (jsonString(entry, "id") == id) {
                path.modules.push_back(entry);
                path.moduleIds.push_back(id);
                labels.push_back(jsonString(entry, "label"));
                break;
            }
        }
    }
    // `labels` grows together with moduleIds, so this return also guarantees that labels.front()
    // below has an element.
    if (path.moduleIds.empty()) {
        path.label = "Percorso tematico in costruzione";
        path.headline = "Micro-percorso non ancora disponibile.";
        path.detail = "Servono profilo e dati locali per attivare un micro-percorso tematico leggibile.";
        return path;
    }
    path.label = joinTexts(labels, " → ");
    path.headline = "Micro-percorso consigliato: " + labels.front() + ".";
    path.detail = "Ordine suggerito locale: " + path.label
        + ". Il percorso combina profilo italiano scelto, canale di accesso " + toLowerText(accessLabel(profile))
        + ", domini più sensibili"
        + (territoryFocus != "none" ? " e focus territoriale " + std::string(territoryFocus) : std::string())
        + " e continuità recente.";
    return path;
}

// Looks at the newest sessions whatever their type, since computeFieldDifficulty reads no more
// than four of them.
Json computeRecommendedModule(const SessionRefs& sessions, const WordLookup& wordsById, const Json& moduleCoverage)
{
    const auto weights = computeFieldDifficulty(sessions, &wordsById);
    if (!weights.empty()) {
        // Once a weighted field exists, the coverage fallback is no longer used: a heaviest field
        // without a module gives null.
        const ContentModule* module = findModuleForField(weights.front().field);
        return module ? toJson(*module) : Json(nullptr);
    }
    if (moduleCoverage.is_array() && !moduleCoverage.empty())
        return moduleCoverage.front();
    return nullptr;
}

// Runs the steps in dependency order: summaries before severity, and severity before anything that
// ranks. `refs` and `lookup` point into `sessions` and `words`, so both must stay unchanged during
// the call. The recommendation and the path rank again from the same inputs, so they agree with
// rankedSummaries.
PracticePriorities computePracticePriorities(const Json& profile, const Json& sessions, const Json& words, TimeMs now)
{
    PracticePriorities out;
    const SessionRefs refs = sessionRefs(sessions);
    const WordLookup lookup = buildWordLookup(words);
    const Json coverage = getModuleCoverage(words);
    out.typeSummaries = summarizeExerciseTypes(refs, lookup, now);
    out.severityProfile = buildSeverityProfile(profile, out.typeSummaries);
    out.rankedSummaries = rankTypeSummaries(out.typeSummaries, out.severityProfile, profile);
    out.recommendation = buildRecommendation(profile, out.typeSummaries, out.severityProfile);
    out.microPath = buildMicroPath(profile, out.severityProfile, out.typeSummaries, coverage, resolveTerritoryFocus(profile));
    out.recommendedModule = computeRecommendedModule(refs, lookup, coverage);
    return out;
}

Json toJson(const PracticePriorities& p)
{
    Json summaries = Json::array();
    for (const auto& s : p.typeSummaries)
        summaries.push_back(toJson(s));
    Json ranked = Json::array();
    for (const auto& r : p.rankedSummaries)
        ranked.push_back(toJson(r));
    // A missing severity profile is written as null, so the key is present either way.
    return Json{{"typeSummaries", summaries},
                {"severityProfile", p.severityProfile ? toJson(*p.severityProfile) : Json(nullptr)},
                {"rankedSummaries", ranked},
                {"recommendation", toJson(p.recommendation)},
                {"microPath", toJson(p.microPath)},
                {"recommendedModule", p.recommendedModule}};
}

} // namespace nomeva
