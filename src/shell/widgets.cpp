/*
 * Builds labels and buttons owned by their Qt parent, setting the role and primary properties only
 * when asked for, and refreshes a widget's styling.
 */
#include "shell/widgets.h"

#include <QStyle>

namespace nomeva::shell {

QLabel* label(QWidget* parent, const QString& text, const char* role)
{
    auto* l = child<QLabel>(parent, text);
    l->setWordWrap(true);
    if (role)
        l->setProperty("role", role);
    return l;
}

QPushButton* button(QWidget* parent, const QString& text, const char* objectName, bool primary)
{
    auto* b = child<QPushButton>(parent, text);
    if (objectName)
        b->setObjectName(objectName);
    if (primary)
        b->setProperty("primary", true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Qt does not re-evaluate property selectors by itself when a property changes, so the style is
// removed and applied again before the repaint.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace nomeva::shell
