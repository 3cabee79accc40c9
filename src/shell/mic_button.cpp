/*
 * Draws the microphone button and runs its controller on the window's thread. A tap, an expired
 * timer and a recogniser message all end up in run(), which guards the event, redraws the button
 * and then emits changed. Recogniser messages arrive on another thread, so the listener merely
 * queues a call that drains them later. The presenter is built on the capture and the scheduler,
 * so both exist before it and it is torn down first.
 */
#include "shell/mic_button.h"

#include "shell/guard.h"
#include "shell/qt_scheduler.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QMetaObject>

namespace nomeva::shell {

MicButton::MicButton(QWidget* parent) : QPushButton(parent)
{
    setObjectName("mic-btn");
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(true); // Enter presses it when it has the focus
    auto* row = child<QHBoxLayout>(this);
    row->setContentsMargins(12, 6, 12, 6);
    auto* symbol = child<QLabel>(this, QString::fromUtf8("🎤"));
    // Both labels let mouse events through, so a press on the symbol or the text lands on the
    // button.
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    text_ = child<QLabel>(this, QString::fromUtf8("Voce opzionale"));
    text_->setObjectName("mic-btn-text");
    text_->setTextFormat(Qt::PlainText);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(symbol);
    row->addWidget(text_, 1);
    setMinimumHeight(48);
    setAccessibleName(QString::fromUtf8("Microfono: Voce opzionale"));
}

void MicButton::render(const MicView& view)
{
    setVisible(view.visible);
    setEnabled(view.enabled);
    const QString label = QString::fromStdString(view.label);
    text_->setText(label);
    setAccessibleName(QString::fromUtf8("Microfono: ") + label);
    // A property never set reads as false, so the first render repolishes only if recording is
    // already on.
    if (property("recording").toBool() != view.recording) {
        setProperty("recording", view.recording);
        repolish(this);
    }
}

namespace {
// Qt's timers, each task run as a microphone event: guarded, then drawn (the end of a recording,
// the preparation's time limit).
class EventScheduler final : public Scheduler {
public:
    explicit EventScheduler(std::function<void(const std::function<void()>&)> run) : run_(std::move(run)) {}
    TimerId schedule(int delayMs, std::function<void()> task) override
    {
        return timers_.schedule(delayMs, [this, task = std::move(task)] { run_(task); });
    }
    void cancel(TimerId id) override { timers_.cancel(id); }

private:
    QtScheduler timers_;
    std::function<void(const std::function<void()>&)> run_;
};
} // namespace

MicController::MicController(ItemPresenter& items, std::unique_ptr<AudioCapture> capture, RecognizerFactory recognizers,
                             MicButton* button, QObject* parent)
    : QObject(parent), items_(items), capture_(std::move(capture)),
      scheduler_(std::make_unique<EventScheduler>([this](const std::function<void()>& task) { run(task); })),
      button_(button)
{
    auto factory = [this, recognizers = std::move(recognizers)]() -> std::unique_ptr<Recognizer> {
        auto made = recognizers ? recognizers() : nullptr;
        if (!made)
            return made;
        made->setListener([this] {
            // Called on the recogniser's thread; the message is taken from its queue on ours.
            QMetaObject::invokeMethod(this, [this] { run([this] { deliver(); }); }, Qt::QueuedConnection);
        });
        // Ownership goes to the caller; this plain pointer is kept so that deliver() can poll the
        // same recogniser.
        recognizer_ = made.get();
        return made;
    };
    presenter_ = std::make_unique<MicrophonePresenter>(items, *capture_, std::move(factory), *scheduler_);
    if (button_)
        connect(button_, &QPushButton::clicked, this, [this] { run([this] { presenter_->tap(); }); });
}

MicController::~MicController()
{
    presenter_.reset(); // joins the worker before the scheduler goes
}

void MicController::deliver()
{
    if (!recognizer_)
        return;
    // Empties the queue in one go. If two calls were queued for two messages, the first may take
    // both and the second finds nothing to do.
    while (auto message = recognizer_->poll())
        presenter_->receive(*message);
}

void MicController::run(const std::function<void()>& event)
{
    guarded(event, [this](const EventFailure& failure) {
        presenter_->workerFailed();
        items_.setStatus({failureText("Il microfono si è interrotto", failure), "error"});
    });
    // Comes after the guard, so an error status set by the handler is in place before the screen
    // redraws.
    refresh();
    emit changed();
}

void MicController::refresh()
{
    // The pointer clears itself when the button is deleted, and the controller then carries on
    // without one.
    if (button_)
        button_->render(presenter_->view());
}

} // namespace nomeva::shell
