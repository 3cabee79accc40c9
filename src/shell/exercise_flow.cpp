/*
 * Connects the exercise screens, the summary, speech and the microphone to one presenter. A screen
 * signal runs a presenter event or a navigation step through run(), which then redraws from the
 * presenter's view. render() speaks new events, refreshes the microphone, draws the matching
 * screen and navigates only when the session has reached a new item. Counters and the last shown
 * position separate real progress from a plain redraw.
 */
#include "shell/exercise_flow.h"

#include "engine/item_speech.h"
#include "engine/session_plan.h"
#include "shell/comprehension_screen.h"
#include "shell/exercise_parts.h"
#include "shell/functional_screen.h"
#include "shell/guard.h"
#include "shell/mic_button.h"
#include "shell/naming_screen.h"
#include "shell/reading_screen.h"
#include "shell/sfa_screen.h"
#include "shell/summary_screen.h"
#include "shell/writing_screen.h"


namespace nomeva::shell {

// The presenter receives a raw pointer to the random source, so random_ must be initialised before
// presenter_ and stay alive while it is used. A null argument selects SystemRandom.
ExerciseFlow::ExerciseFlow(DataService& data, const Clock& clock, Navigator& navigator, Speech& speech, Toast& toast,
                           QWidget* stack, const std::function<void(const std::string&, QWidget*)>& addScreen,
                           std::unique_ptr<Random> random)
    : data_(data), clock_(clock), navigator_(navigator), speech_(speech), toast_(toast),
      random_(random ? std::move(random) : std::make_unique<SystemRandom>()), presenter_(state_, data, clock, random_.get())
{
    // release() gives up the smart pointer's ownership: the flow keeps plain pointers, and the
    // screens are built with the stack as their argument.
    naming_ = std::make_unique<NamingScreen>(stack).release();
    writing_ = std::make_unique<WritingScreen>(stack).release();
    summary_ = std::make_unique<SummaryScreen>(stack).release();
    addScreen("exercise-naming", naming_);
    addScreen("exercise-writing", writing_);
    comprehension_ = std::make_unique<ComprehensionScreen>(stack).release();
    reading_ = std::make_unique<ReadingScreen>(stack).release();
    functional_ = std::make_unique<FunctionalScreen>(stack).release();
    sfa_ = std::make_unique<SfaScreen>(stack).release();
    addScreen("exercise-comprehension", comprehension_);
    addScreen("exercise-reading", reading_);
    addScreen("exercise-functional", functional_);
    addScreen("exercise-sfa", sfa_);
    addScreen("session-summary", summary_);

    wire(naming_, "naming");
    wire(writing_, "writing");
    wire(comprehension_, "comprehension");
    wire(reading_, "reading");
    wire(functional_, "functional");
    wire(sfa_, "sfa");
    connect(sfa_, &SfaScreen::revealRequested, this, [this] { run([&] { presenter_.revealFeature(); }); });
    connect(sfa_, &SfaScreen::nextFeatureRequested, this, [this] { run([&] { presenter_.nextFeature(); }); });
    connect(summary_, &SummaryScreen::generalizationAnswered, this,
            [this](const std::string& value) { run([&] { presenter_.answerGeneralization(value); }); });
    connect(summary_, &SummaryScreen::backRequested, this, [this] { run([this] { navigator_.goBack(); }); });
    connect(summary_, &SummaryScreen::homeRequested, this, [this] { run([this] { navigator_.goHome(); }); });
}

ExerciseFlow::~ExerciseFlow()
{
    // The read-along steps call back here: none may outlive the flow.
    speech_.stopSpeech();
}

// The outer lambdas copy `type` because they run long after this call has returned; the inner ones
// may capture by reference since run() uses them at once. A tap on the reading screen thus arrives
// as tapOption("reading", key).
void ExerciseFlow::wire(ExerciseScreen* screen, const std::string& type)
{
    connect(screen, &ExerciseScreen::answerSubmitted, this,
            [this, type](const std::string& text) { run([&] { presenter_.submitAnswer(type, text); }); });
    connect(screen, &ExerciseScreen::optionTapped, this,
            [this, type](const std::string& key) { run([&] { presenter_.tapOption(type, key); }); });
    connect(screen, &ExerciseScreen::helpRequested, this, [this, type] { run([&] { presenter_.help(type); }); });
    connect(screen, &ExerciseScreen::skipRequested, this,
            [this, type](const std::string& typed) { run([&] { presenter_.skip(type, typed); }); });
    connect(screen, &ExerciseScreen::nextRequested, this, [this, type] { run([&] { presenter_.next(type); }); });
    connect(screen, &ExerciseScreen::quickPhraseChosen, this,
            [this, type](const std::string& id) { run([&] { presenter_.quickPhrase(type, id); }); });
    connect(screen, &ExerciseScreen::earlyStopRequested, this, [this] { run([&] { presenter_.earlyStop(); }); });
    connect(screen, &ExerciseScreen::stimulusRequested, this,
            [this, type] { run([&] { presenter_.playStimulus(type); }); });
    connect(screen, &ExerciseScreen::backRequested, this, [this] { run([this] { navigator_.goBack(); }); });
    connect(screen, &ExerciseScreen::homeRequested, this, [this] { run([this] { navigator_.goHome(); }); });
}

void ExerciseFlow::setMicrophone(std::unique_ptr<AudioCapture> capture, RecognizerFactory recognizers)
{
    // The old controller goes first, since it was given the old button. Only then are the buttons
    // in the slot scheduled for deletion, which deleteLater() carries out once control is back in
    // the event loop.
    mic_.reset();
    for (auto* old : naming_->micSlot()->findChildren<MicButton*>())
        old->deleteLater();
    auto* button = std::make_unique<MicButton>(naming_->micSlot()).release();
    naming_->placeMicButton(button);
    mic_ = std::make_unique<MicController>(presenter_, std::move(capture), std::move(recognizers), button);
    // Redraws without running an event, so a microphone change does not repeat speech.
    connect(mic_.get(), &MicController::changed, this, [this] { guarded([this] { render(); }, toastFailure()); });
    mic_->refresh();
}

void ExerciseFlow::screenShown(const std::string& id)
{
    // The microphone belongs to the naming screen alone, so showing any other screen makes its
    // presenter leave.
    if (mic_ && id != "exercise-naming") {
        mic_->presenter().leave();
        mic_->refresh();
    }
}

// Three outcomes leave the current display alone and show a toast: no exercise could be started,
// the presenter refused to begin, or preparing it failed. `begun` carries success out of the
// guarded block, so counting and drawing happen only after a real start.
void ExerciseFlow::start(const std::string& type)
{
    bool begun = false;
    guarded(
        [&] {
            const PlanInputs inputs = readPlanInputs(data_);
            auto started = startExercise(type, inputs, *random_, state_);
            if (!started) {
                toast_.showToast("Questo esercizio non è disponibile.", "error");
                return;
            }
            if (!presenter_.begin(std::move(started->state))) {
                toast_.showToast(presenter_.view().status.text, "error");
                return;
            }
            begun = true;
        },
        [this](const EventFailure& failure) {
            toast_.showToast(failureText("Non è stato possibile preparare l'esercizio", failure), "error");
        });
    if (!begun)
        return;
    // Marks the next render as a new item even if the screen and index match the last ones.
    // Restarting an exercise that was left at index 0 would otherwise look like a redraw and never
    // bring its screen forward.
    ++started_;
    render();
}

std::function<void(const EventFailure&)> ExerciseFlow::toastFailure()
{
    return [this](const EventFailure& failure) {
        toast_.showToast(failureText("Operazione non riuscita", failure), "error");
    };
}

void ExerciseFlow::run(const std::function<void()>& event)
{
    // Event and redraw are guarded separately, so the display still follows the presenter's state
    // after a failed event.
    guarded(event, toastFailure());
    guarded([this] { render(); }, toastFailure());
}

void ExerciseFlow::render()
{
    const ItemView& view = presenter_.view();
    // A redraw (a microphone state, say) must not speak an event's texts a second time.
    if (presenter_.eventsRun() != spokenEvent_) {
        // Recorded before playback starts, so a failure while speaking does not make the next
        // redraw try again.
        spokenEvent_ = presenter_.eventsRun();
        playItemSpeech(presenter_, speech_, [this] {
            // A read-along step: only the reading screen shows it, and only while it is shown.
            guarded(
                [this] {
                    // Reads the view afresh, because this callback can run after the render that
                    // created it has ended.
                    if (navigator_.currentScreen() == "exercise-reading")
                        reading_->render(presenter_.view(), false);
                },
                toastFailure());
        });
    }
    // No read-along step may run once the reading screen is gone.
    if (view.screen != "exercise-reading" && speech_.pendingReadAlongSteps() > 0)
        speech_.stopSpeech();
    if (mic_)
        mic_->refresh();
    // Only events of the session move the window; Back and Home have already moved it.
    const bool sessionScreen = isExerciseScreen(view.screen) || view.screen == "session-summary";
    // Moving from index 2 to 3 on one screen counts as new, while a redraw at 3 does not. That is
    // also why the render after Back or Home does not pull the user into the exercise again.
    const bool newItem = view.screen != shownScreen_ || view.itemIndex != shownIndex_ || started_ != shownStart_;
    // Fills the screen before it is shown, without the entry focus of a new item.
    renderScreen(view, false);
    if (sessionScreen && newItem) {
        // Remembered before navigating, so later redraws of this item leave the window where it
        // is.
        shownScreen_ = view.screen;
        shownIndex_ = view.itemIndex;
        shownStart_ = started_;
        // Consecutive items of one exercise share a screen, so navigation is skipped and only the
        // focus pass below runs.
        if (navigator_.currentScreen() != view.screen)
            navigator_.showScreen(view.screen);
        // After the screen took its entry focus, the new item's first control takes it.
        if (view.screen != "session-summary")
            renderScreen(view, true);
    }
}

// Draws the one screen named by the view and does nothing for an unknown id. The summary is drawn
// only when the view carries one, and it has no new-item pass.
void ExerciseFlow::renderScreen(const ItemView& view, bool newItem)
{
    if (view.screen == "exercise-naming")
        naming_->render(view, newItem);
    else if (view.screen == "exercise-writing")
        writing_->render(view, newItem);
    else if (view.screen == "exercise-comprehension")
        comprehension_->render(view, newItem);
    else if (view.screen == "exercise-reading")
        reading_->render(view, newItem);
    else if (view.screen == "exercise-functional")
        functional_->render(view, newItem);
    else if (view.screen == "exercise-sfa")
        sfa_->render(view, newItem);
    else if (view.screen == "session-summary" && view.summary && !newItem)
        summary_->render(*view.summary, view.status);
}

} // namespace nomeva::shell
