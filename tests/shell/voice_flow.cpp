// Spoken answers through the real window: the microphone button of the naming screen, a WAV file as
// the microphone (what `--mic-wav` selects) and a scripted recogniser behind the worker interface,
// since the real model cannot be fetched here. Also the guided choice of augmentative users.
#include "engine/microphone.h"
#include "records/data_service.h"
#include "shell/app_window.h"
#include "shell/exercise_flow.h"
#include "shell/mic_button.h"
#include "shell/qt_audio_capture.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <deque>
#include <mutex>

using namespace nomeva;
using whisper::RecognitionMessage;
using whisper::RecognitionRequest;

namespace {

// Borrowed from main(), which sets it before the tests run because initTestCase() writes the voice
// file there.
QTemporaryDir* gDir = nullptr;

// The recogniser's side as the test plays it: requests are kept, replies are queued on demand and
// announced from another thread, as the worker does.
struct ScriptedRecognizer {
    // The state both sides touch: the window through a Handle, the test through reply() and
    // requests(). It is held by shared_ptr, so it stays valid whichever side goes first. The mutex
    // guards the other three members, because the listener is called from another thread.
    struct Shared {
        std::mutex mutex;
        std::vector<RecognitionRequest> requests;
        std::deque<RecognitionMessage> replies;
        std::function<void()> waiting;
    };

    // The end the window owns. It keeps nothing of its own, so the test can still look at the
    // requests after a Handle is destroyed.
    class Handle final : public Recognizer {
    public:
        explicit Handle(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        void post(RecognitionRequest request) override
        {
            std::lock_guard lock(shared_->mutex);
            shared_->requests.push_back(std::move(request));
        }
        // Hands out replies in the order they were queued, one for each call, and nullopt when
        // none is left. It does not block.
        std::optional<RecognitionMessage> poll() override
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->replies.empty())
                return std::nullopt;
            RecognitionMessage m = std::move(shared_->replies.front());
            shared_->replies.pop_front();
            return m;
        }
        void setListener(std::function<void()> waiting) override
        {
            std::lock_guard lock(shared_->mutex);
            shared_->waiting = std::move(waiting);
        }

    private:
        std::shared_ptr<Shared> shared_;
    };

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    // Counts the workers asked for, so a test can tell that none was made when the microphone
    // failed.
    int made = 0;

    // The lambda keeps this pointer, so the ScriptedRecognizer must still exist whenever the
    // factory is called. Handles it makes share one request list and one reply queue.
    RecognizerFactory factory()
    {
        return [this]() -> std::unique_ptr<Recognizer> {
            ++made;
            return std::make_unique<Handle>(shared);
        };
    }

    // Queues one message and then announces it. The announcement has finished when reply()
    // returns, but the window may act on it later in its event loop, so the tests follow a reply
    // with a QTRY check.
    void reply(std::string status, std::optional<double> progress = {}, std::string text = {})
    {
        RecognitionMessage m;
        m.status = std::move(status);
        m.progress = progress;
        m.text = std::move(text);
        std::function<void()> waiting;
        {
            std::lock_guard lock(shared->mutex);
            shared->replies.push_back(std::move(m));
            // The listener is copied under the lock and called after the lock is released. If it
            // polled at once while the lock was still held, poll() would wait for the same mutex
            // for ever.
            waiting = shared->waiting;
        }
        // From another thread, as the worker announces its messages.
        std::thread([waiting] {
            if (waiting)
                waiting();
        }).join();
    }

    // Returns a copy made under the lock, so a test can index it without holding the mutex. Each
    // call is a fresh snapshot.
    std::vector<RecognitionRequest> requests()
    {
        std::lock_guard lock(shared->mutex);
        return shared->requests;
    }
};

// Searches the naming screen alone, because ids such as adaptive-stop-btn occur on the writing
// screen too. A missing widget ends the program: a QVERIFY in a helper would return just from the
// helper, and the caller would go on with a null pointer.
template <typename W = QWidget>
W* find(shell::AppWindow& window, const char* id)
{
    auto* w = window.findChild<QWidget*>("exercise-naming")->findChild<W*>(id);
    if (!w)
        qFatal("no %s on the naming screen", id);
    return w;
}

QString text(shell::AppWindow& window, const char* id)
{
    return find<QLabel>(window, id)->text();
}

// Reads the store afresh on each call. No pending session and a session without responses both
// give an empty array, so a size of 0 means that no answer has been saved, whichever is the case.
Json pendingResponses(WindowFixture& f)
{
    const auto pending = f.data.getPendingSession();
    return pending ? pending->value("responses", Json::array()) : Json::array();
}

