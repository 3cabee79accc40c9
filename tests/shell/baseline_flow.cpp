// The guided baseline observation driven through the real widgets, from the home banner back home.
#include "content/board.h"
#include "records/data_service.h"
#include "shell/app_window.h"
#include "shell/baseline_screen.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace nomeva;

namespace {
// Looks only below the baseline-assessment widget, so an equal object name elsewhere in the window
// cannot be picked up. The window must already hold that widget, because its pointer is used at
// once. W defaults to QWidget for callers that need just a property. A missing child ends the
// whole run through qFatal, so callers use the result unchecked.
template <typename W = QWidget>
W* find(shell::AppWindow& window, const char* id)
{
    auto* w = window.findChild<QWidget*>("baseline-assessment")->findChild<W*>(id);
    if (!w)
        qFatal("no %s", id);
    return w;
}

QString text(shell::AppWindow& window, const char* id)
{
    return find<QLabel>(window, id)->text();
}

// Walks the options in content order and returns the button of the first whose correctness equals
// `right`. The && makes `skip` count down only on options that match, so skip = 1 gives the second
// wrong option when `right` is false. Returns nullptr when there are too few matches.
QPushButton* optionOf(shell::AppWindow& window, int item, bool right, int skip = 0)
{
    for (const auto& o : getBaselineItems()[static_cast<std::size_t>(item)].options)
        if (o.isCorrect == right && skip-- == 0)
            return find<QPushButton>(window, ("baseline-option-" + o.id).c_str());
    return nullptr;
}
} // namespace

class BaselineFlowTest : public QObject {
    Q_OBJECT

    void openHome(WindowFixture& f, shell::AppWindow& window)
    {
        f.data.init();
        f.data.setDisclaimerAccepted();
        // The name takes no part in the observation. It is checked again at the end to show that
        // storing the result adds to the profile and does not replace it.
        f.data.saveUserProfile(Json{{"userPath", "general"}, {"caregiverGuideShown", true}, {"name", "Anna"}});
        startWindow(window, 1100, 900);
        // A failed check inside a helper returns from that helper alone, so the failure has to be
        // asked for before going on.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(window.findChild<QWidget*>("first-baseline-banner")->isVisible());
    }

private slots:
    void fourItemsFromTheBannerBackHome()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window);
        window.findChild<QPushButton*>("first-baseline-start-btn")->click();
        QCOMPARE(currentScreen(window), QString("baseline-assessment"));
        QCOMPARE(text(window, "baseline-assessment-step"), QString("Osservazione guidata 1 di 4"));
        QCOMPARE(text(window, "baseline-assessment-attempt"), QString("Tentativo 0"));
        QCOMPARE(text(window, "baseline-assessment-question"), QString("Quale parola nomina meglio questo stimolo?"));
        auto* next = find<QPushButton>(window, "baseline-assessment-next-btn");
        QVERIFY(!next->isVisible());

        // Item 1 by keyboard: the right option with Space, then Next with Return.
        auto* right = optionOf(window, 0, true);
        right->setFocus();
        QTest::keyClick(right, Qt::Key_Space);
        QCOMPARE(text(window, "baseline-assessment-status"), QString("Osservazione registrata: stabile."));
        QCOMPARE(right->property("state").toString(), QString("correct"));
        QVERIFY(next->isVisible());
        // Focus may arrive after the click has been handled, so this polls. The Return key below
        // is then sent to the button that really holds the focus.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(next));
        QTest::keyClick(next, Qt::Key_Return);

        // Item 2: wrong, then right.
        QCOMPARE(text(window, "baseline-assessment-text"), QString("BIGLIETTO"));
        // One wrong choice locks that option and marks the question, yet the item stays open. The
        // right answer on the second attempt is rated as guided, no longer stable.
        auto* wrong = optionOf(window, 1, false);
        wrong->click();
        QVERIFY(!wrong->isEnabled());
        QCOMPARE(find(window, "baseline-assessment-question")->property("state").toString(), QString("error"));
        optionOf(window, 1, true)->click();
        QCOMPARE(text(window, "baseline-assessment-status"), QString("Osservazione registrata: con qualche aiuto."));
        next->click();

        // Item 3: the aid, then right.
        find<QPushButton>(window, "baseline-assessment-cue-btn")->click();
        QCOMPARE(text(window, "baseline-assessment-cues"),
                 QString("Si usa sotto casa o davanti a un portone per farsi aprire."));
        QCOMPARE(text(window, "baseline-assessment-status-chip"), QString("Aiuto usato"));
        optionOf(window, 2, true)->click();
        next->click();

        // Item 4: skipped.
        find<QPushButton>(window, "baseline-assessment-skip-btn")->click();
        // Skipping is not an attempt: the counter stays at 0 while the item gets the lowest rating
        // seen here, supported.
        QCOMPARE(text(window, "baseline-assessment-attempt"), QString("Tentativo 0"));
        QCOMPARE(text(window, "baseline-assessment-status"), QString("Osservazione registrata: con accompagnamento alto."));
        QVERIFY(!find<QPushButton>(window, "baseline-assessment-skip-btn")->isEnabled());
        next->click();

        QCOMPARE(currentScreen(window), QString("dashboard"));
        const Json profile = *f.data.getUserProfile();
        // One entry for each item: right at once gives stable, a mistake or an aid gives guided,
        // and a skip gives supported.
        QCOMPARE(profile["baselineAssessmentObserved"],
                 (Json{{"naming", "stable"}, {"comprehension", "guided"}, {"reading", "guided"}, {"functional", "supported"}}));
        QCOMPARE(profile["name"], Json("Anna"));
        QVERIFY(profile["baselineAssessmentObservedAt"].is_string());
    }

    void leavingDropsTheObservations()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window);
        window.findChild<QPushButton*>("first-baseline-start-btn")->click();
        optionOf(window, 0, true)->click();
        find<QPushButton>(window, "baseline-assessment-next-btn")->click();
        QCOMPARE(text(window, "baseline-assessment-step"), QString("Osservazione guidata 2 di 4"));
        find<QPushButton>(window, "baseline-assessment-home")->click();
        QCOMPARE(currentScreen(window), QString("dashboard"));
        // One item was already answered, but observations reach the profile only when the round is
        // finished.
        QVERIFY(!f.data.getUserProfile()->contains("baselineAssessmentObserved"));

        // Starting again must begin at item 1 with an empty list, not resume at item 2 with the
        // earlier answer.
        window.baseline().start();
        QCOMPARE(currentScreen(window), QString("baseline-assessment"));
        QCOMPARE(text(window, "baseline-assessment-step"), QString("Osservazione guidata 1 di 4"));
        QCOMPARE(window.baseline().presenter().view().observations, Json::array());
    }
};

QTEST_MAIN(BaselineFlowTest)
#include "baseline_flow.moc"
