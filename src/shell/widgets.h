#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>

namespace nomeva::shell {

// Creates an object owned by its Qt parent (passed as the last constructor argument, so a
// layout is installed on its widget); the parent deletes it, so no owner is kept here.
template <typename W, typename P, typename... Args>
W* child(P* parent, Args&&... args)
{
    return std::make_unique<W>(std::forward<Args>(args)..., parent).release();
}

// A layout to be nested with addLayout(), which takes ownership of it.
template <typename L>
L* nestedLayout()
{
    return std::make_unique<L>().release();
}

QLabel* label(QWidget* parent, const QString& text, const char* role = nullptr);
QPushButton* button(QWidget* parent, const QString& text, const char* objectName = nullptr, bool primary = false);
// Re-applies the style sheet after a dynamic property the sheet selects on has changed.
void repolish(QWidget* widget);

} // namespace nomeva::shell
