// Comprehension, reading, functional and semantic feature analysis sessions driven through the
// real widgets, from the home screen to the summary.
#include "records/data_service.h"
#include "shell/app_window.h"
#include "shell/exercise_flow.h"
#include "shell/exercise_parts.h"
#include "shell/reading_screen.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace nomeva;

namespace {
// The option buttons of the screen's grid, and the one that is (or is not) right.
std::vector<QPushButton*> optionButtons(shell::AppWindow& window, const char* grid)
{
    // The search is recursive and takes in every button under the grid. Only those with a
    // non-empty optionKey count as answers, so other buttons placed there are left out.
    std::vector<QPushButton*> out;
    for (auto* b : window.findChild<QWidget*>(grid)->findChildren<QPushButton*>())
        if (!b->property("optionKey").toString().isEmpty())
            out.push_back(b);
    return out;
}

// Finds the answer in the presenter's state first and only then its button, so the test never
// relies on the order in which the buttons are laid out. When several options qualify, the first
// one in the state is taken. A missing option or button ends the run through qFatal, so the result
// needs no null check.
QPushButton* option(shell::AppWindow& window, const char* grid, bool right)
{
    const Json& item = currentItem(window);
    const Json& shown = window.exercises().presenter().state().options;
    for (const auto& o : shown) {
        // Options come in two shapes. Some carry their own isCorrect flag; the others are plain
        // records, and the right one is the record whose id equals that of the current item.
        const bool isRight = o.contains("isCorrect") ? o["isCorrect"].get<bool>() : o["id"] == item["id"];
        if (isRight != right)
            continue;
        // Ids may be strings or numbers, while the button property is compared as text. A numeric
        // id 12 becomes "12", and a string id is used as it stands.
        const std::string key = o["id"].is_string() ? o["id"].get<std::string>() : std::to_string(o["id"].get<long long>());
        for (auto* b : optionButtons(window, grid))
            if (b->property("optionKey").toString().toStdString() == key)
                return b;
    }
    qFatal("no such option");
    return nullptr;
}

} // namespace

class ChoiceExerciseFlowTest : public QObject {
    Q_OBJECT

    void openHome(WindowFixture& f, shell::AppWindow& window, Json profile)
    {
        // The profile is taken by value, so these two fields can be set without touching the
        // caller's object; they win over anything the caller put there. The call below needs its
        // leading :: because this member hides the fixture function of the same name.
        profile["userPath"] = "general";
        profile["caregiverGuideShown"] = true;
        ::openHome(f, window, profile, 1100, 900);
    }