// The voice tests need voice set as preferred. The augmentative test writes out the same values
// and adds its access profile.
const Json kVoiceProfile{{"userPath", "general"}, {"supportLevel", "guided"}, {"voiceSupport", "preferred"}};

} // namespace

// Each test builds its own fixture and window, so saved answers do not carry over. The test plays
// the worker: it clicks, looks at the requests the window posted, sends replies by hand and checks
// the labels and the stored responses. Between a reply and its effect lies the event loop. Before
// claiming that nothing happened, a test first waits for a visible sign that the message was
// handled, or for longer than the work would take.
class VoiceFlow : public QObject {
    Q_OBJECT

    QString speechWav_;

private slots:
    void initTestCase()
    {
        speechWav_ = gDir->path() + "/cane.wav";
        // The command must exit with 0, since the spoken-answer test uses this file as its
        // microphone.
        QCOMPARE(QProcess::execute(NOMEVA_CLI, {"speak", "cane", "--wav", speechWav_}), 0);
    }

    void everyElementOfTheScreensIsNamedAndControlsAreReachable()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        // No capture and an empty factory are enough here, because this test inspects widgets and
        // never taps the microphone.
        window.exercises().setMicrophone(std::make_unique<NoCapture>(), {});
        openHome(f, window, kVoiceProfile);
        // Maps each screen to the object names that must exist inside it. The lookup starts from
        // the page, so a widget with the right name on another screen does not count.
        const std::pair<const char*, std::vector<const char*>> screens[] = {
            {"exercise-naming",
             {"naming-progress", "item-counter", "attempt-counter", "naming-level-badge", "naming-level-context",
              "naming-stage-banner", "target-image", "target-emoji", "naming-stimulus-source", "naming-stimulus-field",
              "target-feedback", "cues-area", "mic-btn", "mic-btn-text", "naming-support-copy", "naming-caa-board",
              "naming-caa-copy", "naming-caa-options", "manual-answer-panel", "manual-answer-label",
              "manual-answer-input", "submit-answer-btn", "cue-btn", "skip-btn", "naming-quick-board",
              "naming-quick-actions", "next-btn", "stt-status", "adaptive-stop-btn"}},
            {"exercise-writing",
             {"writing-progress", "writing-level-badge", "writing-item-counter", "writing-attempt-counter",
              "writing-stage-banner", "writing-level-context", "writing-target-image", "writing-target-emoji",
              "writing-stimulus-source", "writing-stimulus-field", "writing-answer-input", "writing-submit-btn",
              "writing-feedback", "writing-cues", "writing-cue-btn", "writing-skip-btn", "writing-next-btn",
              "writing-status", "adaptive-stop-btn"}},
            {"session-summary",
             {"summary-accuracy", "summary-correct", "summary-cues", "summary-duration", "summary-note",
              "generalization-panel", "generalization-feedback"}},
        };
        for (const auto& [screen, ids] : screens) {
            auto* page = window.findChild<QWidget*>(screen);
            QVERIFY2(page, screen);
            for (const char* id : ids) {
                auto* w = page->findChild<QWidget*>(id);
                QVERIFY2(w, qPrintable(QString("%1 has no %2").arg(screen, id)));
                // Labels and panels only have to exist. Buttons and text fields must also have a
                // name to be read out and be reachable with Tab.
                if (qobject_cast<QPushButton*>(w) || qobject_cast<QLineEdit*>(w)) {
                    // A button without a name of its own is read by its text.
                    const auto* b = qobject_cast<QPushButton*>(w);
                    // The text fallback is for buttons alone: b is null for a line edit, which
                    // therefore needs an accessible name.
                    QVERIFY2(!w->accessibleName().isEmpty() || (b && !b->text().isEmpty()), id);
                    // Tests the Tab bit, so a strong focus policy passes and a click-only one does
                    // not.
                    QVERIFY2(w->focusPolicy() & Qt::TabFocus, id);
                }
            }
        }
        // The answer fields keep the text as typed: no completion or prediction.
        for (const char* id : {"manual-answer-input", "writing-answer-input"}) {
            auto* field = window.findChild<QLineEdit*>(id);
            QVERIFY(!field->completer());
            QVERIFY(field->inputMethodHints() & Qt::ImhNoPredictiveText);
        }
    }

    void aSpokenAnswerIsRecordedAsVoiceAndALateOneIsDropped()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        ScriptedRecognizer recognizer;
        auto capture = shell::captureFromArguments({"nomeva", "--mic-wav", speechWav_});
        // Makes sure that the file is the source, so the result does not depend on a real device.
        // It has to come before the capture is moved into the window.
        QVERIFY(dynamic_cast<WavFileCapture*>(capture.get()));
        window.exercises().setMicrophone(std::move(capture), recognizer.factory());
        openHome(f, window, kVoiceProfile);
        window.findChild<QPushButton*>("naming-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-naming"));

        auto* mic = find<shell::MicButton>(window, "mic-btn");
        auto* status = find<QLabel>(window, "stt-status");
        QVERIFY(mic->isVisible());
        QCOMPARE(text(window, "mic-btn-text"), QString("Attiva voce"));
        QCOMPARE(status->text(), QString("Puoi usare la voce, ma se non aiuta torna senza problemi alla risposta scritta."));
        QVERIFY(!mic->accessibleName().isEmpty());
        QVERIFY(mic->focusPolicy() & Qt::TabFocus);

        // First tap: the microphone opens and the model is asked for; nothing is recorded yet.
        mic->click();
        QCOMPARE(recognizer.made, 1);
        QCOMPARE(recognizer.requests().size(), std::size_t{1});
        QCOMPARE(recognizer.requests()[0].type, std::string("init"));
        QVERIFY(!mic->isEnabled());
        QCOMPARE(text(window, "mic-btn-text"), QString("Preparazione voce..."));
        QCOMPARE(status->property("state").toString(), QString("warning"));
        // No progress has been reported yet, so no percentage may be shown.
        QVERIFY(!status->text().contains('%'));

        // The download's percentage shows on the status line while the button waits.
        recognizer.reply("downloading", 37.4);
        QTRY_VERIFY2(status->text().startsWith("Scarico il modulo vocale (37%) solo per questo esercizio."),
                     qPrintable(status->text()));
        QCOMPARE(text(window, "mic-btn-text"), QString("Preparazione voce..."));
        recognizer.reply("ready");
        QTRY_COMPARE(text(window, "mic-btn-text"), QString("Tocca e parla"));
        QVERIFY(mic->isEnabled());

        // Second tap records three seconds of the file, then the worker gets 16 kHz speech.
        mic->click();
        // These checks run before the event loop turns again, so they see the state that the click
        // itself set.
        QCOMPARE(text(window, "mic-btn-text"), QString("Ascolto..."));
        QCOMPARE(mic->property("recording").toBool(), true);
        QCOMPARE(status->text(), QString("Parla ora..."));
        // The recording has to play to its end before the request is posted, hence the longer
        // limit.
        QTRY_COMPARE_WITH_TIMEOUT(recognizer.requests().size(), std::size_t{2}, 10000);
        // Index 0 is the init request from the first tap, so the recording is at index 1.
        const RecognitionRequest heard = recognizer.requests()[1];
        QCOMPARE(heard.type, std::string("transcribe"));
        // Three seconds at 16000 samples a second make exactly 48000.
        QCOMPARE(heard.audio.size(), std::size_t{48000});
        QVERIFY2(speechHeard(heard.audio), "the recording sent holds no speech");
        QCOMPARE(status->text(), QString("Elaborazione vocale in corso..."));

        // The transcript answers the item it was recorded for, as a voice answer.
        const std::string word = targetWord(window);
        // Dresses the target up with spaces, capitals and a full stop. For a target "cane" the
        // reply is "  CANE. ", and the stored answer must still be "cane". The transcript is
        // scripted, so the word in the sound file does not have to match the item.
        recognizer.reply("result", {}, "  " + QString::fromStdString(word).toUpper().toStdString() + ". ");
        QTRY_COMPARE(pendingResponses(f).size(), std::size_t{1});
        const Json response = pendingResponses(f)[0];
        QCOMPARE(response["inputMode"].get<std::string>(), std::string("voice"));
        QCOMPARE(response["answer"].get<std::string>(), word);
        QCOMPARE(response["isCorrect"].get<bool>(), true);
        QCOMPARE(text(window, "attempt-counter"), QString("Tentativo 1"));
        QCOMPARE(find(window, "target-feedback")->property("state").toString(), QString("success"));
        QVERIFY(find<QPushButton>(window, "next-btn")->isVisible());
        QCOMPARE(mic->property("recording").toBool(), false);
        QVERIFY(f.speech.spoken().size() > 0);
        // The baseline for the check after the next message: speech that is repeated would raise
        // this count.
        const auto spokenAfterAnswer = f.speech.spoken().size();

        // A later message of the worker speaks nothing again.
        recognizer.reply("ready");
        // Waiting for this text proves that the message was handled. Without it the count below
        // could be compared too early and pass for no reason.
        QTRY_COMPARE(status->text(), QString("Riconoscimento vocale pronto. Usalo solo se aiuta davvero il recupero, "
                                             "altrimenti continua a scrivere."));
        QCOMPARE(f.speech.spoken().size(), spokenAfterAnswer);

        // Next item: a recording whose transcript arrives after Home answers nothing.
        find<QPushButton>(window, "next-btn")->click();
        // Focus in the answer field is the sign that the next item is on screen; the microphone is
        // tapped after that.
        QTRY_COMPARE(QApplication::focusWidget(), find<QLineEdit>(window, "manual-answer-input"));
        mic->click();
        // The model is already prepared, so one tap adds one request and the count goes from 2 to
        // 3.
        QTRY_COMPARE_WITH_TIMEOUT(recognizer.requests().size(), std::size_t{3}, 10000);
        find<QPushButton>(window, "exercise-naming-home")->click();
        QCOMPARE(currentScreen(window), QString("dashboard"));
        // The late transcript is the right word on purpose. If it were still accepted, it would be
        // saved as a second answer, so an unchanged count shows that leaving the screen is what
        // dropped it.
        recognizer.reply("result", {}, targetWord(window));
        // The button's return to its resting text shows that the late result was taken in; the
        // checks that nothing was saved and no attempt counted follow it.
        QTRY_COMPARE(text(window, "mic-btn-text"), QString("Tocca e parla"));
        QCOMPARE(pendingResponses(f).size(), std::size_t{1});
        QCOMPARE(window.exercises().presenter().state().attempts, 0);

        // Home while recording stops the recording: nothing reaches the worker.
        QVERIFY(window.navigator().history().empty());
        window.navigator().showScreen("exercise-naming");
        mic->click();
        QCOMPARE(mic->property("recording").toBool(), true);
        window.navigator().goHome();
        QCOMPARE(mic->property("recording").toBool(), false);
        // Waits half a second longer than a full recording. One that had not really stopped would
        // have posted its request by then.
        QTest::qWait(kRecordingMs + 500);
        QCOMPARE(recognizer.requests().size(), std::size_t{3});
    }

    // Both cases must end the same way: an error on the status line, no worker made, and an item
    // that can still be answered by typing. They differ in the message, as the first has no
    // microphone at all and the second a file that cannot be opened.
    void noMicrophoneOrAMissingFileLeavesTheWrittenAnswer()
    {
        struct Case {
            QStringList args;
            QString status;
        } cases[] = {
            {{"nomeva", "--mic", "none"},
             "Il microfono non è disponibile su questo dispositivo o browser. Puoi continuare con la risposta scritta."},
            {{"nomeva", "--mic-wav", "/nonexistent/voice.wav"},
             "Permesso microfono non concesso. Puoi attivarlo dalle impostazioni, oppure continuare con la risposta "
             "scritta."},
        };
        for (const Case& c : cases) {
            // Built anew for each case, so the single response counted below cannot come from the
            // case before.
            WindowFixture f;
            shell::AppWindow window(f.data, f.clock, f.speech);
            ScriptedRecognizer recognizer;
            window.exercises().setMicrophone(shell::captureFromArguments(c.args), recognizer.factory());
            openHome(f, window, kVoiceProfile);
            window.findChild<QPushButton*>("naming-card")->click();
            find<shell::MicButton>(window, "mic-btn")->click();
            QCOMPARE(text(window, "stt-status"), c.status);
            QCOMPARE(find(window, "stt-status")->property("state").toString(), QString("error"));
            // The microphone is opened before the recogniser is asked for, so a failure there must
            // leave the count at 0.
            QCOMPARE(recognizer.made, 0);

            auto* field = find<QLineEdit>(window, "manual-answer-input");
            // The typed word goes through the field and the Return key, as a user would send it,
            // and must be stored as "manual" even though voice was tried first.
            field->setFocus();
            QTest::keyClicks(field, QString::fromStdString(targetWord(window)));
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(pendingResponses(f).size(), std::size_t{1});
            QCOMPARE(pendingResponses(f)[0]["inputMode"].get<std::string>(), std::string("manual"));
        }
    }

    void augmentativeUsersPointAtTheSymbol()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        ScriptedRecognizer recognizer;
        // The microphone button stays hidden under this profile, so no capture is needed.
        window.exercises().setMicrophone(std::make_unique<NoCapture>(), recognizer.factory());
        openHome(f, window,
                 Json{{"userPath", "general"}, {"supportLevel", "guided"}, {"voiceSupport", "preferred"},
                      {"accessProfile", "high-support-augmentative"}});
        window.findChild<QPushButton*>("naming-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-naming"));

        // Voice stays off for this profile; the protected start's first cue speaks last on the status line.
        QVERIFY(!find(window, "mic-btn")->isVisible());
        // Asks the microphone's presenter for its own text, because the label shows whichever
        // message came last, and by now that is the cue's.
        QCOMPARE(window.exercises().microphone()->presenter().view().status.text,
                 std::string("Percorso aumentativo attivo: puoi indicare il simbolo giusto, chiedere aiuto o scrivere "
                             "solo se utile. La voce resta disattivata per ridurre frustrazione."));
        QVERIFY(text(window, "stt-status").startsWith("Partenza protetta"));
        QVERIFY(find(window, "naming-caa-board")->isVisible());
        QVERIFY(find(window, "naming-quick-board")->isVisible());
        QVERIFY(!text(window, "naming-level-context").isEmpty());
        const std::string word = targetWord(window);
        QCOMPARE(text(window, "naming-caa-copy"),
                 QString("Se la parola non esce, puoi indicare %1 o chiedere un aiuto guidato.")
                     .arg(QString::fromStdString(word).toUpper()));

        // A copy of the options as they stand now. The board's buttons are looked up from these
        // ids, so data and widgets are checked against each other.
        const Json options = window.exercises().presenter().state().options;
        QVERIFY(options.is_array() && options.size() >= 2);
        QPushButton* target = nullptr;
        QPushButton* distractor = nullptr;
        QPushButton* help = nullptr;
        auto* board = find(window, "naming-caa-options");
        // Sorts the buttons by id: the prefix "guided-target-" marks the right symbol,
        // "guided-help" the request for help, and anything else counts as a distractor. With
        // several distractors the last one is kept. Each button must carry its word as accessible
        // name.
        for (const auto& o : options) {
            const std::string id = o["id"];
            auto* b = board->findChild<QPushButton*>(QString::fromStdString("option-" + id));
            QVERIFY2(b, id.c_str());
            QCOMPARE(b->accessibleName(), QString::fromStdString(o["word"].get<std::string>()));
            (id.starts_with("guided-target-") ? target : id == "guided-help" ? help : distractor) = b;
        }
        QVERIFY(target && help);

        // Help from the board gives the first cue and says the augmentative path is on.
        help->click();
        QCOMPARE(find(window, "cues-area")->property("state").toString(), QString("active"));
        QVERIFY(text(window, "stt-status").startsWith("Supporto aumentativo attivo"));

        // A board of two options may hold just the target and help, so a distractor is not
        // required. Picking one counts as an attempt and disables that symbol, but the item stays
        // open and nothing is saved yet.
        if (distractor) {
            distractor->click();
            QCOMPARE(distractor->property("state").toString(), QString("wrong"));
            QVERIFY(!distractor->isEnabled());
            QCOMPARE(text(window, "attempt-counter"), QString("Tentativo 1"));
            QCOMPARE(pendingResponses(f).size(), std::size_t{0});
        }

        // The keyboard reaches the symbol: Space on the target closes the item with support.
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Space);
        QCOMPARE(target->property("state").toString(), QString("correct"));
        QVERIFY(!help->isEnabled());
        // The wrong pick before it left no entry of its own: the item yields a single response,
        // stored as a guided choice.
        QCOMPARE(pendingResponses(f).size(), std::size_t{1});
        QCOMPARE(pendingResponses(f)[0]["inputMode"].get<std::string>(), std::string("guided-choice"));
        QCOMPARE(text(window, "target-feedback"), QString("✅ Corretto con supporto. Il recupero della parola è arrivato."));
        auto* next = find<QPushButton>(window, "next-btn");
        // Focus may move in a later turn of the event loop, so it is waited for. It goes to the
        // next button first and to the answer field once the new item is shown.
        QTRY_COMPARE(QApplication::focusWidget(), next);
        QTest::keyClick(next, Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), find<QLineEdit>(window, "manual-answer-input"));
        QVERIFY(find(window, "naming-caa-board")->isVisible());
        // The board widget is the same as before, but its buttons now belong to the second item,
        // at index 1. dump() writes a numeric id as plain digits, so an id of 12 would give
        // "option-guided-target-12". The new target must be enabled although the last item's
        // choices were closed.
        QVERIFY(board->findChild<QPushButton*>(QString::fromStdString("option-guided-target-"
                                                                       + window.exercises()
                                                                             .presenter()
                                                                             .state()
                                                                             .items.at(1)
                                                                             .at("id")
                                                                             .dump()))
                    ->isEnabled());
    }
};

// Written out instead of using QTEST_MAIN because gDir has to point at a live folder before
// initTestCase() runs. The folder is removed when main() returns, after the tests have finished.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    gDir = &dir;
    VoiceFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "voice_flow.moc"
