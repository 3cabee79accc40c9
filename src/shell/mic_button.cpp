#include "shell/mic_button.h"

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
    if (property("recording").toBool() != view.recording) {
        setProperty("recording", view.recording);
        repolish(this);
    }
}

MicController::MicController(ItemPresenter& items, std::unique_ptr<AudioCapture> capture, whisper::ModelLoader loader,
                             MicButton* button, QLabel* status, QObject* parent)
    : QObject(parent), capture_(std::move(capture)), scheduler_(std::make_unique<QtScheduler>()), button_(button),
      status_(status)
{
    auto factory = [this, loader = std::move(loader)]() -> std::unique_ptr<Recognizer> {
        auto made = std::make_unique<WorkerRecognizer>(loader);
        made->worker().setListener([this](const whisper::RecognitionMessage&) {
            // The message itself is taken from the queue on the window's thread.
            QMetaObject::invokeMethod(this, [this] { guarded([this] { deliver(); }); }, Qt::QueuedConnection);
        });
        worker_ = made.get();
        return made;
    };
    presenter_ = std::make_unique<MicrophonePresenter>(items, *capture_, std::move(factory), *scheduler_);
    if (button_)
        connect(button_, &QPushButton::clicked, this, [this] { guarded([this] { presenter_->tap(); }); });
}

MicController::~MicController()
{
    presenter_.reset(); // joins the worker before the scheduler goes
}

void MicController::deliver()
{
    if (!worker_)
        return;
    while (auto message = worker_->worker().poll())
        presenter_->receive(*message);
}

void MicController::guarded(const std::function<void()>& event)
{
    try {
        event();
    } catch (const std::exception& e) {
        presenter_->workerFailed();
        if (status_)
            status_->setText(QString::fromUtf8("Il microfono si è interrotto: ") + QString::fromUtf8(e.what()));
        emit changed();
        return;
    }
    refresh();
    emit changed();
}

void MicController::refresh()
{
    if (button_)
        button_->render(presenter_->view());
    if (status_) {
        status_->setText(QString::fromStdString(presenter_->view().status.text));
        status_->setProperty("state", QString::fromStdString(presenter_->view().status.state));
        repolish(status_);
    }
}

} // namespace nomeva::shell
