#pragma once

#include "common/clock.h"
#include "common/random.h"
#include "engine/item_presenter.h"
#include "engine/microphone.h"
#include "engine/navigation.h"
#include "engine/run_state.h"
#include "engine/toast.h"
#include "records/data_service.h"
#include "speech/speech.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace nomeva::shell {

struct EventFailure;
class ExerciseScreen;
class MicController;
class NamingScreen;
class WritingScreen;
class SummaryScreen;
class ComprehensionScreen;
class ReadingScreen;
class FunctionalScreen;
class SfaScreen;

// Runs the exercise screens: plans a session when one is asked for, forwards every user event
// of the screens to the item presenter and renders what it answers.
class ExerciseFlow : public QObject {
    Q_OBJECT
public:
    // addScreen puts a page into the window's screen stack under its id.
    ExerciseFlow(DataService& data, const Clock& clock, Navigator& navigator, Speech& speech, Toast& toast,
                 QWidget* stack, const std::function<void(const std::string&, QWidget*)>& addScreen,
                 std::unique_ptr<Random> random = nullptr);
    ~ExerciseFlow() override;

    // Plans and shows a session of the type; a plan or store failure shows one toast and leaves
    // the session on screen (if any) as it was.
    void start(const std::string& type);

    // Gives the naming screen its microphone: the capture and the recognisers behind the button.
    // Without one the screen offers the written answer only.
    void setMicrophone(std::unique_ptr<AudioCapture> capture, RecognizerFactory recognizers);
    // The window shows a screen: leaving the naming screen stops a recording there and drops a
    // transcript still on its way.
    void screenShown(const std::string& id);

    ItemPresenter& presenter() { return presenter_; }
    NamingScreen* namingScreen() const { return naming_; }
    ReadingScreen* readingScreen() const { return reading_; }
    MicController* microphone() const { return mic_.get(); }

private:
    // Runs one user event, then renders; nothing thrown leaves the slot.
    void run(const std::function<void()>& event);
    // Shows a failed event in the toast.
    std::function<void(const EventFailure&)> toastFailure();
    void render();
    // Renders the screen of the view without moving the window.
    void renderScreen(const ItemView& view, bool newItem);
    // Connects a screen's user events to the presenter, as events of `type`.
    void wire(ExerciseScreen* screen, const std::string& type);

    DataService& data_;
    const Clock& clock_;
    Navigator& navigator_;
    Speech& speech_;
    Toast& toast_;
    std::unique_ptr<Random> random_;
    ExerciseRunState state_;
    ItemPresenter presenter_;
    NamingScreen* naming_ = nullptr;
    WritingScreen* writing_ = nullptr;
    SummaryScreen* summary_ = nullptr;
    ComprehensionScreen* comprehension_ = nullptr;
    ReadingScreen* reading_ = nullptr;
    FunctionalScreen* functional_ = nullptr;
    SfaScreen* sfa_ = nullptr;
    std::unique_ptr<MicController> mic_; // after presenter_, whose reference it holds
    int spokenEvent_ = -1; // the presenter event whose speech was last handed over
    // What the screens showed last, to tell a new item from an update of the same one.
    std::string shownScreen_;
    int shownIndex_ = -1;
    int started_ = 0;
    int shownStart_ = -1;
};

} // namespace nomeva::shell
