// The home screen on a fixture store, driven through the real widgets on the offscreen platform.
#include "common/time.h"
#include "records/data_service.h"
#include "shell/app_window.h"
#include "shell/week_chart.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cstdlib>
#include <ctime>

using namespace nomeva;

namespace {

// Every response has one cue and the type "naming", whichever session it is put into. Only
// correctness and the diary tags vary.
Json response(bool correct, Json tags = Json::array())
{
    return Json{{"isCorrect", correct}, {"cuesUsed", 1}, {"exerciseType", "naming"}, {"diaryTags", std::move(tags)}};
}

// Two sessions this week (Monday 15 June 2026) and one the week before.
void fillStore(WindowFixture& f, const Json& profileChange)
{
    f.data.setDisclaimerAccepted();
    // The defaults back the figures tested below: 4 sessions of 20 minutes make a weekly goal of
    // 80 minutes, and a baseline 35 days old gives the "5 settimane" of the reassessment message.
    Json profile{{"userPath", "cognitive-fitness"}, {"accessProfile", "oral-output-limited"},
                 {"weeklyGoalSessions", 4}, {"preferredSessionMinutes", 20}, {"caregiverGuideShown", true},
                 {"baselineAssessmentObservedAt", toIsoTime(f.clock.nowMs() - 35 * kDayMs)}};
    // Applied after the defaults, so a field given by the caller replaces the one above and a new
    // field is added.
    for (const auto& [key, value] : profileChange.items())
        profile[key] = value;
    f.data.saveUserProfile(profile);
    // The session of the week before. It counts in the totals, but not in the weekly figures.
    f.data.saveSession(Json{{"type", "comprehension"}, {"startedAt", "2026-06-10T09:50:00.000Z"},
                            {"endedAt", "2026-06-10T10:00:00.000Z"}, {"durationSeconds", 600},
                            {"responses", Json::array({response(true)})}});
    f.data.saveSession(Json{{"type", "reading"}, {"startedAt", "2026-06-15T08:40:00.000Z"},
                            {"endedAt", "2026-06-15T09:00:00.000Z"}, {"durationSeconds", 1200},
                            {"responses", Json::array({response(false)})}});
    // The newest session, and so the one behind the last-session summary. Its 75 seconds and the
    // 1200 of the reading session make 21.25 minutes, shown as 21.
    f.data.saveSession(Json{{"type", "naming"}, {"startedAt", "2026-06-15T10:58:00.000Z"},
                            {"endedAt", "2026-06-15T11:00:00.000Z"}, {"durationSeconds", 75}, {"totalCues", 2},
                            {"responses", Json::array({response(true), response(false, {"<b>blocco</b>"}),
                                                       response(true)})}});
}

// A missing label gives a marker text and not a crash, so the failed comparison names the id that
// was not found.
QString textOf(shell::AppWindow& window, const char* id)
{
    auto* l = window.findChild<QLabel*>(id);
    return l ? l->text() : QStringLiteral("<missing %1>").arg(id);
}

// The plan buttons all share one object name. They are told apart by two dynamic properties, the
// profile field they change and the signed step, so ("weeklyGoalSessions", 1) is the button that
// adds one session. Returns nullptr when no button fits both.
QPushButton* stepper(shell::AppWindow& window, const char* field, int step)
{
    for (auto* b : window.findChildren<QPushButton*>("plan-adjust-btn"))
        if (b->property("field").toString() == field && b->property("step").toInt() == step)
            return b;
    return nullptr;
}

} // namespace

class DashboardFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Days and weeks are cut in local time, so the zone is fixed to get the same figures on
        // every machine. QtTest runs this once before the tests, and tzset() makes the C library
        // take up the new value.
        setenv("TZ", "Europe/Rome", 1);
        tzset();
    }

    void rendersTheFiguresOfTheStore()
    {
        WindowFixture f;
        fillStore(f, Json::object());
        shell::AppWindow window(f.data, f.clock, f.speech);
        window.show();
        window.start();
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        QCOMPARE(currentScreen(window), QString("dashboard"));
        auto* page = window.findChild<QWidget*>("dashboard");
        // An empty state is the normal layout; a new profile gets "first-run" here.
        QCOMPARE(page->property("state").toString(), QString(""));

        QCOMPARE(textOf(window, "stat-total-sessions"), QString("3"));
        // The responses add up as 1 + 1 + 3 = 5, of which 1 + 0 + 2 = 3 are correct, and 3 of 5 is
        // 60%.
        QCOMPARE(textOf(window, "stat-total-items"), QString("5"));
        QCOMPARE(textOf(window, "stat-average-accuracy"), QString("60%"));
        // Two of four sessions are done, which is also why the bar below stands at 50.
        QCOMPARE(textOf(window, "stat-weekly-sessions"), QString("2/4"));
        QCOMPARE(textOf(window, "weekly-session-caption"), QString("La settimana ha già una buona base di continuità."));
        QCOMPARE(window.findChild<QProgressBar*>("weekly-session-fill")->value(), 50);
        QCOMPARE(textOf(window, "stat-weekly-minutes"), QString("21/80"));
        // Both sessions of this week fall on 15 June, so they make one active day and a streak of
        // one.
        QCOMPARE(textOf(window, "stat-streak-days"), QString("1 giorni"));
        QCOMPARE(textOf(window, "stat-active-days"), QString("1 giorni attivi questa settimana"));
        // 2 of 3 is rounded up to 67%, and 75 seconds are written as 1 min 15 sec. The aids come
        // from the session's totalCues, which is 2; adding up the cuesUsed of its responses would
        // give 3.
        QCOMPARE(textOf(window, "last-session-summary"),
                 QString("Denominazione: 67% di accuratezza, 2 su 3 elementi corretti, durata 1 min 15 sec. Aiuti "
                         "usati: 2."));
        QCOMPARE(textOf(window, "milestone-headline"), QString("Ultima tappa: Tre domini esplorati"));
        QCOMPARE(textOf(window, "plan-weekly-sessions"), QString("4"));
        // 20 hours are 1200 minutes, and at 4 × 20 = 80 minutes a week that takes 15 weeks.
        QCOMPARE(textOf(window, "plan-dosage-hint"),
                 QString("Con questo ritmo raggiungi 20 ore in totale in circa 15 settimane. Nomeva propone 4-5 "
                         "sessioni da 25-30 minuti come ritmo sostenibile a casa."));
        QVERIFY(textOf(window, "reassessment-message").startsWith("Sono passate 5 settimane"));
        // isHidden() asks about the widget's own flag, so the result does not depend on whether
        // its parents are on screen.
        QVERIFY(!window.findChild<QWidget*>("reassessment-banner")->isHidden());
        QVERIFY(window.findChild<QWidget*>("first-baseline-banner")->isHidden());
        QVERIFY(textOf(window, "card-summary-naming").startsWith("Livello "));
        QVERIFY(!textOf(window, "next-step-title").isEmpty());
        QVERIFY(window.findChild<QPushButton*>("start-recommended-btn")->text().startsWith("Inizia da "));
        // The cognitive-fitness path renames the naming card's kicker.
        bool renamed = false;
        // The kicker is looked for among all labels of the card by its text, so its place in the
        // layout does not matter.
        for (auto* l : window.findChild<QWidget*>("naming-card")->findChildren<QLabel*>())
            renamed = renamed || l->text() == "Ricorda il nome";
        QVERIFY(renamed);

        // A stored diary tag is shown as it was written, never as markup.
        QLabel* tag = nullptr;
        for (auto* l : window.findChild<QWidget*>("error-diary-list")->findChildren<QLabel*>())
            if (l->property("cls").toString() == "diary-tag")
                tag = l;
        QVERIFY(tag);
        QCOMPARE(tag->text(), QString("<b>blocco</b>"));
        QCOMPARE(tag->textFormat(), Qt::PlainText);
        for (const char* id : {"next-step-title", "profile-summary", "last-session-summary", "pattern-headline"})
            QCOMPARE(window.findChild<QLabel*>(id)->textFormat(), Qt::PlainText);

        // The chart counts this week and the week before, against the goal.
        auto* chart = window.findChild<shell::WeekChart*>("week-history-chart");
        QVERIFY(chart->isVisibleTo(page));
        QCOMPARE(chart->weeks().goal, 4);
        // The newest week is the last entry. Index 10 holds the week of the 10 June session, the
        // only one before this week.
        QCOMPARE(chart->weeks().weeks.back().sessions, 2);
        QCOMPARE(chart->weeks().weeks[10].sessions, 1);
        QVERIFY(chart->accessibleDescription().contains("Questa settimana: 2 sessioni, 21 minuti."));
    }

    void controlsSpeakSaveAndAskForExercises()
    {
        WindowFixture f;
        fillStore(f, Json::object());
        shell::AppWindow window(f.data, f.clock, f.speech);
        window.show();
        window.start();
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());

        // The area opens by keyboard and says so.
        auto* toggle = window.findChild<QPushButton*>("dashboard-details-toggle");
        auto* details = window.findChild<QWidget*>("dashboard-details");
        QVERIFY(!details->isVisible());
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Return);
        QVERIFY(details->isVisible());
        QCOMPARE(toggle->property("ariaExpanded").toString(), QString("true"));

        // The step is in the unit of the field, here 5 minutes.
        auto* more = stepper(window, "preferredSessionMinutes", 5);
        QVERIFY(more && !more->accessibleName().isEmpty());
        more->click();
        QCOMPARE(f.data.getUserProfile()->at("preferredSessionMinutes"), Json(25));
        QCOMPARE(textOf(window, "plan-session-minutes"), QString("25"));
        // The hint and the weekly figure follow the new plan at once: 4 × 25 = 100 minutes a week,
        // and 1200 / 100 = 12 weeks.
        QVERIFY(textOf(window, "plan-dosage-hint").contains("circa 12 settimane"));
        QCOMPARE(textOf(window, "stat-weekly-minutes"), QString("21/100"));
        QVERIFY(details->isVisible()); // a refresh keeps the area open
        // The goal goes 4, 5, 6, 7, and the fourth press changes nothing because 7 is the upper
        // limit. The button is looked up anew for each press, so the test does not rely on it
        // outliving the refresh.
        stepper(window, "weeklyGoalSessions", 1)->click();
        stepper(window, "weeklyGoalSessions", 1)->click();
        stepper(window, "weeklyGoalSessions", 1)->click();
        stepper(window, "weeklyGoalSessions", 1)->click(); // already at 7
        QCOMPARE(f.data.getUserProfile()->at("weeklyGoalSessions"), Json(7));
        QCOMPARE(textOf(window, "plan-weekly-sessions"), QString("7"));

        // The quick board of this access profile speaks a need and records nothing.
        auto* panel = window.findChild<QWidget*>("dashboard-aac-panel");
        QVERIFY(panel->isVisible());
        QList<QPushButton*> phrases;
        // Hidden buttons are left out, so the count and the index 3 refer to what the user can
        // see.
        for (auto* b : window.findChild<QWidget*>("dashboard-aac-actions")->findChildren<QPushButton*>())
            if (b->isVisible())
                phrases << b;
        QCOMPARE(phrases.size(), 7);
        QCOMPARE(phrases[3]->accessibleName(), QString("Acqua"));
        phrases[3]->click();
        QCOMPARE(f.speech.spoken().back(), std::string("Acqua"));
        // Still the three sessions of the fixture: speaking a phrase must not create one.
        QCOMPARE(f.data.getSessions()->size(), std::size_t(3));

        // The spy keeps each emission with its arguments. The first must carry the type of the
        // card, the second the type stored as a property on the recommendation button, so the test
        // need not know which exercise is recommended.
        QSignalSpy exercises(&window, &shell::AppWindow::exerciseRequested);
        window.findChild<QPushButton*>("sfa-card")->click();
        window.findChild<QPushButton*>("start-recommended-btn")->click();
        QCOMPARE(exercises.size(), 2);
        QCOMPARE(exercises[0][0].toString(), QString("sfa"));
        QCOMPARE(exercises[1][0].toString(), window.findChild<QPushButton*>("start-recommended-btn")->property("type").toString());

        QSignalSpy baseline(&window, &shell::AppWindow::baselineRequested);
        window.findChild<QPushButton*>("reassessment-start-btn")->click();
        QCOMPARE(baseline.size(), 1);
        QVERIFY(!window.findChild<QWidget*>("reassessment-banner")->isVisible());
    }

    void newProfileGetsTheFirstRunLayout()
    {
        WindowFixture f;
        f.data.setDisclaimerAccepted();
        // No sessions and no baselineAssessmentObservedAt: with this profile the home screen shows
        // the first-baseline banner and keeps the exercise cards and the details toggle hidden.
        f.data.saveUserProfile(Json{{"userPath", "general"}, {"caregiverGuideShown", true}});
        shell::AppWindow window(f.data, f.clock, f.speech);
        window.resize(960, 800);
        window.show();
        window.activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // focus check at the end needs this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.start();
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        auto* page = window.findChild<QWidget*>("dashboard");
        QCOMPARE(page->property("state").toString(), QString("first-run"));
        QVERIFY(window.findChild<QWidget*>("first-baseline-banner")->isVisible());
        QVERIFY(!window.findChild<QWidget*>("naming-card")->isVisible());
        QVERIFY(!window.findChild<QWidget*>("dashboard-details-toggle")->isVisible());
        QVERIFY(window.findChild<QWidget*>("first-run-caption")->isVisible());
        QCOMPARE(window.findChild<QPushButton*>("start-recommended-btn")->text(), QString("Inizia da Routine"));
        QCOMPARE(textOf(window, "card-summary-reading"), QString("Livello base · non ancora avviato · assistita pronta"));
        QCOMPARE(textOf(window, "stat-total-sessions"), QString("0"));
        QCOMPARE(textOf(window, "last-session-summary"), QString("Nessuna sessione completata finora."));
        // The banner leads, so it takes the focus when the screen appears.
        QCOMPARE(QApplication::focusWidget(), window.findChild<QWidget*>("first-baseline-start-btn"));
        // The quick board stays hidden for the standard access profile.
        QVERIFY(!window.findChild<QWidget*>("dashboard-aac-panel")->isVisibleTo(page));
    }

    void everyControlHasANameAndTakesTheKeyboard()
    {
        WindowFixture f;
        fillStore(f, Json::object());
        shell::AppWindow window(f.data, f.clock, f.speech);
        window.show();
        window.start();
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        window.dashboard().openSection("section-supporti");
        // The search also returns hidden buttons, so controls in closed areas are held to the same
        // rule.
        for (auto* b : window.findChild<QWidget*>("dashboard")->findChildren<QPushButton*>()) {
            // Qt offers a button's text to assistive tools when no accessible name is set, so
            // either one is enough. The object name in the message tells which button failed.
            QVERIFY2(!b->accessibleName().isEmpty() || !b->text().isEmpty(), qPrintable(b->objectName()));
            // Tests the single bit, so policies that include tabbing along with clicking pass as
            // well, and a button reachable by mouse alone does not.
            QVERIFY2(b->focusPolicy() & Qt::TabFocus, qPrintable(b->objectName()));
        }
    }
};

QTEST_MAIN(DashboardFlow)
#include "dashboard_flow.moc"
