/*
 * Checks how the dashboard presenter turns a block of statistics, the profile held in memory and
 * the clock into the texts, percentages, chips, cards and banners of the home screen. The fixture
 * supplies the statistics through a callback and records what the presenter starts or speaks, so a
 * test changes `stats`, renders and reads the view. The profile has to be in memory before
 * rendering, since banners, plan figures and card headings depend on it. The plan stepper goes the
 * other way: it saves to the store, updates the held profile and renders again. Statistics that
 * fail to load must not disturb what is already on the screen.
 */
#include "engine/dashboard.h"

#include "common/time.h"
#include "common/time_zone.h"
#include "content/curriculum.h"

#include "../records/store_fixture.h"

#include <gmock/gmock.h>

namespace nomeva {
namespace {

using testing::StoreTest;

// What the statistics read for a new default profile with no session yet.
Json newProfileStats()
{
    // Both collections get one entry per exercise type, but the summaries form an array in the
    // order of kExerciseTypes while the insights are keyed by name. A later test replaces
    // summaries 0 and 2 as naming and reading, so it depends on that order.
    Json summaries = Json::array();
    Json insights = Json::object();
    for (const auto type : kExerciseTypes) {
        summaries.push_back(Json{{"type", type}, {"totalSessions", 0}, {"recentAccuracy", nullptr}, {"averageCues", 0}});
        insights[std::string(type)] = {{"stageIndex", 0}, {"stage", nullptr}, {"suggestedLevel", 1},
                                       {"recentAccuracy", nullptr}};
    }
    // The figures agree with one another: 4 sessions of 20 minutes make the weekly target of 80
    // minutes. The nulls and empty arrays matter as much as the numbers, because they lead the
    // view to its "not yet available" sentences. Tests change single parts of this block and leave
    // the rest as a valid base.
    return Json{
        {"totalSessions", 0},
        {"milestones", {{"achieved", Json::array()}, {"latest", nullptr}, {"total", 0},
                        {"headline", "Le tappe della pratica appariranno qui."}}},
        {"totalItems", 0},
        {"averageAccuracy", 0},
        {"lastSession", nullptr},
        {"profile", {{"practiceProfile", "casa-bisogni"}, {"accessProfile", "standard-guided"},
                     {"preferredSessionMinutes", 20}, {"weeklyGoalSessions", 4}}},
        {"weeklyProgress", {{"sessionsCompleted", 0}, {"minutesCompleted", 0}, {"sessionTarget", 4},
                            {"minuteTarget", 80}, {"status", "da rinforzare"}}},
        {"continuity", {{"currentStreakDays", 0}, {"activeDaysThisWeek", 0}, {"lastPracticeDate", nullptr}}},
        {"dosageInsight", {{"cumulativeHours", 0}, {"insights", Json::array()}}},
        {"content", {{"totalWords", 352}, {"totalSemanticFields", 15}, {"totalModules", 0},
                     {"modules", Json::array()}, {"recommendedModule", nullptr}}},
        {"recommendation", {{"type", "functional"}, {"title", "Parti da Routine Quotidiana"},
                            {"reason", "Il profilo \"Casa e bisogni di base\" suggerisce di partire."},
                            {"focus", "Profilo iniziale: Casa e bisogni di base · Guida standard"},
                            {"timeHint", "20 minuti consigliati"},
                            {"pathLabel", "Denominazione → Routine Quotidiana → Comprensione"}}},
        {"microPath", {{"modules", Json::array()}}},
        {"baselineProfile", {{"headline", "Profilo di accesso."}, {"detail", "Dettaglio."}}},
        {"severityProfile", nullptr},
        {"communicationSignals", {{"totalUses", 0}, {"detail", "Nessun segnale rapido registrato finora."}}},
        {"assistedReading", {{"recommended", true}, {"headline", "Lettura assistita pronta quando serve più accompagnamento."},
                             {"detail", "D"}, {"caregiverNote", "C"}}},
        {"errorDiary", {{"items", Json::array()}, {"headline", "Nessun segnale osservativo disponibile."},
                        {"detail", "Qui compariranno blocchi."}}},
        {"patterns", {{"headline", "Nessun pattern locale disponibile."}, {"detail", "Completa alcune sessioni."}}},
        {"caregiver", {{"headline", "Supporto caregiver orientato su Denominazione."}, {"intro", "Indicazioni."},
                       {"tips", Json::array({"uno", "due", "tre"})}, {"shareNote", "Puoi esportare."}}},
        {"typeSummaries", summaries},
        {"insights", insights},
    };
}

// Holds the statistics as plain data that a test may edit between renders, along with counters and
// lists that record what the presenter asked for. The presenter is declared last because it is
// built from the profile, the clock and the toast, and so it is also destroyed before the members
// it refers to.
class DashboardTest : public StoreTest {
protected:
    // Fixes the local time zone while the fixture lives, so that results which depend on local
    // days or weeks do not change with the machine running the tests.
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    DashboardTest()
    {
        presenter.fetchStats = [this] {
            // Counted before the possible throw, so a failed fetch counts as well. The lambda
            // returns a copy of `stats` as it stands at the call, which is why edits show up at
            // the next render.
            ++fetches;
            if (statsFail)
                throw std::runtime_error("lettura non riuscita");
            return stats;
        };
        presenter.onStartExercise = [this](const std::string& type) { started.push_back(type); };
        presenter.onStartBaseline = [this] { ++baselines; };
        presenter.speak = [this](const std::string& text) { spoken.push_back(text); };
    }
    // The profile as the window holds it after start-up.
    void holdProfile(const Json& change)
    {
        // Starts from the statistics' profile block on each call, not from the profile held at the
        // moment; a test names just the fields that differ from the new default profile.
        Json profile = stats["profile"];
        for (const auto& [key, value] : change.items())
            profile[key] = value;
        // Memory receives what the save returned, so store and held profile start out in step, as
        // the stepper test needs when it compares both.
        profile_.set(data.saveUserProfile(profile));
    }
    const DashboardView& rendered()
    {
        // Expects the render to succeed, so tests that make the statistics fail call
        // renderDashboard() or adjustPlan() directly. The returned reference points into the
        // presenter and shows later renders too.
        EXPECT_TRUE(presenter.renderDashboard());
        return presenter.view();
    }

