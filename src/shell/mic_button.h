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

// Runs the microphone of a naming screen: the presenter on the window's thread, the worker's
// messages brought back to it, the button and the status line redrawn after every event.
class MicController final : public QObject {
    Q_OBJECT
public:
    MicController(ItemPresenter& items, std::unique_ptr<AudioCapture> capture, whisper::ModelLoader loader,
                  MicButton* button, QLabel* status, QObject* parent = nullptr);
    ~MicController() override;

    MicrophonePresenter& presenter() { return *presenter_; }
    // Redraws the button and the status line from the presenter.
    void refresh();

signals:
    // After every microphone event, so that the screen redraws what the answer changed.
    void changed();

private:
    void guarded(const std::function<void()>& event);
    void deliver();

    std::unique_ptr<AudioCapture> capture_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<MicrophonePresenter> presenter_;
    WorkerRecognizer* worker_ = nullptr;
    QPointer<MicButton> button_;
    QPointer<QLabel> status_;
};

} // namespace nomeva::shell
