/*
 * Shows one message at a time over its parent widget and fades it in or out. The constructor
 * installs the opacity effect that render later fetches and animates. Since place does nothing
 * while the strip is hidden, render shows the strip before placing it.
 */
#include "shell/toast_strip.h"

#include "shell/widgets.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <memory>

namespace nomeva::shell {

ToastStrip::ToastStrip(QWidget* parent) : MessageStrip(parent)
{
    auto* toastLabel_ = this;
    toastLabel_->setObjectName("global-toast");
    toastLabel_->setWordWrap(true);
    toastLabel_->setAlignment(Qt::AlignCenter);
    toastLabel_->setMaximumWidth(560);
    toastLabel_->setGraphicsEffect(child<QGraphicsOpacityEffect>(toastLabel_));
    toastLabel_->hide();
}

void ToastStrip::render(const QString& text, bool info, bool visible)
{
    auto* toastLabel_ = this;
    toastLabel_->setText(text);
    toastLabel_->setProperty("kind", info ? "info" : "error");
    repolish(toastLabel_);
    auto* effect = static_cast<QGraphicsOpacityEffect*>(toastLabel_->graphicsEffect());
    auto fade = std::make_unique<QPropertyAnimation>(effect, "opacity");
    fade->setDuration(180);
    if (visible) {
        toastLabel_->show();
        toastLabel_->adjustSize();
        place(parentWidget() ? parentWidget()->rect() : QRect());
        toastLabel_->raise();
        // A fade starts at the opacity the strip has now, so a message arriving halfway through a
        // fade-out does not begin again from zero.
        fade->setStartValue(effect->opacity());
        fade->setEndValue(1.0);
    } else {
        fade->setStartValue(effect->opacity());
        fade->setEndValue(0.0);
        // Hidden once faded, unless a later message showed it again meanwhile.
        connect(fade.get(), &QPropertyAnimation::finished, toastLabel_, [this] {
            if (!wantedVisible_)
                hide();
        });
    }
    // Read by the finished handler of a fade-out, perhaps one begun by an earlier call, so a newer
    // visible message keeps the strip on screen.
    wantedVisible_ = visible;
    fade.release()->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastStrip::place(const QRect& area)
{
    if (!isVisible())
        return;
    // In an 800 by 600 area at the origin, a 300 by 40 strip lands at x 250, y 536.
    const QSize size = sizeHint().boundedTo(QSize(560, 200));
    resize(size);
    move(area.x() + (area.width() - size.width()) / 2, area.y() + area.height() - size.height() - 24);
}

} // namespace nomeva::shell