    Json stats = newProfileStats();
    bool statsFail = false;
    int fetches = 0;
    std::vector<std::string> started;
    int baselines = 0;
    std::vector<std::string> spoken;
    ManualScheduler scheduler;
    Toast toast{scheduler};
    CurrentProfile profile_{data};
    DashboardPresenter presenter{profile_, clock, toast};
};

// Zero sessions select the first-run layout, and missing data has to read as a full sentence
// rather than a blank, a null or a stray number. The test ends with the start buttons, which hand
// an exercise type to the callback.
TEST_F(DashboardTest, NewProfileGetsTheFirstRunLayoutAndTheStartRecommendation)
{
    holdProfile({{"userPath", "general"}});
    const DashboardView& v = rendered();
    EXPECT_TRUE(v.firstRun);
    EXPECT_TRUE(v.firstBaselineVisible);
    EXPECT_FALSE(v.reassessmentVisible);
    EXPECT_EQ(v.text("start-recommended-btn"), "Inizia da Routine");
    EXPECT_EQ(v.text("next-step-title"), "Parti da Routine Quotidiana");
    EXPECT_EQ(v.text("next-step-path"), "Percorso settimanale: Denominazione → Routine Quotidiana → Comprensione.");
    EXPECT_EQ(v.text("card-summary-naming"), "Livello base · non ancora avviato");
    EXPECT_EQ(v.text("card-summary-sfa"), "Livello base · non ancora avviato");
    // The closing "assistita pronta" comes from the recommended flag of assistedReading. It
    // belongs to the reading card only; the naming and sfa summaries stay without it.
    EXPECT_EQ(v.text("card-summary-reading"), "Livello base · non ancora avviato · assistita pronta");
    EXPECT_EQ(v.text("focus-naming"), "Livello base. Nessuna sessione recente: si parte dal nucleo più accessibile.");
    // The insight for reading has a null stage, so this label and description are not taken from
    // the statistics. The assisted reading headline is added after them while that mode is
    // recommended.
    EXPECT_EQ(v.text("focus-reading-stage"), "Lettura di casa: Parole scritte ad alta familiarità con associazione "
                                             "immediata allo stimolo corretto. Lettura assistita pronta quando serve "
                                             "più accompagnamento.");
    EXPECT_EQ(v.text("profile-summary"), "Casa e bisogni di base. Accesso standard guidato. 20 minuti per sessione, 4 sessioni "
                                         "a settimana.");
    EXPECT_EQ(v.text("last-session-summary"), "Nessuna sessione completata finora.");
    EXPECT_EQ(v.text("stat-total-words"), "352");
    EXPECT_EQ(v.text("stat-semantic-fields"), "15 aree semantiche");
    EXPECT_EQ(v.text("stat-recommended-module"), "Nessun modulo consigliato");
    EXPECT_EQ(v.text("content-module-summary"), "La libreria locale non è ancora stata organizzata per moduli.");
    EXPECT_EQ(v.text("module-path-title"), "Micro-percorso tematico non ancora disponibile.");
    EXPECT_EQ(v.text("severity-overall"), "Livello di guida consigliato non ancora disponibile.");
    EXPECT_TRUE(v.severityChips.empty());
    EXPECT_EQ(v.text("dosage-headline"), "Il percorso di dosaggio apparirà dopo le prime sessioni.");
    EXPECT_EQ(v.text("dosage-cumulative-label"), "0h / 20h");
    EXPECT_EQ(v.dosagePercent, 0);
    EXPECT_EQ(v.text("milestone-headline"), "Le tappe della pratica appariranno qui.");
    EXPECT_TRUE(v.milestoneChips.empty());
    // An empty diary still yields one row, flagged as a placeholder, so the list explains how it
    // will fill up.
    ASSERT_EQ(v.diary.size(), 1u);
    EXPECT_TRUE(v.diary[0].placeholder);
    EXPECT_EQ(v.diary[0].tag, "Completa alcune sessioni per attivare il diario osservato.");
    // With no rapid signals used, their detail sentence is left out of the intro; it is joined on
    // only when there are uses to report.
    EXPECT_EQ(v.text("caregiver-intro"), "Indicazioni.");
    EXPECT_EQ(v.text("stat-weekly-minutes-status"), "Nessuna pratica registrata questa settimana");
    EXPECT_EQ(v.text("weekly-session-caption"), "C è ancora spazio per consolidare il ritmo.");
    EXPECT_FALSE(v.quickPanelVisible);

    presenter.startRecommended();
    // The recommended start takes its type from the recommendation, functional here, and a card
    // passes its own. An unknown type is dropped without calling the callback, so two entries are
    // expected from three calls.
    presenter.startCard("writing");
    presenter.startCard("dictation"); // no such card
    EXPECT_EQ(started, (std::vector<std::string>{"functional", "writing"}));
}

TEST_F(DashboardTest, ObservationAgeDecidesTheBanners)
{
    // The limit is 28 days: 27 days shows neither banner, 28 gives "4 settimane" and 35 gives "5
    // settimane". A missing or unreadable date asks for a first observation, while a date in the
    // future counts as done and not yet due.
    const struct {
        std::string observedAt;
        bool first;
        bool reassess;
        std::string message;
    } cases[] = {
        {"", true, false, ""},
        {"non è una data", true, false, ""}, // unreadable reads as absent, never "NaN settimane"
        {toIsoTime(clock.nowMs() - 27 * kDayMs), false, false, ""},
        {toIsoTime(clock.nowMs() - 28 * kDayMs), false, true, "Sono passate 4 settimane"},
        {toIsoTime(clock.nowMs() - 35 * kDayMs), false, true, "Sono passate 5 settimane"},
        {toIsoTime(clock.nowMs() + 40 * kDayMs), false, false, ""},
    };
    for (const auto& c : cases) {
        // An empty string means that the field is left out altogether, which is a different case
        // from a field holding unreadable text.
        holdProfile(c.observedAt.empty() ? Json::object() : Json{{"baselineAssessmentObservedAt", c.observedAt}});
        const DashboardView& v = rendered();
        EXPECT_EQ(v.firstBaselineVisible, c.first) << c.observedAt;
        EXPECT_EQ(v.reassessmentVisible, c.reassess) << c.observedAt;
        // An empty prefix matches any text, so the message is really checked only in the rows
        // where the reassessment banner is due.
        EXPECT_THAT(v.text("reassessment-message"), ::testing::StartsWith(c.message)) << c.observedAt;
    }
    // A reassessment goes through the same callback as a first baseline, so the counter rises by
    // one and the banner is down afterwards.
    presenter.startReassessment();
    EXPECT_FALSE(presenter.view().reassessmentVisible);
    EXPECT_EQ(baselines, 1);

    // With no profile in memory neither banner shows.
    profile_.set(Json::object());
    // The render has to come first; the next line reads the same view without rendering again.
    EXPECT_FALSE(rendered().firstBaselineVisible);
    EXPECT_FALSE(presenter.view().reassessmentVisible);
}

TEST_F(DashboardTest, WeekBarsAreClampedPercentagesWithTheirCaptions)
{
    // Percentages are rounded and held at 100: 30 of 80 minutes is 37.5 and shows as 38, and 5 of
    // 4 sessions is 125 and shows as 100. A target of 0 gives 0 percent instead of a division by
    // zero, and so gets the lowest session caption.
    const struct {
        int done, target, minutes, minuteTarget;
        int sessionPercent, minutePercent;
        const char* sessionCaption;
        const char* minuteCaption;
    } cases[] = {
        {2, 4, 30, 80, 50, 38, "La settimana ha già una buona base di continuità.",
         "Vale la pena accumulare ancora qualche minuto utile."},
        {5, 4, 80, 80, 100, 100, "Obiettivo sessioni centrato per questa settimana.",
         "Carico settimanale completo sul piano minuti."},
        {1, 0, 50, 100, 0, 50, "C è ancora spazio per consolidare il ritmo.", "Il volume di pratica sta prendendo forma."},
    };
    for (const auto& c : cases) {
        stats["weeklyProgress"] = {{"sessionsCompleted", c.done}, {"minutesCompleted", c.minutes},
                                   {"sessionTarget", c.target}, {"minuteTarget", c.minuteTarget},
                                   {"status", "in linea"}};
        const DashboardView& v = rendered();
        // The count in the text is not held back like the bar: 5 sessions against a goal of 4 read
        // "5/4" beside a full bar.
        EXPECT_EQ(v.text("stat-weekly-sessions"), std::to_string(c.done) + "/" + std::to_string(c.target));
        EXPECT_EQ(v.weeklySessionPercent, c.sessionPercent);
        EXPECT_EQ(v.weeklyMinutePercent, c.minutePercent);
        EXPECT_EQ(v.text("weekly-session-caption"), c.sessionCaption);
        EXPECT_EQ(v.text("weekly-minute-caption"), c.minuteCaption);
        EXPECT_EQ(v.text("stat-weekly-status"), "Stato: in linea");
    }
    // Nine active days cannot fit in a week, so the view limits them to 7. The streak has no such
    // limit to meet here and is shown as given.
    stats["continuity"] = {{"currentStreakDays", 3}, {"activeDaysThisWeek", 9}};
    const DashboardView& v = rendered();
    EXPECT_EQ(v.text("stat-streak-days"), "3 giorni");
    EXPECT_EQ(v.activeDays, 7);
}

TEST_F(DashboardTest, LastSessionLineCountsAnswersDurationAndSignals)
{
    // Two right answers out of three, 66.7 percent, which the line rounds to 67.
    const Json answered = Json::array({Json{{"isCorrect", true}}, Json{{"isCorrect", false}}, Json{{"isCorrect", true}}});
    // Durations leave out a zero part: 75 seconds read "1 min 15 sec", 120 read "2 min" and 45
    // read "45 sec". Negative or non-numeric values read as 0, missing or empty responses give 0%
    // without dividing by zero, and an unknown type is named as Denominazione. Rapid signals are
    // the number of entries in the list, and their sentence appears only in the row that has some.
    const struct {
        Json session;
        const char* text;
    } cases[] = {
        {{{"type", "naming"}, {"responses", answered}, {"durationSeconds", 75}, {"totalCues", 2}},
         "Denominazione: 67% di accuratezza, 2 su 3 elementi corretti, durata 1 min 15 sec. Aiuti usati: 2."},
        {{{"type", "functional"}, {"responses", Json::array()}, {"durationSeconds", 120}},
         "Routine Quotidiana: 0% di accuratezza, 0 su 0 elementi corretti, durata 2 min. Aiuti usati: 0."},
        {{{"type", "dettato"}, {"responses", answered}, {"durationSeconds", 45}, {"quickPhraseEvents", {1, 2}}},
         "Denominazione: 67% di accuratezza, 2 su 3 elementi corretti, durata 45 sec. Aiuti usati: 0. Segnali rapidi "
         "usati: 2."},
        {{{"type", "reading"}, {"readingMode", "assisted"}, {"readingAssistAudioUses", 3}, {"durationSeconds", -250000}},
         "Lettura: 0% di accuratezza, 0 su 0 elementi corretti, durata 0 sec. Aiuti usati: 0. Modalità assistita "
         "attiva. Riletture accompagnate: 3."},
        {{{"type", "writing"}, {"durationSeconds", "molto"}, {"totalCues", "tanti"}},
         "Scrittura: 0% di accuratezza, 0 su 0 elementi corretti, durata 0 sec. Aiuti usati: 0."},
    };
    for (const auto& c : cases) {
        // The whole session is replaced on each pass, so an optional field such as readingMode
        // cannot carry over into the next row.
        stats["lastSession"] = c.session;
        EXPECT_EQ(rendered().text("last-session-summary"), c.text);
    }
}

TEST_F(DashboardTest, StepperClampsSavesAndRendersAgain)
{
    // Each value sits at the end of its range, 7 sessions at the top and 10 minutes at the bottom,
    // so the two steps that follow have nowhere to go.
    holdProfile({{"weeklyGoalSessions", 7}, {"preferredSessionMinutes", 10}});
    rendered();
    const int before = fetches;
    presenter.adjustPlan(kWeeklyGoalField, +1);
    presenter.adjustPlan(kSessionMinutesField, -5);
    EXPECT_EQ(fetches, before); // nothing changed, nothing saved, nothing fetched
    EXPECT_EQ(data.getUserProfile()->at("weeklyGoalSessions"), 7);

    holdProfile({{"weeklyGoalSessions", 4}, {"preferredSessionMinutes", 20}});
    rendered();
    presenter.adjustPlan(kSessionMinutesField, +5);
    EXPECT_EQ(data.getUserProfile()->at("preferredSessionMinutes"), 25);
    EXPECT_EQ(profile_.get().at("preferredSessionMinutes"), 25);
    // One fetch comes from rendered() and one from the render that follows the successful save.
    EXPECT_EQ(fetches, before + 2);
    EXPECT_EQ(presenter.view().text("plan-session-minutes"), "25");
    // The estimate uses the new minutes: 4 sessions of 25 minutes make 100 a week, and 20 hours
    // are 1200 minutes, hence 12 weeks.
    EXPECT_EQ(presenter.view().text("plan-dosage-hint"),
              "Con questo ritmo raggiungi 20 ore in totale in circa 12 settimane. Nomeva propone 4-5 sessioni da "
              "25-30 minuti come ritmo sostenibile a casa.");

    // The statistics fail after the save: the plan still shows what was stored.
    statsFail = true;
    presenter.adjustPlan(kWeeklyGoalField, -1);
    EXPECT_EQ(data.getUserProfile()->at("weeklyGoalSessions"), 3);
    // The plan figures must not depend on the statistics, otherwise the screen would still say 4
    // while the store already holds 3.
    EXPECT_EQ(presenter.view().text("plan-weekly-sessions"), "3");
}

TEST_F(DashboardTest, StepperNeverMovesAStoredValueAgainstItsDirection)
{
    // The results fit ranges of 2 to 7 sessions and 10 to 45 minutes. The shown value is brought
    // into range, stepped, and limited again: 60 minutes minus 5 becomes 45 - 5 = 40, and 9
    // sessions minus 1 becomes 7 - 1 = 6. If the result would not move the way the button points,
    // there is no new value: 1 session minus 1 would end at 2, which is up, so nullopt.
    const struct {
        const char* field;
        int shown;
        int step;
        std::optional<int> next;
    } cases[] = {
        {kWeeklyGoalField, 9, +1, std::nullopt}, {kWeeklyGoalField, 9, -1, 6},     {kWeeklyGoalField, 1, -1, std::nullopt},
        {kWeeklyGoalField, 1, +1, 3},            {kWeeklyGoalField, 2, -1, std::nullopt}, {kWeeklyGoalField, 6, +1, 7},
        {kSessionMinutesField, 3, -5, std::nullopt}, {kSessionMinutesField, 3, +5, 15}, {kSessionMinutesField, 60, +5, std::nullopt},
        {kSessionMinutesField, 60, -5, 40},      {kSessionMinutesField, 42, +5, 45},  {kSessionMinutesField, 12, -5, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steppedPlanValue(c.field, c.shown, c.step), c.next) << c.field << " " << c.shown << " " << c.step;

    // A stored value that cannot be read shows as the default and steps from there.
    holdProfile({{"weeklyGoalSessions", "molte"}});
    EXPECT_EQ(rendered().text("plan-weekly-sessions"), "4");
    // The step starts from the default of 4 that the user sees, so the unreadable text is replaced
    // by 5.
    presenter.adjustPlan(kWeeklyGoalField, +1);
    EXPECT_EQ(data.getUserProfile()->at("weeklyGoalSessions"), 5);
}

TEST_F(DashboardTest, QuickBoardShowsForSpeechLimitedAccessAndOnlySpeaks)
{
    holdProfile({{"accessProfile", "oral-output-limited"}});
    const DashboardView& v = rendered();
    // An assertion rather than an expectation, since the phrase checks below mean nothing when the
    // panel is hidden.
    ASSERT_TRUE(v.quickPanelVisible);
    std::vector<std::string> ids;
    for (const auto& phrase : v.quickPhrases)
        ids.push_back(phrase.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"no", "stop", "too-hard", "water", "bathroom", "pain", "tired"}));
    // Remembered so the test can show that tapping a phrase speaks it without storing a session.
    const auto sessionsBefore = data.getSessions()->size();
    presenter.tapQuickPhrase("water");
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0], "Acqua");
    EXPECT_EQ(data.getSessions()->size(), sessionsBefore);

    holdProfile({{"accessProfile", "standard-guided"}});
    EXPECT_FALSE(rendered().quickPanelVisible);
    // While the panel is hidden the same tap must do nothing; the list of spoken texts keeps its
    // single entry.
    presenter.tapQuickPhrase("water");
    EXPECT_EQ(spoken.size(), 1u);
}