    // Right at once (by keyboard); wrong then right; a cue and a skip; the rest right. `stored`
    // receives the stored session.
    void playChoiceSession(WindowFixture& f, shell::AppWindow& window, const char* type, const char* prefix, Json& stored)
    {
        // Object names are put together from the type and the prefix: "reading" gives the screen
        // exercise-reading and the grid reading-options. The std::string locals must outlive the
        // raw pointers taken from them, which are used until the end of the method.
        const QString screenId = QString("exercise-") + type;
        const std::string screenName = screenId.toStdString();
        const char* screen = screenName.c_str();
        const std::string gridName = std::string(prefix) + "-options";
        const char* grid = gridName.c_str();
        // Returns a temporary string. Its c_str() is valid only until the end of the full
        // expression, so it is passed straight into a call and never kept.
        const auto id = [&](const char* suffix) { return std::string(prefix) + suffix; };
        auto* next = find<QPushButton>(window, screen, id("-next-btn").c_str());
        const int total = static_cast<int>(window.exercises().presenter().state().items.size());
        // The first three items each play a fixed part: right at once, wrong then right, cue and
        // skip. A shorter session would end before the checks on responses[2].
        QVERIFY2(total >= 3, "a session of at least three items is needed");

        // Keyboard: the first option holds the focus; the right one is chosen with Space.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(optionButtons(window, grid).front()));
        auto* right = option(window, grid, true);
        right->setFocus();
        QTest::keyClick(right, Qt::Key_Space);
        QCOMPARE(right->property("state").toString(), QString("correct"));
        // Once the item is solved, no option can be pressed again, the wrong ones included.
        for (auto* b : optionButtons(window, grid))
            QVERIFY(!b->isEnabled());
        QVERIFY(next->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(next));
        QTest::keyClick(next, Qt::Key_Return);

        // Second item. Unlike a right answer, a wrong one disables just the pressed button and
        // keeps Next hidden, so the item can still be solved. This is what later gives two
        // attempts and one mistake in the stored response.
        auto* wrong = option(window, grid, false);
        wrong->click();
        QCOMPARE(wrong->property("state").toString(), QString("wrong"));
        QVERIFY(!wrong->isEnabled());
        QVERIFY(!next->isVisible());
        option(window, grid, true)->click();
        QVERIFY(next->isVisible());
        next->click();

        find<QPushButton>(window, screen, id("-cue-btn").c_str())->click();
        QCOMPARE(find(window, screen, id("-cues").c_str())->property("state").toString(), QString("active"));
        // The number is read from the view before the skip and compared with the stored response
        // at the end. That way the test does not depend on how many cues a single press counts
        // for.
        const int cues = window.exercises().presenter().view().cuesUsed;
        QVERIFY(cues >= 1);
        find<QPushButton>(window, screen, id("-skip-btn").c_str())->click();
        QVERIFY(!find<QPushButton>(window, screen, id("-skip-btn").c_str())->isEnabled());
        next->click();
        // Items 0 to 2 are done, so the loop starts at 3. With five items it plays 3 and 4, and
        // the last press of Next leads to the summary. With exactly three items it does not run,
        // and the Next above has already ended the session.
        for (int i = 3; i < total; ++i) {
            option(window, grid, true)->click();
            next->click();
        }
        QCOMPARE(currentScreen(window), QString("session-summary"));
        // Reads the sessions through the fixture's file helper and not from the presenter, so the
        // checks cover what was really saved. Exactly one session must be there.
        const Json sessions = sessionsInFile(f);
        QCOMPARE(sessions.size(), std::size_t{1});
        const Json& responses = sessions[0]["responses"];
        QCOMPARE(static_cast<int>(responses.size()), total);
        QCOMPARE(responses[0]["attempts"], Json(1));
        QCOMPARE(responses[1]["attempts"], Json(2));
        QCOMPARE(responses[1]["mistakes"].size(), std::size_t{1});
        QCOMPARE(responses[2]["skipped"], Json(true));
        QCOMPARE(responses[2]["cuesUsed"], Json(cues));
        QCOMPARE(sessions[0]["type"], Json(type));
        // Finishing must also clear the pending session, otherwise the completed one could still
        // be taken for an unfinished one.
        QVERIFY(!f.data.getPendingSession());
        // Assigned last, so a check that fails earlier leaves the caller's object null. Callers
        // that read it must test currentTestFailed() first.
        stored = sessions[0];
    }

private slots:
    void comprehensionToTheSummary()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        // The caregiver support level is what makes the panel visible here, and the stored session
        // must carry it as caregiverGuided at the end.
        openHome(f, window, Json{{"supportLevel", "caregiver"}});
        window.findChild<QPushButton*>("comprehension-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-comprehension"));
        const char* screen = "exercise-comprehension";
        QCOMPARE(text(window, screen, "comprehension-error-log"), QString("Errori: 0"));
        QVERIFY(text(window, screen, "comprehension-prompt-mode").startsWith("Modalità: "));
        QVERIFY(!text(window, screen, "comprehension-target-word").isEmpty());
        QVERIFY(find(window, screen, "comprehension-caregiver-panel")->isVisible());
        QCOMPARE(text(window, screen, "comprehension-caregiver-title"), QString("Guida caregiver: comprensione guidata"));

        // Counted before the press, because the check is that one press adds exactly one
        // utterance, whatever was spoken earlier.
        const auto before = f.speech.spoken().size();
        find<QPushButton>(window, screen, "comprehension-audio-btn")->click();
        QCOMPARE(f.speech.spoken().size(), before + 1);
        // The spoken text has its own field in the prompt, speechText, so it is compared with that
        // and not with the label on the screen.
        const Json prompt = window.exercises().presenter().state().prompt;
        QCOMPARE(f.speech.spoken().back(), prompt["speechText"].get<std::string>());

        // Every option is named for a screen reader.
        for (auto* b : optionButtons(window, "comprehension-options"))
            QVERIFY(!b->accessibleName().isEmpty());
        Json stored;
        playChoiceSession(f, window, "comprehension", "comprehension", stored);
        // The QVERIFY and QCOMPARE macros inside playChoiceSession leave only that method. Without
        // this return, the next line would read a field of an object that was never filled.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(stored["caregiverGuided"], Json(true));
    }

    void assistedReadingHighlightsAndStopsWhenLeft()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        // This access profile alone switches reading to the assisted mode: the audio button offers
        // highlighting, the assist panel shows, and the session is stored with readingMode
        // "assisted".
        openHome(f, window, Json{{"accessProfile", "oral-output-limited"}});
        window.findChild<QPushButton*>("reading-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-reading"));
        const char* screen = "exercise-reading";
        auto* audio = find<QPushButton>(window, screen, "reading-audio-btn");
        QCOMPARE(audio->text(), QString("🔊 Leggi con evidenziazione"));
        QVERIFY(find(window, screen, "reading-assist-panel")->isVisible());
        QCOMPARE(optionButtons(window, "reading-options").size(), std::size_t{3});
        for (auto* b : optionButtons(window, "reading-options"))
            QCOMPARE(b->property("variant").toString(), QString("text-option-btn"));

        // From here on the local `text` hides the helper function of that name in this method.
        auto* text = window.exercises().readingScreen()->text();
        const auto& words = text->words();
        QVERIFY(words.size() >= 2);
        for (auto* w : words)
            QCOMPARE(w->textFormat(), Qt::PlainText);
        audio->click();
        // The highlight moves by itself, so each step is polled. Once the second word is active
        // the first must be back to its plain state, which shows that one highlight travels along
        // the text.
        QTRY_COMPARE(words[0]->property("state").toString(), QString("reading-word-active"));
        QTRY_COMPARE(words[1]->property("state").toString(), QString("reading-word-active"));
        QCOMPARE(words[0]->property("state").toString(), QString("reading-word"));
        QTRY_COMPARE_WITH_TIMEOUT(words.back()->property("state").toString(), QString("reading-word"), 5000);

        // A new press, then Home before it ends: nothing more is highlighted on the gone screen.
        audio->click();
        QTRY_COMPARE(words[0]->property("state").toString(), QString("reading-word-active"));
        find<QPushButton>(window, screen, "exercise-reading-home")->click();
        QCOMPARE(currentScreen(window), QString("dashboard"));
        // Long enough for a highlight that was still running to move on. The states below must be
        // frozen as they were when Home was pressed: first word active, second one plain.
        QTest::qWait(1800);
        QCOMPARE(words[0]->property("state").toString(), QString("reading-word-active"));
        QCOMPARE(words[1]->property("state").toString(), QString("reading-word"));

        window.findChild<QPushButton*>("reading-card")->click();
        // Pressed once in the new session. The two earlier presses belong to the session that was
        // left, so the stored readingAssistAudioUses must be 1 and not 3.
        find<QPushButton>(window, screen, "reading-audio-btn")->click();
        Json stored;
        playChoiceSession(f, window, "reading", "reading", stored);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(stored["readingMode"], Json("assisted"));
        QCOMPARE(stored["readingAssistAudioUses"], Json(1));
        QCOMPARE(stored["responses"][0]["promptMode"], Json("assisted"));
    }

    void functionalToTheSummary()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window, Json{{"supportLevel", "guided"}});
        window.findChild<QPushButton*>("functional-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-functional"));
        const char* screen = "exercise-functional";
        // Copied, so the expected texts stay the same whatever the presenter does to its state
        // afterwards.
        const Json scenario = currentItem(window);
        QCOMPARE(text(window, screen, "functional-scenario-title").toStdString(), scenario["title"].get<std::string>());
        QVERIFY(text(window, screen, "functional-item-counter").startsWith("Scenario 1 di "));
        QVERIFY(!find(window, screen, "functional-caregiver-panel")->isVisible());
        find<QPushButton>(window, screen, "functional-repeat-btn")->click();
        // The repeat button speaks title, context and question in this order, joined by ". " into
        // a single utterance.
        QCOMPARE(f.speech.spoken().back(), scenario["title"].get<std::string>() + ". " + scenario["context"].get<std::string>()
                                               + ". " + scenario["question"].get<std::string>());
        QCOMPARE(text(window, screen, "functional-status"), QString("Scenario ripetuto. Scegli la frase più utile nel contesto."));
        Json stored;
        playChoiceSession(f, window, "functional", "functional", stored);
    }

    void sfaToTheSummary()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window, Json{{"supportLevel", "guided"}});
        window.findChild<QPushButton*>("sfa-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-sfa"));
        const char* screen = "exercise-sfa";
        auto* reveal = find<QPushButton>(window, screen, "sfa-reveal-btn");
        auto* nextFeature = find<QPushButton>(window, screen, "sfa-next-dimension-btn");
        auto* phase = find(window, screen, "sfa-answer-phase");
        auto* field = find<QLineEdit>(window, screen, "sfa-answer-input");
        auto* next = find<QPushButton>(window, screen, "sfa-next-item-btn");
        // One item is answered and one is skipped, so both kinds of response need a session of two
        // or more.
        const int total = static_cast<int>(window.exercises().presenter().state().items.size());
        QVERIFY(total >= 2);

        // The six features by keyboard: Return on reveal, then on next.
        QVERIFY(!phase->isVisible());
        // Focus goes back and forth between the two buttons: reveal, next, reveal and so on.
        // Waiting for it before each key proves that the six features can be walked through with
        // Return alone. The answer phase may open only after the sixth.
        for (int i = 0; i < 6; ++i) {
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(reveal));
            QTest::keyClick(reveal, Qt::Key_Return);
            QVERIFY(!text(window, screen, QString("sfa-feature-card-%1").arg(i).toUtf8().constData()).isEmpty());
            QCOMPARE(find(window, screen, QString("sfa-feature-card-%1").arg(i).toUtf8().constData())
                         ->property("state").toString(),
                     QString("revealed"));
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(nextFeature));
            QTest::keyClick(nextFeature, Qt::Key_Return);
        }
        QVERIFY(phase->isVisible());
        QCOMPARE(text(window, screen, "sfa-dimension-label"), QString("Tutte le caratteristiche mostrate"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(field));
        // Types the expected word itself, so the answer counts as correct whichever item the
        // session starts with.
        QTest::keyClicks(field, QString::fromStdString(currentItem(window)["word"].get<std::string>()));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(next->isVisible());
        next->click();

        // A skip before the answer phase: only the next-item button appears.
        reveal->click();
        find<QPushButton>(window, screen, "sfa-skip-btn")->click();
        QVERIFY(!phase->isVisible());
        QVERIFY(!reveal->isVisible());
        QVERIFY(!nextFeature->isVisible());
        QVERIFY(next->isVisible());
        next->click();
        // Items 0 and 1 are done; the rest are skipped just to reach the summary.
        for (int i = 2; i < total; ++i) {
            find<QPushButton>(window, screen, "sfa-skip-btn")->click();
            next->click();
        }
        QCOMPARE(currentScreen(window), QString("session-summary"));
        const Json sessions = sessionsInFile(f);
        QCOMPARE(sessions.size(), std::size_t{1});
        QCOMPARE(sessions[0]["type"], Json("sfa"));
        // Each revealed feature counts as a cue, so the first response has 6 and is still correct.
        QCOMPARE(sessions[0]["responses"][0]["cuesUsed"], Json(6));
        QCOMPARE(sessions[0]["responses"][0]["isCorrect"], Json(true));
        QCOMPARE(sessions[0]["responses"][1]["cuesUsed"], Json(1));
        QCOMPARE(sessions[0]["responses"][1]["attempts"], Json(0));
    }

    void optionPicturesFallBackAndStoredTextsStayPlain()
    {
        // Parent of both parts under test. They live on the stack and are declared after it, so
        // they are destroyed first and the host never deletes them.
        QWidget host;
        shell::OptionButtons options("test-options", &host);
        std::vector<OptionView> laidOut;
        // Both records name the same picture path, but only the first has an emoji. It covers the
        // two fallbacks in turn: the emoji when there is one, otherwise the question mark. The
        // word with tags in it must come out letter for letter.
        for (const Json& record : Json::array({Json{{"id", 1}, {"word", "<b>cane</b>"}, {"image_path", "/images/none.jpg"}, {"emoji", "🐶"}},
                                               Json{{"id", 2}, {"word", "gatto"}, {"image_path", "/images/none.jpg"}}}))
            laidOut.push_back(optionView(record, OptionMark::None));
        options.render(laidOut, true, true);
        const auto& buttons = options.buttons();
        QCOMPARE(buttons.size(), std::size_t{2});
        // The fallback symbol and the word share the button text, split by a line break. The
        // accessible name is the word alone, so a screen reader does not read out the symbol.
        QCOMPARE(buttons[0]->text(), QString("🐶\n<b>cane</b>"));
        QCOMPARE(buttons[0]->accessibleName(), QString("<b>cane</b>"));
        QCOMPARE(buttons[1]->text(), QString("❓\ngatto"));
        QCOMPARE(options.property("state").toString(), QString("caa-options-grid"));

        shell::CaregiverPanelCard panel("naming", &host);
        CaregiverPanel shown;
        shown.visible = true;
        shown.intro = "<i>pane</i>";
        panel.render(shown);
        auto* intro = panel.findChild<QLabel*>("naming-caregiver-intro");
        // With PlainText the label shows the tags as characters. Automatic detection could treat
        // them as formatting and drop them from view.
        QCOMPARE(intro->textFormat(), Qt::PlainText);
        QCOMPARE(intro->text(), QString("<i>pane</i>"));
    }
};

QTEST_MAIN(ChoiceExerciseFlowTest)
#include "choice_exercise_flow.moc"
