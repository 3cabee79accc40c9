#include "shell/exercise_flow.h"

#include "engine/session_plan.h"
#include "shell/mic_button.h"
#include "shell/naming_screen.h"
#include "shell/summary_screen.h"
#include "shell/writing_screen.h"

#include <exception>

namespace nomeva::shell {

ExerciseFlow::ExerciseFlow(DataService& data, const Clock& clock, Navigator& navigator, Speech& speech, Toast& toast,
                           QWidget* stack, const std::function<void(const std::string&, QWidget*)>& addScreen,
                           std::unique_ptr<Random> random)
    : data_(data), clock_(clock), navigator_(navigator), speech_(speech), toast_(toast),
      random_(random ? std::move(random) : std::make_unique<SystemRandom>()), presenter_(state_, data, clock)
{
    naming_ = std::make_unique<NamingScreen>(stack).release();
    writing_ = std::make_unique<WritingScreen>(stack).release();
    summary_ = std::make_unique<SummaryScreen>(stack).release();
    addScreen("exercise-naming", naming_);
    addScreen("exercise-writing", writing_);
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

    summary_->onGeneralization = [this](const std::string& value) { run([&] { presenter_.answerGeneralization(value); }); };
    summary_->onBack = back;
    summary_->onHome = home;
}

ExerciseFlow::~ExerciseFlow() = default;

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
    if (type != "naming" && type != "writing") {
        toast_.showToast("Questo esercizio sarà disponibile a breve.", "info");
        return;
    }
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
    if (presenter_.eventsRun() != spokenEvent_) {
        spokenEvent_ = presenter_.eventsRun();
        for (const auto& text : view.spoken)
            speech_.speak(text);
    }
    if (mic_)
        mic_->refresh();
    // Only events of the session move the window; Back and Home have already moved it.
    const bool sessionScreen = view.screen == "exercise-naming" || view.screen == "exercise-writing"
        || view.screen == "session-summary";
    const bool newItem = view.screen != shownScreen_ || view.itemIndex != shownIndex_ || started_ != shownStart_;
    if (view.screen == "exercise-naming")
        naming_->render(view, false);
    else if (view.screen == "exercise-writing")
        writing_->render(view, false);
    else if (view.screen == "session-summary" && view.summary)
        summary_->render(*view.summary, view.status);
    if (sessionScreen && newItem) {
        shownScreen_ = view.screen;
        shownIndex_ = view.itemIndex;
        shownStart_ = started_;
        if (navigator_.currentScreen() != view.screen)
            navigator_.showScreen(view.screen);
        // After the screen took its entry focus, the new item's field is emptied and focused.
        if (view.screen == "exercise-naming")
            naming_->render(view, true);
        else if (view.screen == "exercise-writing")
            writing_->render(view, true);
    }
}

} // namespace nomeva::shell