TEST_F(DashboardTest, MilestonesShowTheLastSixWithTheLastOneLatest)
{
    // Fourteen milestones with room for six: the first eight are dropped and 9 to 14 remain in
    // their order, oldest first.
    Json achieved = Json::array();
    for (int i = 1; i <= 14; ++i)
        achieved.push_back({{"id", "m" + std::to_string(i)}, {"label", "Tappa " + std::to_string(i)}});
    // No separate latest entry is given here, so the mark on the last chip has to come from its
    // position in the list.
    stats["milestones"] = {{"achieved", achieved}, {"headline", "Ultima tappa: Tappa 14"}};
    const DashboardView& v = rendered();
    ASSERT_EQ(v.milestoneChips.size(), 6u);
    EXPECT_EQ(v.milestoneChips.front().text, "Tappa 9");
    EXPECT_EQ(v.milestoneChips.back().text, "Tappa 14");
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(v.milestoneChips[i].latest, i == 5);
    EXPECT_EQ(v.text("milestone-headline"), "Ultima tappa: Tappa 14");
}

TEST_F(DashboardTest, UserPathSetsFourKickers)
{
    // The path changes the headings of naming, reading, sfa and writing, while comprehension keeps
    // one heading in these rows. The general path uses the same two headings as word-retrieval.
    const struct {
        const char* path;
        const char* naming;
        const char* sfa;
    } cases[] = {
        {"word-retrieval", "Recupero della parola", "Analisi Semantica (SFA)"},
        {"cognitive-fitness", "Ricorda il nome", "Esplora il significato"},
        {"reading-practice", "Associa immagine e parola", "Analisi della parola"},
        {"general", "Recupero della parola", "Analisi Semantica (SFA)"},
    };
    for (const auto& c : cases) {
        holdProfile({{"userPath", c.path}});
        const auto& cards = rendered().cards;
        // The checks below index the cards directly, so a different number has to stop the test
        // here.
        ASSERT_EQ(cards.size(), 6u);
        EXPECT_EQ(cards[0].kicker, c.naming) << c.path;
        EXPECT_EQ(cards[4].type, "sfa");
        EXPECT_EQ(cards[4].kicker, c.sfa) << c.path;
        EXPECT_EQ(cards[1].kicker, "Comprensione guidata") << c.path;
    }
    holdProfile({{"userPath", "cognitive-fitness"}});
    EXPECT_EQ(rendered().cards[2].kicker, "Leggi e riconosci");
    // Reads the view left by the render on the line before, so both headings belong to the same
    // profile.
    EXPECT_EQ(presenter.view().cards[5].kicker, "Scrivi per ricordare");
}

