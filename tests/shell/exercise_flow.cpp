// Naming and writing sessions driven through the real widgets, from the home screen to the summary.
#include "records/data_service.h"
#include "shell/app_window.h"
#include "shell/exercise_flow.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace nomeva;

namespace {
// Types an answer as a user would, key by key, and submits it with Return. The field is cleared
// first because a wrong answer may still be in it, and new keys would be added to the old text.
void typeAndEnter(QLineEdit* field, const std::string& answer)
{
    field->clear();
    QTest::keyClicks(field, QString::fromStdString(answer));
    QTest::keyClick(field, Qt::Key_Return);
}
} // namespace

// Each slot builds its own store and window and plays one session to its summary, then compares
// three places that must agree: the labels on screen, the presenter's state and the stored
// session. The naming slot takes the uneven path, with a wrong answer, a cue, skips and an early
// stop, while the writing slot answers every item at the first try.
class ExerciseFlowTest : public QObject {
    Q_OBJECT

private slots:
    void namingTypedCueSkipAndEarlyStop()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window);
        window.findChild<QPushButton*>("naming-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-naming"));
        const char* screen = "exercise-naming";
        auto* field = find<QLineEdit>(window, screen, "manual-answer-input");
        auto* next = find<QPushButton>(window, screen, "next-btn");
        // The length comes from the running session, so the counters below hold for whatever
        // number of items it was given. The early stop needs at least four: one answered, two
        // skipped and one still to come.
        const int total = static_cast<int>(window.exercises().presenter().state().items.size());
        QVERIFY2(total >= 4, "the early-stop offer needs an item after three");
        QCOMPARE(text(window, screen, "item-counter"), QString("Elemento 1 di %1").arg(total));
        QCOMPARE(text(window, screen, "attempt-counter"), QString("Tentativo 0"));
        // Focus can arrive only after the event loop has run, hence the retrying comparison.
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QVERIFY(!next->isVisible());

        // A wrong typed answer counts an attempt and keeps the item open; blanks count nothing.
        typeAndEnter(field, "   ");
        QCOMPARE(text(window, screen, "attempt-counter"), QString("Tentativo 0"));
        // A blank answer is not silent: the attempt counter stays at 0 but the status turns to a
        // warning.
        QCOMPARE(find(window, screen, "stt-status")->property("state").toString(), QString("warning"));
        typeAndEnter(field, "xyzzy");
        QCOMPARE(text(window, screen, "attempt-counter"), QString("Tentativo 1"));
        QVERIFY(!text(window, screen, "target-feedback").isEmpty());
        QVERIFY(!next->isVisible());

        // A cue fills the cue area.
        const QString idleCue = text(window, screen, "cues-area");
        find<QPushButton>(window, screen, "cue-btn")->click();
        // Kept because the same number must come back twice later, in the summary and in the
        // stored response.
        const int cues = window.exercises().presenter().view().cuesUsed;
        QVERIFY(cues >= 1);
        QVERIFY(text(window, screen, "cues-area") != idleCue);
        QCOMPARE(find(window, screen, "cues-area")->property("state").toString(), QString("active"));

        // The right word closes the item; Next brings the field back, empty and focused.
        field->setFocus();
        typeAndEnter(field, targetWord(window));
        QVERIFY(next->isVisible());
        QVERIFY(!find<QPushButton>(window, screen, "skip-btn")->isEnabled());
        // The answer is in the pending session as soon as the item closes, before Next is pressed,
        // so an interruption here would not lose it.
        QCOMPARE(f.data.getPendingSession()->at("responses").size(), std::size_t{1});
        // Focus moves to Next once the item is closed, so a keyboard user can go on with a second
        // Return.
        QTRY_COMPARE(QApplication::focusWidget(), next);
        QTest::keyClick(next, Qt::Key_Return);
        QCOMPARE(text(window, screen, "item-counter"), QString("Elemento 2 di %1").arg(total));
        QCOMPARE(field->text(), QString());
        QTRY_COMPARE(QApplication::focusWidget(), field);

        // Two skips after one success make two weak items of the last three: the offer to stop.
        auto* stop = find<QPushButton>(window, screen, "adaptive-stop-btn");
        auto* skip = find<QPushButton>(window, screen, "skip-btn");
        skip->click();
        QVERIFY(next->isVisible());
        // The results so far are right, skipped: one weak item, which is not enough for the offer.
        QVERIFY(!stop->isVisible());
        next->click();
        QVERIFY(skip->isEnabled());
        skip->click();
        // Now they are right, skipped, skipped. Two of the last three are weak, so the offer
        // appears at once, before Next is pressed.
        QVERIFY(stop->isVisible());
        QCOMPARE(find(window, screen, "stt-status")->property("state").toString(), QString("warning"));
        // Stopping ends the session on the three items done, so the summary counts out of 3 and
        // not out of the planned total.
        stop->click();

        QCOMPARE(currentScreen(window), QString("session-summary"));
        const char* summary = "session-summary";
        QCOMPARE(text(window, summary, "summary-correct"), QString("1/3"));
        // One right out of three is 33.3 per cent, shown without decimals.
        QCOMPARE(text(window, summary, "summary-accuracy"), QString("33%"));
        // The cues were taken on the first item alone; the two skipped items add none.
        QCOMPARE(text(window, summary, "summary-cues"), QString::number(cues));

        find<QPushButton>(window, summary, "generalization-partly")->click();
        QCOMPARE(text(window, summary, "generalization-feedback"),
                 QString("Bene averci provato. Anche un tentativo parziale aiuta a ritrovare la parola."));
        // One answer closes the question: another choice is disabled, and the chosen button stays
        // marked.
        QVERIFY(!find<QPushButton>(window, summary, "generalization-yes")->isEnabled());
        QVERIFY(find<QPushButton>(window, summary, "generalization-partly")->property("selected").toBool());

        // Read before the summary is left, so the session and the answer about everyday use must
        // already be stored by now.
        const Json sessions = sessionsInFile(f);
        QCOMPARE(sessions.size(), std::size_t{1});
        const Json& stored = sessions[0];
        QCOMPARE(stored["type"], Json("naming"));
        QCOMPARE(stored["generalizationSignal"], Json("partly"));
        const Json& responses = stored["responses"];
        QCOMPARE(responses.size(), std::size_t{3});
        QCOMPARE(responses[0]["isCorrect"], Json(true));
        // The wrong word and then the right one make two attempts; the blank entry is not among
        // them.
        QCOMPARE(responses[0]["attempts"], Json(2));
        QCOMPARE(responses[0]["cuesUsed"], Json(cues));
        // Starts at 1 because response 0 is the correct one, checked above.
        for (int i = 1; i < 3; ++i)
            QCOMPARE(responses[i]["skipped"], Json(true));
        // The pending copy is gone once the session is stored. Left behind, it could be offered as
        // an interrupted session at the next start.
        QVERIFY(!f.data.getPendingSession().has_value());

        find<QPushButton>(window, summary, "summary-home-btn")->click();
        QCOMPARE(currentScreen(window), QString("dashboard"));
    }

    // Plays the session to its natural end, where the naming slot stops early. The summary must
    // then open from the last Next, without a separate step.
    void writingToTheSummary()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window);
        window.findChild<QPushButton*>("writing-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-writing"));
        const char* screen = "exercise-writing";
        auto* field = find<QLineEdit>(window, screen, "writing-answer-input");
        auto* next = find<QPushButton>(window, screen, "writing-next-btn");
        const int total = static_cast<int>(window.exercises().presenter().state().items.size());
        QVERIFY(total > 0);
        // At the top of each round the field must be focused and empty, so nothing of the previous
        // answer is mixed into the next one. The counter shows i + 1 because items are numbered
        // from 1.
        for (int i = 0; i < total; ++i) {
            QCOMPARE(text(window, screen, "writing-item-counter"), QString("Elemento %1 di %2").arg(i + 1).arg(total));
            QTRY_COMPARE(QApplication::focusWidget(), field);
            QCOMPARE(field->text(), QString());
            typeAndEnter(field, targetWord(window));
            // The attempt counter starts again for each item: it reads 1 on the third item too,
            // not 3.
            QCOMPARE(text(window, screen, "writing-attempt-counter"), QString("Tentativo 1"));
            QVERIFY(next->isVisible());
            next->click();
        }
        QCOMPARE(currentScreen(window), QString("session-summary"));
        QCOMPARE(text(window, "session-summary", "summary-accuracy"), QString("100%"));
        // arg() fills both places of the repeated marker with the same number, so a session of 5
        // items expects 5/5.
        QCOMPARE(text(window, "session-summary", "summary-correct"), QString("%1/%1").arg(total));

        const Json sessions = sessionsInFile(f);
        QCOMPARE(sessions.size(), std::size_t{1});
        QCOMPARE(sessions[0]["type"], Json("writing"));
        QCOMPARE(sessions[0]["responses"].size(), static_cast<std::size_t>(total));
        for (const auto& r : sessions[0]["responses"])
            QCOMPARE(r["isCorrect"], Json(true));
    }
};

QTEST_MAIN(ExerciseFlowTest)
#include "exercise_flow.moc"
