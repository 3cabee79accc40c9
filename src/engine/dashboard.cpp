/*
 * Turns practice statistics and the saved profile into the texts, chips and percentages of the
 * dashboard. renderDashboard fetches the statistics, and render passes them through a series of
 * fill steps that write into one fresh DashboardView, which then replaces the held view and is
 * announced through changed(). The helpers read JSON tolerantly, so a missing or mistyped figure
 * becomes a default instead of an error. User actions either alter the held view directly or, for
 * the weekly plan, save through CurrentProfile and render again. The last statistics are kept so
 * that a saved plan can be drawn even when fetching fails.
 */
#include "engine/dashboard.h"

#include "common/numbers.h"
#include "common/time.h"
#include "content/access_profiles.h"
#include "content/curriculum.h"
#include "records/store_error.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace nomeva {

namespace {

// Returns a reference into the given object, or to a shared null when it is not an object or lacks
// the key. Lookups can therefore be chained without checks in between. The reference lives only as
// long as the JSON it points into, so don't keep the result of a call on a temporary.
const Json& member(const Json& object, std::string_view key)
{
    static const Json missing;
    if (!object.is_object())
        return missing;
    const auto it = object.find(key);
    return it == object.end() ? missing : *it;
}

// Null, strings, booleans, NaN and infinity all come back as nullopt, so each caller picks its own
// fallback with value_or or tests for a missing figure.
std::optional<double> finite(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double x = value.get<double>();
    return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

std::string str(const Json& object, std::string_view key)
{
    return jsonString(object, key);
}

// A figure as shown: whole numbers without a fraction, missing ones as 0.
std::string figure(const Json& value)
{
    return formatNumber(finite(value).value_or(0));
}

// Progress as a whole percentage that never leaves 0 to 100: 3 of 4 gives 75, while 6 of 4 would
// be 150 and is held at 100.
int percentOf(double done, double target)
{
    // The negated comparison also catches a NaN target, which a plain target <= 0 would let
    // through. Zero is caught here too, so the division below has a positive divisor.
    if (!(target > 0) || !std::isfinite(done) || !std::isfinite(target))
        return 0;
    return static_cast<int>(std::clamp(roundHalfUp(done / target * 100), 0.0, 100.0));
}

// CurrentProfile starts out as an empty object, so an empty object counts as no profile yet.
bool isProfile(const Json& profile)
{
    return profile.is_object() && !profile.empty();
}

// The whole value of a profile number, when it is one that can be shown.
std::optional<int> profileWhole(const Json& profile, std::string_view key)
{
    const auto x = finite(member(profile, key));
    // The bound comes before the cast because converting a double outside the range of int is
    // undefined behaviour.
    if (!x || std::fabs(*x) > 1e6)
        return std::nullopt;
    return static_cast<int>(roundHalfUp(*x));
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (const auto& part : parts) {
        // The test looks at the text so far, not at the position: leading empty parts bring no
        // separator, but an empty part after a filled one does. With a comma, "", "a", "", "b"
        // becomes "a,,b".
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

// Takes the first summary whose type matches and returns it by reference into stats, or a shared
// null when there is none. Reading figures from that null with member and finite simply yields
// missing values.
const Json& typeSummary(const Json& stats, std::string_view type)
{
    static const Json missing;
    const Json& list = member(stats, "typeSummaries");
    if (list.is_array())
        for (const Json& summary : list)
            if (str(summary, "type") == type)
                return summary;
    return missing;
}

std::string startShortName(std::string_view type)
{
    static const std::pair<std::string_view, const char*> names[] = {
        {"naming", "Denominazione"}, {"comprehension", "Comprensione"}, {"reading", "Lettura"},
        {"functional", "Routine"},   {"writing", "Scrittura"},          {"sfa", "Analisi Semantica"},
    };
    for (const auto& [id, name] : names)
        if (id == type)
            return name;
    // The first row doubles as the fallback for an unknown type, so naming has to stay at the top
    // of the table. showNextStep falls back to the same type.
    return names[0].second;
}

std::string typeLabelOrNaming(std::string_view type)
{
    // A type without a label is shown as naming, so the sentence about the last session still
    // begins with an exercise name.
    return findExerciseTypeLabel(type).value_or("Denominazione");
}

// Kickers that a user path sets; the other cards keep their defaults.
struct PathKickers {
    std::string_view path;
    const char* naming;
    const char* reading;
    const char* writing;
    const char* sfa;
};

// The texts follow the field order of PathKickers: naming, reading, writing, sfa. Swapping two of
// them still compiles, since they share one type, but puts the kicker on the wrong card.
constexpr PathKickers kPathKickers[] = {
    {"word-retrieval", "Recupero della parola", "Lettura funzionale", "Produzione scritta", "Analisi Semantica (SFA)"},
    {"cognitive-fitness", "Ricorda il nome", "Leggi e riconosci", "Scrivi per ricordare", "Esplora il significato"},
    {"reading-practice", "Associa immagine e parola", "Esercita la decodifica", "Pratica la scrittura",
     "Analisi della parola"},
};

// Changes a copy of the shared card list, so the kickers of one path cannot linger after the user
// moves to another. A path without a row, such as "general", gets the default cards unchanged.
std::vector<DashboardCard> cardsForPath(std::string_view userPath)
{
    std::vector<DashboardCard> cards = dashboardCards();
    for (const auto& row : kPathKickers) {
        if (row.path != userPath)
            continue;
        for (auto& card : cards) {
            if (card.type == "naming")
                card.kicker = row.naming;
            else if (card.type == "reading")
                card.kicker = row.reading;
            else if (card.type == "writing")
                card.kicker = row.writing;
            else if (card.type == "sfa")
                card.kicker = row.sfa;
        }
    }
    return cards;
}

// This table also decides which types get a focus text, because showFocusCards loops over it. A
// new row therefore adds a "focus-" entry and its "-stage" entry to the view, besides supplying
// the fallback sentence.
constexpr std::pair<std::string_view, const char*> kNoRecentSession[] = {
    {"naming", "Nessuna sessione recente: si parte dal nucleo più accessibile."},
    {"comprehension", "Nessuna sessione recente: distrattori iniziali molto distinti."},
    {"reading", "Nessuna sessione recente: si parte da parole scritte molto familiari."},
    {"functional", "Nessuna sessione recente: si parte da scenari quotidiani molto diretti."},
};

std::string levelName(const Json& insight)
{
    const auto level = finite(member(insight, "suggestedLevel"));
    // Clamping comes before the cast so that a huge stored number cannot overflow it. A level of
    // 12 is looked up as 9, 3.7 is cut to 3, and a missing level counts as 1.
    return getLevelName(level ? static_cast<long long>(std::clamp(*level, 0.0, 9.0)) : 1);
}

// A stage object inside the insight wins. Without one, the stage is looked up by stageIndex in the
// curriculum of the type, and a type with no stages gives an empty text.
std::string stageText(const Json& insight, std::string_view type)
{
    const Json& stage = member(insight, "stage");
    if (stage.is_object())
        return str(stage, "label") + ": " + str(stage, "description");
    const auto& stages = getCurriculumStages(type);
    if (stages.empty())
        return {};
    const auto index = finite(member(insight, "stageIndex")).value_or(0);
    // The empty list has already been handled, so size() - 1 cannot wrap around. With 4 stages,
    // index 7 selects the last one (3), index -1 the first (0), and 1.8 is cut to 1.
    const auto& entry = stages[static_cast<std::size_t>(std::clamp(index, 0.0, double(stages.size() - 1)))];
    return entry.label + ": " + entry.description;
}

// Accuracy is worked out from the single responses of the session, not read from a stored figure.
// A session whose responses are not an array counts as 0 correct out of 0, and that total of zero
// goes to accuracyPercent as it is.
std::string lastSessionText(const Json& session)
{
    if (!session.is_object())
        return "Nessuna sessione completata finora.";
    const Json& responses = member(session, "responses");
    long long correct = 0;
    long long total = 0;
    if (responses.is_array()) {
        total = static_cast<long long>(responses.size());
        for (const Json& response : responses)
            correct += jsonBool(response, "isCorrect") ? 1 : 0;
    }
    const long long accuracy = accuracyPercent(correct, total);
    // A damaged duration shows as none rather than as a figure nobody practised.
    const double seconds = finite(member(session, "durationSeconds")).value_or(0);
    // The upper bound does double duty: it filters absurd values and keeps the cast within the
    // range of long long.
    const long long duration = seconds > 0 && seconds < 1e9 ? static_cast<long long>(roundHalfUp(seconds)) : 0;
    // A cue count of 1e12 or more in size is treated as damaged and shown as 0 in the sentence
    // below.
    const double cues = finite(member(session, "totalCues")).value_or(0);
    std::string text = typeLabelOrNaming(str(session, "type")) + ": " + std::to_string(accuracy) + "% di accuratezza, "
        + std::to_string(correct) + " su " + std::to_string(total) + " elementi corretti, durata "
        + formatDuration(duration) + ". Aiuti usati: " + formatNumber(std::fabs(cues) < 1e12 ? cues : 0) + ".";
    const Json& events = member(session, "quickPhraseEvents");
    if (events.is_array() && !events.empty())
        text += " Segnali rapidi usati: " + std::to_string(events.size()) + ".";
    // The rereading count is mentioned just for reading sessions in assisted mode; elsewhere
    // figure would add a meaningless 0 to the text.
    if (str(session, "type") == "reading" && str(session, "readingMode") == "assisted")
        text += " Modalità assistita attiva. Riletture accompagnate: "
            + figure(member(session, "readingAssistAudioUses")) + ".";
    return text;
}

DiaryEntry diaryEntry(const Json& item)
{
    DiaryEntry entry;
    entry.tag = str(item, "tag");
    entry.count = figure(member(item, "count"));
    // The trend words must match the statistics exactly. The arrow shows where the difficulty is
    // heading, so an improvement points down, and an unknown or missing trend is shown as stable.
    const std::string trend = str(item, "trend");
    if (trend == "in miglioramento")
        entry.mark = "↓", entry.trendClass = "diary-trend-better", entry.trendLabel = trend;
    else if (trend == "in peggioramento")
        entry.mark = "↑", entry.trendClass = "diary-trend-worse", entry.trendLabel = trend;
    else if (trend == "nuovo")
        entry.mark = "•", entry.trendClass = "diary-trend-new", entry.trendLabel = "nuovo segnale";
    else
        entry.mark = "=", entry.trendClass = "diary-trend-stable", entry.trendLabel = "stabile";
    return entry;
}

} // namespace

// The list is built once, on the first call, and shared by reference; cardsForPath copies it
// before changing kickers. A card's type links it to its figures, and its "card-summary-" id is
// the key under which showCardSummaries stores its line, so the two must stay in step with the
// statistics and the screen.
const std::vector<DashboardCard>& dashboardCards()
{
    static const std::vector<DashboardCard> cards = {
        {"naming", "naming-card", "🗣️", "immagine + parola", "Recupero della parola", "Denominazione",
         "Guarda uno stimolo vicino alla vita quotidiana e cerca la parola, con il supporto giusto.",
         "card-summary-naming", "Entra in Denominazione →"},
        {"comprehension", "comprehension-card", "👂", "ascolta + scegli", "Comprensione guidata", "Comprensione",
         "Ascolta o leggi una parola breve e orientati tra opzioni molto distinte e supportive.",
         "card-summary-comprehension", "Entra in Comprensione →"},
        {"reading", "reading-card", "📚", "frasi brevi + supporto", "Lettura funzionale", "Lettura",
         "Leggi con calma parole, messaggi e frasi brevi, anche con lettura accompagnata se serve.",
         "card-summary-reading", "Entra in Lettura →"},
        {"functional", "functional-card", "🧭", "situazioni vere", "Comunicazione quotidiana", "Routine",
         "Scene concrete: casa, farmacia, spesa, con richieste brevi.", "card-summary-functional", "Entra →"},
        {"sfa", "sfa-card", "🧠", "analisi + parola", "Analisi Semantica (SFA)", "Analisi",
         "Esplora le caratteristiche della parola prima di nominarla.", "card-summary-sfa", "Entra →"},
        {"writing", "writing-card", "✍️", "guarda + scrivi", "Produzione scritta", "Scrittura",
         "Guarda lo stimolo e scrivi la parola corrispondente.", "card-summary-writing", "Entra →"},
    };
    return cards;
}

// An unknown id gives a shared empty string and adds no entry to the map, unlike the operator[]
// used while filling it. A returned reference into the map should not be held across a render,
// which replaces the whole view.
const std::string& DashboardView::text(std::string_view id) const
{
    static const std::string none;
    const auto it = texts.find(id);
    return it == texts.end() ? none : it->second;
}

std::string startButtonLabel(std::string_view type)
{
    return "Inizia da " + startShortName(type);
}

// Works out the plan value after a press, or nullopt when the press should change nothing. Weekly
// sessions stay within 2 to 7, and any other field is treated as minutes, within 10 to 45;
// adjustPlan rejects unknown fields beforehand.
std::optional<int> steppedPlanValue(std::string_view field, int shown, int step)
{
    const bool sessions = field == kWeeklyGoalField;
    const int low = sessions ? 2 : 10;
    const int high = sessions ? 7 : 45;
    // The inner clamp pulls an out-of-range stored value to the nearest limit before the step is
    // applied. Stored sessions of 9 with step -1 become 7, then 6; 45 minutes with step 5 become
    // 50, then 45 again, which equals the shown value and is dropped below.
    const int next = std::clamp(std::clamp(shown, low, high) + step, low, high);
    // Bringing a stored 9 into range on "+" would lower it: such a press changes nothing.
    if (next == shown || (step > 0 && next < shown) || (step < 0 && next > shown))
        return std::nullopt;
    return next;
}

DashboardPresenter::DashboardPresenter(CurrentProfile& profile, const Clock& clock, Toast& toast)
    : profile_(profile), clock_(clock), toast_(toast)
{
    // Gives the view its default cards from the start, so they are there before any statistics
    // have arrived.
    view_.cards = dashboardCards();
}

// Callers alter view_ first and call this afterwards, so a listener that reads the view finds the
// new state. Having no listener is allowed.
void DashboardPresenter::changed()
{
    if (onChanged)
        onChanged();
}

// Returns true only when a new view was built. A missing source, an exception or a result that is
// not an object gives false and leaves the figures alone; adjustPlan relies on this to decide
// whether to redraw from the last statistics.
bool DashboardPresenter::renderDashboard()
{
    // The voice switch depends on the profile alone, so it is refreshed before the fetch and does
    // not wait for its success.
    view_.voice = voiceSwitchView(profile_.get());
    if (!fetchStats)
        return false;
    Json stats;
    try {
        stats = fetchStats();
    } catch (const std::exception&) {
        return false; // the screen keeps what it showed
    }
    // Checked before render, which would otherwise replace the last good statistics with something
    // that has no figures in it.
    if (!stats.is_object())
        return false;
    render(stats);
    return true;
}

namespace {

// The steps of filling the dashboard, each over the figures it shows.

void showBanners(DashboardView& v, const Json& memory, TimeMs now)
{
    auto& t = v.texts;
    // Without a profile neither banner is raised. With one, at most one of the two appears: the
    // first observation when no readable date is stored, or the repeat when that date is old
    // enough.
    if (isProfile(memory)) {
        const Json& observed = member(memory, "baselineAssessmentObservedAt");
        const auto at = observed.is_string() ? parseIsoTime(observed.get<std::string>()) : std::nullopt;
        if (!at) {
            v.firstBaselineVisible = true;
        } else {
            const TimeMs elapsed = now - *at;
            // A date in the future becomes -1 and so never reaches the threshold. Whole days are
            // then cut to whole weeks for the message: 28 days read as 4 weeks, and 34 days still
            // as 4.
            const long long days = elapsed >= 0 ? elapsed / kDayMs : -1;
            if (days >= 28) {
                v.reassessmentVisible = true;
                t["reassessment-message"] = "Sono passate " + std::to_string(days / 7)
                    + " settimane dall'ultima osservazione guidata. Ripeterla aiuta a ricalibrare il percorso e a "
                      "osservare i cambiamenti nella pratica.";
            }
        }
    }
}

void setFirstRun(DashboardView& v, const Json& stats)
{
    // A missing or non-numeric total counts as zero and therefore as a first run.
    v.firstRun = finite(member(stats, "totalSessions")).value_or(0) <= 0;
}

// Each number passes through figure, so statistics without a content section still fill these
// entries, with zeros in place of the missing counts.
void showTotals(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& content = member(stats, "content");
    t["stat-total-sessions"] = figure(member(stats, "totalSessions"));
    t["stat-average-accuracy"] = figure(member(stats, "averageAccuracy")) + "%";
    t["stat-total-items"] = figure(member(stats, "totalItems"));
    t["stat-total-words"] = figure(member(content, "totalWords"));
    t["stat-semantic-fields"] = figure(member(content, "totalSemanticFields")) + " aree semantiche";
    t["stat-total-modules"] = figure(member(content, "totalModules"));
    const Json& recommendedModule = member(content, "recommendedModule");
    t["stat-recommended-module"] = recommendedModule.is_object()
        ? "Focus utile: " + str(recommendedModule, "label")
        : std::string("Nessun modulo consigliato");
}

void showNextStep(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& recommendation = member(stats, "recommendation");
    t["next-step-title"] = str(recommendation, "title");
    t["next-step-reason"] = str(recommendation, "reason");
    t["next-step-focus"] = str(recommendation, "focus");
    t["next-step-path"] = "Percorso settimanale: " + str(recommendation, "pathLabel") + ".";
    t["next-step-time"] = str(recommendation, "timeHint");
    const std::string recommendedType = str(recommendation, "type");
    // startRecommended hands this value on without checking it again, so it has to be a known type
    // here. The button label is built from the checked value, not from the recommendation, so the
    // label and the exercise started agree.
    v.startType = isExerciseType(recommendedType) ? recommendedType : "naming";
    t["start-recommended-btn"] = startButtonLabel(v.startType);
}

void showMicroPath(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& microPath = member(stats, "microPath");
    const Json& pathModules = member(microPath, "modules");
    if (pathModules.is_array() && !pathModules.empty()) {
        t["module-path-title"] = str(microPath, "headline");
        t["module-path-detail"] = str(microPath, "detail");
        // The braces are evaluated before the push, while the list is still empty for the first
        // module; that is how just the first chip gets true as its second value. It relies on the
        // view being fresh.
        for (const Json& module : pathModules)
            v.modulePathChips.push_back({str(module, "label"), v.modulePathChips.empty(), false, {}});
    } else {
        t["module-path-title"] = "Micro-percorso tematico non ancora disponibile.";
        t["module-path-detail"] = "Quando il profilo locale si chiarisce, Nomeva proporrà qui un piccolo percorso tra "
                                  "moduli vicini alla vita quotidiana italiana.";
    }
}

void showProfile(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    // This summary uses the profile inside the statistics, whereas showWeeklyPlan reads the one
    // held by CurrentProfile. Both fall back to 20 minutes and 4 sessions, so change those
    // defaults together.
    const Json& statsProfile = member(stats, "profile");
    if (isProfile(statsProfile)) {
        t["profile-summary"] = getPracticeProfile(resolvePracticeProfileId(statsProfile)).label + ". "
            + std::string(getAccessProfile(resolveAccessProfileId(statsProfile)).label) + ". "
            + std::to_string(profileWhole(statsProfile, kSessionMinutesField).value_or(20)) + " minuti per sessione, "
            + std::to_string(profileWhole(statsProfile, kWeeklyGoalField).value_or(4)) + " sessioni a settimana.";
    } else {
        t["profile-summary"] = "Profilo non ancora configurato.";
    }
    const Json& baseline = member(stats, "baselineProfile");
    t["baseline-profile-summary"] = str(baseline, "headline") + " " + str(baseline, "detail");
}

void showSeverity(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& severity = member(stats, "severityProfile");
    const Json& domains = member(severity, "domains");
    // The list of domains decides, not the headline: with no domains the placeholder texts are
    // shown even if a headline is present.
    if (domains.is_array() && !domains.empty()) {
        t["severity-overall"] = str(severity, "headline");
        t["severity-note"] = str(severity, "detail");
        for (const Json& domain : domains)
            v.severityChips.push_back(
                {str(domain, "label") + ": " + str(domain, "bandLabel"), false, false, str(domain, "band")});
    } else {
        t["severity-overall"] = "Livello di guida consigliato non ancora disponibile.";
        t["severity-note"] = "La lettura di orientamento comparirà qui dopo la piccola osservazione guidata e le prime "
                             "sessioni.";
    }
}

void showWeekInProgress(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& week = member(stats, "weeklyProgress");
    const Json& continuity = member(stats, "continuity");
    const double done = finite(member(week, "sessionsCompleted")).value_or(0);
    const double target = finite(member(week, "sessionTarget")).value_or(0);
    const double minutes = finite(member(week, "minutesCompleted")).value_or(0);
    const double minuteTarget = finite(member(week, "minuteTarget")).value_or(0);
    t["stat-weekly-sessions"] = formatNumber(done) + "/" + formatNumber(target);
    t["stat-weekly-status"] = "Stato: " + str(week, "status");
    t["stat-weekly-minutes"] = formatNumber(minutes) + "/" + formatNumber(minuteTarget);
    t["stat-weekly-minutes-status"] = minutes > 0 ? "Pratica cumulativa aggiornata localmente"
                                                  : "Nessuna pratica registrata questa settimana";
    t["stat-streak-days"] = figure(member(continuity, "currentStreakDays")) + " giorni";
    const double activeDays = finite(member(continuity, "activeDaysThisWeek")).value_or(0);
    t["stat-active-days"] = formatNumber(activeDays) + " giorni attivi questa settimana";
    // The percentages drive both the progress values and the captions below. With 3 of 5 sessions
    // the result is 60, which picks the middle caption; a missing target counts as 0, gives 0
    // percent and picks the last one.
    v.weeklySessionPercent = percentOf(done, target);
    v.weeklyMinutePercent = percentOf(minutes, minuteTarget);
    // The number is held to the seven days of a week, while the text above shows the figure as it
    // came.
    v.activeDays = static_cast<int>(std::clamp(activeDays, 0.0, 7.0));
    t["weekly-session-caption"] = v.weeklySessionPercent >= 100 ? "Obiettivo sessioni centrato per questa settimana."
        : v.weeklySessionPercent >= 50                          ? "La settimana ha già una buona base di continuità."
                                                                : "C è ancora spazio per consolidare il ritmo.";
    t["weekly-minute-caption"] = v.weeklyMinutePercent >= 100 ? "Carico settimanale completo sul piano minuti."
        : v.weeklyMinutePercent >= 50                         ? "Il volume di pratica sta prendendo forma."
                                                              : "Vale la pena accumulare ancora qualche minuto utile.";
}

void showLastSession(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    t["last-session-summary"] = lastSessionText(member(stats, "lastSession"));
}

void showFocusCards(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& insights = member(stats, "insights");
    const Json& assisted = member(stats, "assistedReading");
    const bool assistedRecommended = jsonBool(assisted, "recommended");
    for (const auto& [type, fallback] : kNoRecentSession) {
        const Json& insight = member(insights, type);
        const auto accuracy = finite(member(insight, "recentAccuracy"));
        const std::string id = "focus-" + std::string(type);
        // The fallback sentence appears when the accuracy is missing, not when it is zero: the
        // test asks whether the optional holds a value, so a real 0 is shown as 0%.
        t[id] = "Livello " + levelName(insight) + ". "
            + (accuracy ? "Accuratezza recente " + formatNumber(*accuracy) + "%." : std::string(fallback));
        t[id + "-stage"] = stageText(insight, type);
        // Appends to the entry written just above, so the stage text has to be set first.
        if (type == "reading" && assistedRecommended)
            t[id + "-stage"] += " Lettura assistita pronta quando serve più accompagnamento.";
    }
}

// Has to run before showCardSummaries, which walks the cards placed in the view here. A profile
// without a userPath is read as "general", which has no row of its own and so keeps the default
// kickers.
void showCardKickers(DashboardView& v, const Json& memory)
{
    const std::string userPath = str(memory, "userPath").empty() ? "general" : str(memory, "userPath");
    v.cards = cardsForPath(userPath);
}

void showCardSummaries(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& insights = member(stats, "insights");
    const bool assistedRecommended = jsonBool(member(stats, "assistedReading"), "recommended");
    for (const auto& card : v.cards) {
        const Json& summary = typeSummary(stats, card.type);
        const auto accuracy = finite(member(summary, "recentAccuracy"));
        const auto cues = finite(member(summary, "averageCues"));
        // The parts build a line such as "Livello …, accuratezza 80%, aiuti medi 2", joined by
        // middle dots. The level and the accuracy or its replacement are always there; the average
        // of cues is left out when missing or zero.
        std::vector<std::string> parts{"Livello " + levelName(member(insights, card.type))};
        parts.push_back(accuracy ? "accuratezza " + formatNumber(*accuracy) + "%" : "non ancora avviato");
        if (cues && *cues > 0)
            parts.push_back("aiuti medi " + formatNumber(*cues));
        if (card.type == "reading" && assistedRecommended)
            parts.emplace_back("assistita pronta");
        t[card.summaryId] = joined(parts, " · ");
    }
}

void showModules(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& content = member(stats, "content");
    const Json& recommendedModule = member(content, "recommendedModule");
    const Json& modules = member(content, "modules");
    std::vector<std::string> firstThree;
    if (modules.is_array()) {
        for (const Json& module : modules) {
            // The two limits are independent: with 8 modules the summary names the first 3 and the
            // chips show the first 5, in the order of the statistics.
            if (firstThree.size() < 3)
                firstThree.push_back(str(module, "label") + ": " + figure(member(module, "totalWords")) + " parole");
            if (v.moduleChips.size() < 5)
                v.moduleChips.push_back({str(module, "label") + " · " + figure(member(module, "totalWords")),
                                         recommendedModule.is_object()
                                             && str(module, "id") == str(recommendedModule, "id"),
                                         false,
                                         {}});
        }
    }
    std::string moduleSummary = firstThree.empty() ? "La libreria locale non è ancora stata organizzata per moduli."
                                                   : joined(firstThree, " • ");
    // Added after the joined names, and also after the sentence for an empty library, since the
    // recommendation is read separately from the module list.
    if (recommendedModule.is_object())
        moduleSummary += ". Modulo da rinforzare: " + str(recommendedModule, "label") + ".";
    t["content-module-summary"] = moduleSummary;
}

void showPatternsAndDiary(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& patterns = member(stats, "patterns");
    const Json& diary = member(stats, "errorDiary");
    t["pattern-headline"] = str(patterns, "headline");
    t["pattern-detail"] = str(patterns, "detail");
    t["error-diary-headline"] = str(diary, "headline");
    t["error-diary-detail"] = str(diary, "detail");
    const Json& items = member(diary, "items");
    if (items.is_array())
        for (const Json& item : items)
            v.diary.push_back(diaryEntry(item));
    // The diary is never left empty: with no items it receives one entry flagged as a placeholder,
    // so the view can tell the hint from an observed difficulty.
    if (v.diary.empty()) {
        DiaryEntry placeholder;
        placeholder.tag = "Completa alcune sessioni per attivare il diario osservato.";
        placeholder.placeholder = true;
        v.diary.push_back(placeholder);
    }
}

void showCaregiverCentre(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& diary = member(stats, "errorDiary");
    const Json& caregiver = member(stats, "caregiver");
    const Json& signals = member(stats, "communicationSignals");
    t["caregiver-headline"] = str(caregiver, "headline");
    t["caregiver-intro"] = str(caregiver, "intro");
    // The detail of the signals joins the introduction only after at least one use, while its own
    // entry below is filled regardless.
    if (finite(member(signals, "totalUses")).value_or(0) > 0)
        t["caregiver-intro"] += " " + str(signals, "detail");
    const Json& tips = member(caregiver, "tips");
    if (tips.is_array())
        for (const Json& tip : tips)
            if (tip.is_string())
                v.caregiverTips.push_back(tip.get<std::string>());
    t["caregiver-share-note"] = str(caregiver, "shareNote");
    t["caregiver-comm-signals"] = str(signals, "detail");
    t["caregiver-diary-summary"] = str(diary, "detail");
}

void showAssistedReading(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    // Only the three texts are taken here; the "recommended" flag of the same object is read by
    // showFocusCards and showCardSummaries.
    const Json& assisted = member(stats, "assistedReading");
    t["assisted-reading-headline"] = str(assisted, "headline");
    t["assisted-reading-detail"] = str(assisted, "detail");
    t["assisted-reading-caregiver"] = str(assisted, "caregiverNote");
}

void showDosage(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& dosage = member(stats, "dosageInsight");
    const double hours = finite(member(dosage, "cumulativeHours")).value_or(0);
    // Zero, negative or missing hours lead to the introductory texts, and dosagePercent then keeps
    // the value of a fresh view.
    if (!dosage.is_object() || !(hours > 0)) {
        t["dosage-headline"] = "Il percorso di dosaggio apparirà dopo le prime sessioni.";
        t["dosage-detail"] = "Le linee guida sulla logopedia parlano di almeno 20 ore in totale. Qui le 20 ore sono un "
                             "traguardo indicativo, non un obbligo.";
        t["dosage-cumulative-label"] = "0h / 20h";
    } else {
        t["dosage-headline"] = str(dosage, "headline");
        std::vector<std::string> notes;
        const Json& list = member(dosage, "insights");
        if (list.is_array()) {
            for (const Json& note : list) {
                // The text takes at most three notes, but the loop goes on to the end, because the
                // "cumulativo" note with the percentage may come later in the list. Breaking out
                // at three could lose the progress value.
                if (notes.size() < 3) {
                    const std::string suggestion = str(note, "suggestion");
                    notes.push_back(str(note, "text") + (suggestion.empty() ? "" : " " + suggestion));
                }
                if (str(note, "area") == "cumulativo")
                    v.dosagePercent = static_cast<int>(
                        std::clamp(roundHalfUp(finite(member(note, "progressPercent")).value_or(0)), 0.0, 100.0));
            }
        }
        t["dosage-detail"] = joined(notes, " ");
        t["dosage-cumulative-label"] = formatNumber(hours) + "h / 20h";
    }
}

void showMilestones(DashboardView& v, const Json& stats)
{
    auto& t = v.texts;
    const Json& milestones = member(stats, "milestones");
    const std::string milestoneHeadline = str(milestones, "headline");
    t["milestone-headline"] = milestoneHeadline.empty() ? "Le tappe della pratica appariranno qui." : milestoneHeadline;
    const Json& achieved = member(milestones, "achieved");
    if (achieved.is_array()) {
        // Shows the last six milestones. With 9 achieved, from is 3 and items 3 to 8 are shown,
        // the final one with its third value true. The size test avoids an unsigned wrap when
        // there are fewer than six.
        const std::size_t from = achieved.size() > 6 ? achieved.size() - 6 : 0;
        for (std::size_t i = from; i < achieved.size(); ++i)
            v.milestoneChips.push_back({str(achieved[i], "label"), false, i + 1 == achieved.size(), {}});
    }
}

void showWeeklyPlan(DashboardView& v, const Json& memory)
{
    auto& t = v.texts;
    // Kept as numbers as well as text because adjustPlan steps from them. They are not brought
    // into the plan's range here, so a stored 9 is shown as 9 until the user changes it.
    v.planSessions = profileWhole(memory, kWeeklyGoalField).value_or(4);
    v.planMinutes = profileWhole(memory, kSessionMinutesField).value_or(20);
    t["plan-weekly-sessions"] = std::to_string(v.planSessions);
    t["plan-session-minutes"] = std::to_string(v.planMinutes);
    // Widened before multiplying: each factor may be as large as a million, and their product
    // would not fit in an int.
    const long long perWeek = static_cast<long long>(v.planSessions) * v.planMinutes;
    // Rounds up to whole weeks, with 1200 being 20 hours in minutes. 4 sessions of 20 minutes make
    // 80 a week, and 1279 / 80 gives 15; 5 of 25 make 125, and 1324 / 125 gives 10. A product of
    // zero or less takes the other branch, which avoids dividing by zero.
    t["plan-dosage-hint"] = perWeek > 0
        ? "Con questo ritmo raggiungi 20 ore in totale in circa " + std::to_string((1200 + perWeek - 1) / perWeek)
            + " settimane. Nomeva propone 4-5 sessioni da 25-30 minuti come ritmo sostenibile a casa."
        : std::string("Nomeva propone 4-5 sessioni da 25-30 minuti: un ritmo sostenibile a casa. Puoi cambiarlo "
                      "quando vuoi.");
}

void showQuickPanel(DashboardView& v, const Json& memory)
{
    const std::string_view access = resolveAccessProfileId(memory);
    // Two access profiles bring up the panel. The phrases are loaded only then, and tapQuickPhrase
    // looks at the same flag before speaking.
    v.quickPanelVisible = access == "high-support-augmentative" || access == "oral-output-limited";
    if (v.quickPanelVisible)
        v.quickPhrases = getDashboardQuickPhrases();
}

// The sessions behind the chart; none when they cannot be read.
std::shared_ptr<const Json> chartSessions(const std::function<std::shared_ptr<const Json>()>& fetchSessions)
{
    std::shared_ptr<const Json> sessions;
    // No source and a failing source both end in a null pointer, which showPracticeWeeks replaces
    // with an empty list.
    if (fetchSessions) {
        try {
            sessions = fetchSessions();
        } catch (const std::exception&) {
            sessions.reset(); // the chart shows empty weeks; the figures above still stand
        }
    }
    return sessions;
}

void showPracticeWeeks(DashboardView& v, const Json& stats, const std::shared_ptr<const Json>& sessions,
                       const Json& memory, TimeMs now)
{
    const Json& week = member(stats, "weeklyProgress");
    // Both sides lvalues: a temporary on one side would copy ten years of sessions per render.
    static const Json kNoSessions = Json::array();
    v.weeks = buildPracticeWeeks(sessions ? *sessions : kNoSessions, memory, now);
    const auto goal = finite(member(week, "sessionTarget"));
    // The goal from the statistics replaces the one set by buildPracticeWeeks only when it lies
    // between 1 and 1000; otherwise the built goal stands. The range also keeps the cast within
    // int.
    if (goal && *goal >= 1 && *goal <= 1000)
        v.weeks.goal = static_cast<int>(roundHalfUp(*goal));
    // Described last, so that the wording is built from the final goal.
    v.weeksText = describePracticeWeeks(v.weeks);
}

} // namespace

// Fills a local view and moves it in at the end, so an exception in a step leaves the shown view
// as it was. Starting fresh matters too: the steps append chips, tips and diary entries, and
// reusing the old view would double them.
void DashboardPresenter::render(const Json& stats)
{
    // Kept for adjustPlan, which may pass this very member back in as stats. References into stats
    // must therefore be taken after this assignment, as the steps below do.
    lastStats_ = stats;
    DashboardView v;
    // Whether the details are open is the user's choice and not a figure, so it is carried over.
    // Anything else that the steps leave unset, such as the scroll target, returns to its default.
    v.detailsOpen = view_.detailsOpen;
    v.voice = voiceSwitchView(profile_.get());
    const Json& memory = profile_.get();
    // Read once, so the banners and the weekly chart judge the same moment.
    const TimeMs now = clock_.nowMs();

    showBanners(v, memory, now);
    setFirstRun(v, stats);
    showTotals(v, stats);
    showNextStep(v, stats);
    showMicroPath(v, stats);
    showProfile(v, stats);
    showSeverity(v, stats);
    showWeekInProgress(v, stats);
    showLastSession(v, stats);
    showFocusCards(v, stats);
    showCardKickers(v, memory);
    showCardSummaries(v, stats);
    showModules(v, stats);
    showPatternsAndDiary(v, stats);
    showCaregiverCentre(v, stats);
    showAssistedReading(v, stats);
    showDosage(v, stats);
    showMilestones(v, stats);
    showWeeklyPlan(v, memory);
    showQuickPanel(v, memory);
    showPracticeWeeks(v, stats, chartSessions(fetchSessions), memory, now);

    view_ = std::move(v);
    changed();
}

void DashboardPresenter::startRecommended()
{
    if (onStartExercise)
        onStartExercise(view_.startType);
}

// Unlike the recommended type, this one comes from the caller, so it is checked here and an
// unknown type is ignored.
void DashboardPresenter::startCard(const std::string& type)
{
    if (isExerciseType(type) && onStartExercise)
        onStartExercise(type);
}

// The banner is hidden in the view alone and nothing is saved. The next render raises it again
// unless the profile holds a readable observation date by then.
void DashboardPresenter::startFirstBaseline()
{
    view_.firstBaselineVisible = false;
    changed();
    if (onStartBaseline)
        onStartBaseline();
}

void DashboardPresenter::startReassessment()
{
    // Hidden until the next render, which raises it again while the stored observation is still 28
    // days old or more.
    view_.reassessmentVisible = false;
    changed();
    if (onStartBaseline)
        onStartBaseline();
}

void DashboardPresenter::toggleDetails()
{
    view_.detailsOpen = !view_.detailsOpen;
    // Drops a target left by openSection, so that opening or closing the details does not also ask
    // for a jump to that section.
    view_.scrollTarget.clear();
    changed();
}

// Opens the details together with setting the target. A later render keeps them open but not the
// target, so the jump is not requested again.
void DashboardPresenter::openSection(const std::string& sectionId)
{
    view_.detailsOpen = true;
    view_.scrollTarget = sectionId;
    changed();
}

// Steps from the value on screen and saves before drawing. If the save fails, CurrentProfile keeps
// the old plan, the view is left alone and the user sees a message; other kinds of exception pass
// on to the caller.
void DashboardPresenter::adjustPlan(const std::string& field, int step)
{
    if (field != kWeeklyGoalField && field != kSessionMinutesField)
        return;
    const int shown = field == kWeeklyGoalField ? view_.planSessions : view_.planMinutes;
    const auto next = steppedPlanValue(field, shown, step);
    if (!next)
        return;
    try {
        // The inner pair becomes a key and its value, so the change is an object with a single
        // field, and update merges it without touching the rest of the profile.
        profile_.update(Json{{field, *next}});
    } catch (const StoreError&) {
        toast_.showToast("Non è stato possibile salvare il piano settimanale. Riprova.", "error");
        return;
    }
    // Without fresh statistics the last ones still hold; only the plan has changed.
    if (!renderDashboard())
        render(lastStats_);
}

// The id is looked up among the phrases of the current view, so an unknown id says nothing, and
// neither does a tap while the panel is hidden.
void DashboardPresenter::tapQuickPhrase(const std::string& id)
{
    if (!view_.quickPanelVisible)
        return;
    for (const auto& phrase : view_.quickPhrases)
        if (phrase.id == id && speak)
            speak(phrase.label);
}

void DashboardPresenter::printCaregiverGuide()
{
    if (!onPrintCaregiverGuide)
        return;
    try {
        onPrintCaregiverGuide();
    } catch (const std::exception&) {
        // Nothing happens when the report cannot be built.
    }
}

void DashboardPresenter::toggleVoice()
{
    // The qualification is needed: inside the class, the plain name would find this member
    // function instead of the free one. When the free function returns false, the view stays as it
    // is and nothing is announced.
    if (nomeva::toggleVoice(profile_, toast_)) {
        view_.voice = voiceSwitchView(profile_.get());
        view_.scrollTarget.clear(); // the page stays where the user is
        changed();
    }
}

} // namespace nomeva