// The opposite of the new profile: the statistics are filled in so that the optional parts appear,
// and some lists are longer than the screen shows, to bring out their limits.
TEST_F(DashboardTest, PracticedStatsFillSummariesModulesDiaryAndDosage)
{
    holdProfile({{"userPath", "general"}});
    stats["totalSessions"] = 9;
    stats["averageAccuracy"] = 71;
    // An average of 1.5 cues is mentioned on the naming card, whereas the 0 for reading is left
    // out of its summary instead of being written as zero.
    stats["typeSummaries"][0] = {{"type", "naming"}, {"recentAccuracy", 64}, {"averageCues", 1.5}};
    stats["typeSummaries"][2] = {{"type", "reading"}, {"recentAccuracy", 90}, {"averageCues", 0}};
    // Level 2 reads as "intermedio", and the stage given here supplies the label and description
    // of the focus text. Reading keeps its null stage, so its text still comes from elsewhere.
    stats["insights"]["naming"] = {{"stageIndex", 1}, {"suggestedLevel", 2}, {"recentAccuracy", 64},
                                   {"stage", {{"label", "Mondo vicino e relazioni"}, {"description", "Animali."}}}};
    // Removes the assisted wording from both the reading card and the reading stage text.
    stats["assistedReading"]["recommended"] = false;
    // Six modules, one more than the chips show, with the recommended one in fourth place. The
    // summary names only the first three and then adds the recommended one separately, which is
    // how Cura appears although it is outside those three.
    const Json modules = Json::array({
        {{"id", "daily-essentials"}, {"label", "Casa"}, {"totalWords", 120}},
        {{"id", "neighborhood-services"}, {"label", "Bar"}, {"totalWords", 30}},
        {{"id", "family-relations"}, {"label", "Famiglia"}, {"totalWords", 20}},
        {{"id", "personal-care"}, {"label", "Cura"}, {"totalWords", 40}},
        {{"id", "mobility-contexts"}, {"label", "Spostamenti"}, {"totalWords", 25}},
        {{"id", "world-orientation"}, {"label", "Mondo"}, {"totalWords", 50}},
    });
    stats["content"]["modules"] = modules;
    stats["content"]["totalModules"] = 6;
    stats["content"]["recommendedModule"] = modules[3];
    // Lists the recommended module first and the daily one second, so the path chips must mark the
    // first and not the second.
    stats["microPath"] = {{"headline", "Micro-percorso consigliato: Cura."}, {"detail", "Ordine."},
                          {"modules", Json::array({modules[3], modules[0]})}};
    stats["severityProfile"] = {{"headline", "Profilo di accesso osservato: supporto medio."}, {"detail", "Lettura."},
                                {"domains", Json::array({{{"label", "Denominazione"}, {"band", "elevato"},
                                                          {"bandLabel", "supporto elevato"}}})}};
    // One entry for each of the four trends checked below, in the same order as the expected marks
    // and classes.
    stats["errorDiary"]["items"] = Json::array({
        {{"tag", "blocco o nessuna risposta"}, {"count", 3}, {"previousCount", 5}, {"trend", "in miglioramento"}},
        {{"tag", "possibile perseverazione"}, {"count", 4}, {"previousCount", 1}, {"trend", "in peggioramento"}},
        {{"tag", "latenza elevata nella risposta"}, {"count", 1}, {"previousCount", 0}, {"trend", "nuovo"}},
        {{"tag", "autocorrezione o recupero dopo tentativi"}, {"count", 2}, {"previousCount", 2}, {"trend", "stabile"}},
    });
    stats["communicationSignals"] = {{"totalUses", 6}, {"detail", "Segnale rapido più usato: Aiutami (3 volte)."}};
    // The detail text joins the text and suggestion of the first three insights and leaves out the
    // fourth, as well as the third one's own detail. The bar takes its 13 from the cumulative
    // entry, in line with 2.5 of 20 hours, and not the 40 of the cycle entry.
    stats["dosageInsight"] = {
        {"cumulativeHours", 2.5},
        {"headline", "Pratica cumulativa: 2.5h su 20h, traguardo indicativo."},
        {"insights", Json::array({
                         {{"area", "frequenza"}, {"text", "Media 2.5 sessioni."}, {"suggestion", "Aggiungi una."}},
                         {{"area", "durata"}, {"text", "Sessioni medie di 10 minuti."}, {"suggestion", "Aggiungi item."}},
                         {{"area", "cumulativo"}, {"text", "Pratica cumulativa: 2.5 ore su 20."},
                          {"detail", "Al ritmo attuale."}, {"progressPercent", 13}},
                         {{"area", "ciclo"}, {"text", "Settimana 4."}, {"progressPercent", 40}},
                     })}};

    const DashboardView& v = rendered();
    EXPECT_FALSE(v.firstRun);
    EXPECT_EQ(v.text("card-summary-naming"), "Livello intermedio · accuratezza 64% · aiuti medi 1.5");
    EXPECT_EQ(v.text("card-summary-reading"), "Livello base · accuratezza 90%");
    EXPECT_EQ(v.text("focus-naming"), "Livello intermedio. Accuratezza recente 64%.");
    EXPECT_EQ(v.text("focus-naming-stage"), "Mondo vicino e relazioni: Animali.");
    EXPECT_EQ(v.text("focus-reading-stage"), "Lettura di casa: Parole scritte ad alta familiarità con associazione "
                                             "immediata allo stimolo corretto.");
    EXPECT_EQ(v.text("stat-average-accuracy"), "71%");
    EXPECT_EQ(v.text("stat-recommended-module"), "Focus utile: Cura");
    EXPECT_EQ(v.text("content-module-summary"),
              "Casa: 120 parole • Bar: 30 parole • Famiglia: 20 parole. Modulo da rinforzare: Cura.");
    ASSERT_EQ(v.moduleChips.size(), 5u);
    EXPECT_EQ(v.moduleChips[3].text, "Cura · 40");
    for (std::size_t i = 0; i < v.moduleChips.size(); ++i)
        EXPECT_EQ(v.moduleChips[i].recommended, i == 3);
    ASSERT_EQ(v.modulePathChips.size(), 2u);
    EXPECT_TRUE(v.modulePathChips[0].recommended);
    EXPECT_FALSE(v.modulePathChips[1].recommended);
    EXPECT_EQ(v.text("module-path-title"), "Micro-percorso consigliato: Cura.");
    ASSERT_EQ(v.severityChips.size(), 1u);
    EXPECT_EQ(v.severityChips[0].text, "Denominazione: supporto elevato");
    EXPECT_EQ(v.severityChips[0].band, "elevato");

    // The arrow follows the number of signals, so down is the good direction: from 5 to 3 is
    // better and from 1 to 4 is worse.
    const std::vector<std::pair<std::string, std::string>> trends{
        {"↓", "diary-trend-better"}, {"↑", "diary-trend-worse"}, {"•", "diary-trend-new"}, {"=", "diary-trend-stable"}};
    ASSERT_EQ(v.diary.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(v.diary[i].mark, trends[i].first);
        EXPECT_EQ(v.diary[i].trendClass, trends[i].second);
    }
    EXPECT_EQ(v.diary[2].trendLabel, "nuovo segnale");
    EXPECT_EQ(v.diary[0].count, "3");

    // Six uses are enough to join the signal detail to the intro that stood alone for the new
    // profile.
    EXPECT_EQ(v.text("caregiver-intro"), "Indicazioni. Segnale rapido più usato: Aiutami (3 volte).");
    EXPECT_EQ(v.caregiverTips, (std::vector<std::string>{"uno", "due", "tre"}));
    EXPECT_EQ(v.text("dosage-detail"), "Media 2.5 sessioni. Aggiungi una. Sessioni medie di 10 minuti. Aggiungi item. "
                                       "Pratica cumulativa: 2.5 ore su 20.");
    EXPECT_EQ(v.dosagePercent, 13);
    EXPECT_EQ(v.text("dosage-cumulative-label"), "2.5h / 20h");
}

