/*
 * Builds a busy bar with a line of text beneath it, centred in the widget, all in the constructor;
 * showing, sizing and removing the overlay are left to its creator.
 */
#include "shell/loader_overlay.h"

#include "shell/widgets.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace nomeva::shell {

LoaderOverlay::LoaderOverlay(QWidget* parent) : QWidget(parent)
{
    auto* loader_ = this;
    loader_->setObjectName("app-loader");
    // A QWidget subclass does not paint a style sheet background without this attribute, and the
    // window below would show through.
    loader_->setAttribute(Qt::WA_StyledBackground, true);
    loader_->setAccessibleName("Caricamento in corso");
    auto* column = child<QVBoxLayout>(loader_);
    column->setAlignment(Qt::AlignCenter);
    auto* spinner = child<QProgressBar>(loader_);
    spinner->setRange(0, 0); // indeterminate: the busy animation
    spinner->setTextVisible(false);
    spinner->setAccessibleName("Caricamento in corso");
    spinner->setFixedWidth(220);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* text = label(loader_, "Sto preparando i tuoi esercizi…");
    text->setObjectName("app-loader-text");
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
}

} // namespace nomeva::shell
