/*
 * Shows a list of choices as large buttons and reports the one pressed. All the work happens in
 * the constructor: it builds the logo, the heading, the lead and the buttons in one column, and a
 * click emits chosen() with that button's value.
 */
#include "shell/start_choice_screen.h"

#include "shell/access.h"
#include "shell/qt_scheduler.h"
#include "shell/widgets.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace nomeva::shell {

namespace {
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

StartChoiceScreen::StartChoiceScreen(const char* id, const QString& title, const QString& lead,
                                     const std::vector<ChoiceButton>& choices, QWidget* parent)
    : QWidget(parent)
{
    auto* page = this;
    page->setObjectName(id);
    auto* column = child<QVBoxLayout>(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* icon = child<QLabel>(page);
    const QPixmap pixmap = assetPixmap("icons/128x128.png");
    // If the picture cannot be loaded the label simply stays empty and the screen still works.
    if (!pixmap.isNull())
        icon->setPixmap(pixmap.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName("Logo Nomeva");
    column->addWidget(icon);
    auto* heading = label(page, title, "title");
    heading->setAlignment(Qt::AlignCenter);
    makeFocusableHeading(heading);
    prepareScreen(page, title);
    column->addWidget(heading);
    auto* sub = label(page, lead, "lead");
    sub->setAlignment(Qt::AlignCenter);
    column->addWidget(sub);

    for (const auto& choice : choices) {
        // Icon and title share the first line and the description goes on the second. The
        // accessible name and description below give the two parts separately, without the icon.
        auto* b = button(page, q(choice.icon + "  " + choice.title + "\n" + choice.description));
        b->setProperty("choice", true);
        b->setProperty("value", q(choice.value));
        b->setAccessibleName(q(choice.title));
        b->setAccessibleDescription(q(choice.description));
        b->setMinimumHeight(72);
        b->setMaximumWidth(620);
        column->addWidget(b);
        // The click comes long after the constructor has returned, when the caller's list may be
        // gone, so the lambda keeps its own copy.
        const std::string value = choice.value;
        connect(b, &QPushButton::clicked, this, [this, value] { emit chosen(value); });
    }
}

} // namespace nomeva::shell