TEST_F(DashboardTest, FailingStatisticsLeaveTheScreenAsItWas)
{
    holdProfile({{"userPath", "general"}});
    stats["totalSessions"] = 3;
    rendered();
    statsFail = true;
    // The exception from the fetch must not leave the presenter; the caller learns of it from the
    // false result, and the earlier figures remain in the view.
    EXPECT_FALSE(presenter.renderDashboard());
    EXPECT_EQ(presenter.view().text("stat-total-sessions"), "3");
    EXPECT_FALSE(presenter.view().firstRun);
}

TEST_F(DashboardTest, ChartCountsStoredSessionsAgainstTheWeeklyGoal)
{
    // The sessions come from their own callback and not from the statistics. They end an hour ago
    // and exactly seven days ago, so they must fall into two neighbouring weeks instead of adding
    // up in one.
    auto sessions = std::make_shared<Json>(Json::array({
        Json{{"type", "naming"}, {"endedAt", toIsoTime(clock.nowMs() - 3600'000)}, {"durationSeconds", 900}},
        Json{{"type", "naming"}, {"endedAt", toIsoTime(clock.nowMs() - 7 * kDayMs)}, {"durationSeconds", 600}},
    }));
    presenter.fetchSessions = [sessions] { return sessions; };
    stats["weeklyProgress"]["sessionTarget"] = 5;
    const DashboardView& v = rendered();
    // Twelve weeks from oldest to newest: index 11 is the current one and 10 the one before. The
    // 900 seconds of the newer session count as 15 minutes, and the goal is the session target set
    // above.
    ASSERT_EQ(v.weeks.weeks.size(), 12u);
    EXPECT_EQ(v.weeks.goal, 5);
    EXPECT_EQ(v.weeks.weeks[11].sessions, 1);
    EXPECT_EQ(v.weeks.weeks[11].minutes, 15);
    EXPECT_EQ(v.weeks.weeks[10].sessions, 1);
    // The text version of the chart has to use the singular for one session.
    EXPECT_THAT(v.weeksText, ::testing::HasSubstr("Questa settimana: 1 sessione, 15 minuti."));
}

} // namespace
} // namespace nomeva
