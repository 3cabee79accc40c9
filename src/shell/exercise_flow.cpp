#include "shell/exercise_flow.h"

#include "engine/item_speech.h"
#include "engine/session_plan.h"
#include "shell/comprehension_screen.h"
#include "shell/exercise_parts.h"
#include "shell/functional_screen.h"
#include "shell/mic_button.h"
#include "shell/naming_screen.h"
#include "shell/reading_screen.h"
#include "shell/sfa_screen.h"
#include "shell/summary_screen.h"
#include "shell/writing_screen.h"

#include <exception>

namespace nomeva::shell {

ExerciseFlow::ExerciseFlow(DataService& data, const Clock& clock, Navigator& navigator, Speech& speech, Toast& toast,
                           QWidget* stack, const std::function<void(const std::string&, QWidget*)>& addScreen,
                           std::unique_ptr<Random> random)
    : data_(data), clock_(clock), navigator_(navigator), speech_(speech), toast_(toast),
      random_(random ? std::move(random) : std::make_unique<SystemRandom>()), presenter_(state_, data, clock, random_.get())
{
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

    const auto back = [this] { run([this] { navigator_.goBack(); }); };
    const auto home = [this] { run([this] { navigator_.goHome(); }); };

    naming_->onSubmit = [this](const std::string& text) { run([&] { presenter_.submitAnswer("naming", text); }); };
    naming_->onHelp = [this] { run([&] { presenter_.help("naming"); }); };
    naming_->onSkip = [this](const std::string& typed) { run([&] { presenter_.skip("naming", typed); }); };
    naming_->onNext = [this] { run([&] { presenter_.next("naming"); }); };
    naming_->onQuickPhrase = [this](const std::string& id) { run([&] { presenter_.quickPhrase("naming", id); }); };
    naming_->onGuidedTap = [this](const std::string& id) { run([&] { presenter_.tapOption("naming", id); }); };
    naming_->onEarlyStop = [this] { run([&] { presenter_.earlyStop(); }); };
    naming_->onBack = back;
    naming_->onHome = home;

    writing_->onSubmit = [this](const std::string& text) { run([&] { presenter_.submitAnswer("writing", text); }); };
    writing_->onHelp = [this] { run([&] { presenter_.help("writing"); }); };
    writing_->onSkip = [this] { run([&] { presenter_.skip("writing"); }); };
    writing_->onNext = [this] { run([&] { presenter_.next("writing"); }); };
    writing_->onEarlyStop = [this] { run([&] { presenter_.earlyStop(); }); };
    writing_->onBack = back;
    writing_->onHome = home;

    wireChoice(comprehension_, "comprehension");
    comprehension_->onAudio = [this] { run([&] { presenter_.playStimulus("comprehension"); }); };
    wireChoice(reading_, "reading");
    reading_->onAudio = [this] { run([&] { presenter_.playStimulus("reading"); }); };
    wireChoice(functional_, "functional");
    functional_->onRepeat = [this] { run([&] { presenter_.playStimulus("functional"); }); };

    sfa_->onReveal = [this] { run([&] { presenter_.revealFeature(); }); };
    sfa_->onNextFeature = [this] { run([&] { presenter_.nextFeature(); }); };
    sfa_->onSubmit = [this](const std::string& text) { run([&] { presenter_.submitAnswer("sfa", text); }); };
    sfa_->onSkip = [this] { run([&] { presenter_.skip("sfa"); }); };
    sfa_->onNext = [this] { run([&] { presenter_.next("sfa"); }); };
    sfa_->onEarlyStop = [this] { run([&] { presenter_.earlyStop(); }); };
    sfa_->onBack = back;
    sfa_->onHome = home;

    summary_->onGeneralization = [this](const std::string& value) { run([&] { presenter_.answerGeneralization(value); }); };
    summary_->onBack = back;
    summary_->onHome = home;
}

ExerciseFlow::~ExerciseFlow()
{
    // The read-along steps call back here: none may outlive the flow.
    speech_.stopSpeech();
}

template <typename Screen>
void ExerciseFlow::wireChoice(Screen* screen, const std::string& type)
{
    ChoiceWork* work = screen->work();
    work->onTap = [this, type](const std::string& key) { run([&] { presenter_.tapOption(type, key); }); };
    work->onHelp = [this, type] { run([&] { presenter_.help(type); }); };
    work->onSkip = [this, type] { run([&] { presenter_.skip(type); }); };
    work->onNext = [this, type] { run([&] { presenter_.next(type); }); };
    work->onQuickPhrase = [this, type](const std::string& id) { run([&] { presenter_.quickPhrase(type, id); }); };
    work->onEarlyStop = [this] { run([&] { presenter_.earlyStop(); }); };
    screen->onBack = [this] { run([this] { navigator_.goBack(); }); };
    screen->onHome = [this] { run([this] { navigator_.goHome(); }); };
}

void ExerciseFlow::setMicrophone(std::unique_ptr<AudioCapture> capture, RecognizerFactory recognizers)
{
    mic_.reset();
    for (auto* old : naming_->micSlot()->findChildren<MicButton*>())
        old->deleteLater();
    auto* button = std::make_unique<MicButton>(naming_->micSlot()).release();
    naming_->placeMicButton(button);
    mic_ = std::make_unique<MicController>(presenter_, std::move(capture), std::move(recognizers), button);
    connect(mic_.get(), &MicController::changed, this, [this] {
        try {
            render();
        } catch (const std::exception& e) {
            toast_.showToast(std::string("Operazione non riuscita: ") + e.what(), "error");
        }
    });
    mic_->refresh();
}

void ExerciseFlow::screenShown(const std::string& id)
{
    if (mic_ && id != "exercise-naming") {
        mic_->presenter().leave();
        mic_->refresh();
    }
}

void ExerciseFlow::start(const std::string& type)
{
    try {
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
    } catch (const std::exception& e) {
        toast_.showToast(std::string("Non è stato possibile preparare l'esercizio: ") + e.what(), "error");
        return;
    }
    ++started_;
    render();
}

void ExerciseFlow::run(const std::function<void()>& event)
{
    try {
        event();
    } catch (const std::exception& e) {
        toast_.showToast(std::string("Operazione non riuscita: ") + e.what(), "error");
    } catch (...) {
        toast_.showToast("Operazione non riuscita.", "error");
    }
    try {
        render();
    } catch (const std::exception& e) {
        toast_.showToast(std::string("Operazione non riuscita: ") + e.what(), "error");
    }
}

void ExerciseFlow::render()
{
    const ItemView& view = presenter_.view();
    // A redraw (a microphone state, say) must not speak an event's texts a second time.
    if (presenter_.eventsRun() != spokenEvent_) {
        spokenEvent_ = presenter_.eventsRun();
        playItemSpeech(presenter_, speech_, [this] {
            // A read-along step: only the reading screen shows it, and only while it is shown.
            try {
                if (navigator_.currentScreen() == "exercise-reading")
                    reading_->render(presenter_.view(), false);
            } catch (const std::exception& e) {
                toast_.showToast(std::string("Operazione non riuscita: ") + e.what(), "error");
            }
        });
    }
    // No read-along step may run once the reading screen is gone.
    if (view.screen != "exercise-reading" && speech_.pendingReadAlongSteps() > 0)
        speech_.stopSpeech();
    if (mic_)
        mic_->refresh();
    // Only events of the session move the window; Back and Home have already moved it.
    const bool sessionScreen = isExerciseScreen(view.screen) || view.screen == "session-summary";
    const bool newItem = view.screen != shownScreen_ || view.itemIndex != shownIndex_ || started_ != shownStart_;
    renderScreen(view, false);
    if (sessionScreen && newItem) {
        shownScreen_ = view.screen;
        shownIndex_ = view.itemIndex;
        shownStart_ = started_;
        if (navigator_.currentScreen() != view.screen)
            navigator_.showScreen(view.screen);
        // After the screen took its entry focus, the new item's first control takes it.
        if (view.screen != "session-summary")
            renderScreen(view, true);
    }
}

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
