#pragma once

#include "engine/microphone.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace nomeva::shell {

// The microphone button of the naming screen: the symbol and its label in one button, which the
// keyboard reaches like any other (Tab, Space, Enter).
class MicButton final : public QPushButton {
    Q_OBJECT
public:
    explicit MicButton(QWidget* parent = nullptr);

    void render(const MicView& view);
    QLabel* text() const { return text_; }

private:
    QLabel* text_;
};

// Runs the microphone of a naming screen: the presenter on the window's thread, the recogniser's
// messages brought back to it, the button redrawn after every event. The status line is the
// item presenter's, which the screen draws on `changed`.
class MicController final : public QObject {
    Q_OBJECT
public:
    MicController(ItemPresenter& items, std::unique_ptr<AudioCapture> capture, RecognizerFactory recognizers,
                  MicButton* button, QObject* parent = nullptr);
    ~MicController() override;

    MicrophonePresenter& presenter() { return *presenter_; }
    // Redraws the button from the presenter.
    void refresh();

signals:
    // After every microphone event, so that the screen redraws what the answer changed.
    void changed();

private:
    // Runs a microphone event; a failure stops the worker and shows on the status line.
    void run(const std::function<void()>& event);
    void deliver();

    ItemPresenter& items_;
    std::unique_ptr<AudioCapture> capture_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<MicrophonePresenter> presenter_;
    Recognizer* recognizer_ = nullptr;
    QPointer<MicButton> button_;
};

} // namespace nomeva::shell
