/*
 * Builds a modal notice with a checkbox and an accept button, and shows or hides it on request.
 * The dialog decides nothing itself: ticks and presses go out as signals, and the owner answers
 * through render(), which sets both visibility and the button's enabled state. The last requested
 * visibility is remembered, so a dismissal by other means can be undone.
 */
#include "shell/disclaimer_dialog.h"

#include "shell/widgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace nomeva::shell {

DisclaimerDialog::DisclaimerDialog(QWidget* parent) : QDialog(parent)
{
    auto* disclaimer_ = this;
    disclaimer_->setWindowFlag(Qt::Dialog);
    disclaimer_->setObjectName("first-run-disclaimer");
    disclaimer_->setWindowTitle("Prima di iniziare");
    disclaimer_->setAccessibleName("Prima di iniziare");
    disclaimer_->setModal(true);
    const QString paragraphs[] = {
        "<b>Nomeva non è un dispositivo medico.</b>",
        "Non formula diagnosi. Non prende decisioni sulla salute. Non sostituisce il medico, il logopedista o il "
        "percorso professionale.",
        "Nomeva è uno strumento di <b>pratica linguistica autonoma</b> che l'utente utilizza sotto la propria "
        "responsabilità.",
        "Per qualsiasi decisione sulla salute, fare riferimento esclusivamente al proprio medico curante.",
    };
    // The same wording as the paragraphs but without their bold tags, because assistive technology
    // would get this string as plain text. A change to one text has to be made in the other too.
    disclaimer_->setAccessibleDescription(
        "Nomeva non è un dispositivo medico. Non formula diagnosi. Non prende decisioni sulla salute. Non sostituisce "
        "il medico, il logopedista o il percorso professionale. Nomeva è uno strumento di pratica linguistica "
        "autonoma che l'utente utilizza sotto la propria responsabilità. Per qualsiasi decisione sulla salute, fare "
        "riferimento esclusivamente al proprio medico curante.");
    auto* column = child<QVBoxLayout>(disclaimer_);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(12);
    column->addWidget(label(disclaimer_, "Prima di iniziare", "heading"));
    for (const auto& text : paragraphs) {
        auto* p = label(disclaimer_, text);
        p->setTextFormat(Qt::RichText);
        column->addWidget(p);
    }
    check_ = child<QCheckBox>(disclaimer_, "Ho letto e compreso questa avvertenza");
    check_->setObjectName("disclaimer-accept-checkbox");
    column->addWidget(check_);
    accept_ = button(disclaimer_, "Accetto e proseguo", "disclaimer-accept-btn", true);
    // Ticking the box does not enable the button directly; that waits for a render() call with
    // acceptEnabled true.
    accept_->setEnabled(false);
    column->addWidget(accept_);
    disclaimer_->setMinimumWidth(520);
    disclaimer_->setMaximumWidth(620);
    connect(check_, &QCheckBox::toggled, this, &DisclaimerDialog::checkToggled);
    connect(accept_, &QPushButton::clicked, this, &DisclaimerDialog::acceptPressed);
    // The notice can only be left through its button.
    connect(this, &QDialog::rejected, this, [this] {
        // Escape or the window's close button ends in a reject. Reopening waits for the next turn
        // of the event loop, so that the current close can finish first.
        if (wanted_)
            QTimer::singleShot(0, this, [this] { open(); });
    });
}

void DisclaimerDialog::render(bool visible, bool acceptEnabled)
{
    // Stored before the visibility changes, because the reject handler reads it to decide whether
    // to reopen.
    wanted_ = visible;
    // Comparing with isVisible() makes repeated calls harmless: a second render(true, ...) only
    // updates the button.
    if (visible && !isVisible())
        open();
    else if (!visible && isVisible())
        hide();
    accept_->setEnabled(acceptEnabled);
}

} // namespace nomeva::shell
