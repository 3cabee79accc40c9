#include "shell/access.h"

#include "shell/widgets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace nomeva::shell {

namespace {

constexpr const char* kEntryProperty = "screenEntry";
constexpr const char* kHeadingProperty = "focusTarget";

bool blockedByModalPanel(const QWidget* window)
{
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->window() != window;
}

// The window as a frame. While a modal panel is up, what lies behind it has no place in the
// tree, so a screen reader neither reads nor reaches it (it stays painted under the panel).
class FrameAccessible : public QAccessibleWidget {
public:
    explicit FrameAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return blockedByModalPanel(widget()) ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        return blockedByModalPanel(widget()) ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return blockedByModalPanel(widget()) ? -1 : QAccessibleWidget::indexOfChild(child);
    }
};

class MessageAccessible : public QAccessibleWidget {
public:
    explicit MessageAccessible(MessageStrip* strip) : QAccessibleWidget(strip, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<const QLabel*>(widget())->text() : QAccessibleWidget::text(t);
    }
};

// Plain top-level widgets (the main window) are frames; dialogs and Qt's own windows keep
// the interfaces Qt gives them. Message strips are notifications.
QAccessibleInterface* accessFactory(const QString& className, QObject* object)
{
    if (auto* strip = qobject_cast<MessageStrip*>(object))
        return className == QLatin1String(MessageStrip::staticMetaObject.className())
            ? std::make_unique<MessageAccessible>(strip).release()
            : nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || qobject_cast<QDialog*>(widget))
        return nullptr;
    const QMetaObject* type = object->metaObject();
    if (className != QLatin1String(type->className()) || type->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    return std::make_unique<FrameAccessible>(widget).release();
}

void tellContentChanged(QWidget* window, bool hidden)
{
    for (QObject* object : window->children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget || widget->isWindow())
            continue;
        QAccessibleEvent event(widget, hidden ? QAccessible::ObjectHide : QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleEvent reorder(window, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
}

bool isActivationKey(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Return and Enter press the focused push button everywhere, as space does; Qt only does
// that for buttons in dialogs.
class AccessKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            auto* button = qobject_cast<QAbstractButton*>(watched);
            const bool pushLike = qobject_cast<QPushButton*>(watched) || qobject_cast<QToolButton*>(watched);
            if (pushLike && button->isEnabled() && isActivationKey(key)) {
                if (!key.isAutoRepeat())
                    button->click();
                return true;
            }
        } else if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow()) {
                const bool blocked = event->type() == QEvent::WindowBlocked;
                tellContentChanged(widget, blocked);
                // The panel closed at the user's hand: the window takes the keys again, and with
                // them the focus it kept for this moment, without waiting for a window manager.
                if (!blocked)
                    QTimer::singleShot(0, widget, [widget] {
                        if (widget->isVisible() && !QApplication::activeModalWidget())
                            widget->activateWindow();
                    });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

bool canTakeEntryFocus(const QWidget* widget, const QWidget* page)
{
    return widget->isEnabled() && widget->isVisibleTo(page);
}

} // namespace

void installAccessConventions()
{
    auto* app = qApp;
    static const QString kName = QStringLiteral("nomeva-access-keys");
    if (!app || app->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
        return;
    auto* keys = child<AccessKeys>(app);
    keys->setObjectName(kName);
    app->installEventFilter(keys);
    QAccessible::installFactory(accessFactory);
}

void prepareScreen(QWidget* page, const QString& name)
{
    page->setFocusPolicy(Qt::NoFocus);
    if (!name.isEmpty())
        page->setAccessibleName(name);
}

void setScreenEntry(QWidget* page, QWidget* entry)
{
    page->setProperty(kEntryProperty, QVariant::fromValue(static_cast<QObject*>(entry)));
}

void makeFocusableHeading(QLabel* heading)
{
    heading->setFocusPolicy(Qt::ClickFocus);
    heading->setProperty(kHeadingProperty, true);
}

QWidget* screenEntry(QWidget* page)
{
    auto* named = qobject_cast<QWidget*>(page->property(kEntryProperty).value<QObject*>());
    if (named && canTakeEntryFocus(named, page))
        return named;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && canTakeEntryFocus(w, page))
            return w;
    }
    for (auto* heading : page->findChildren<QLabel*>()) {
        if (heading->property(kHeadingProperty).toBool() && heading->isVisibleTo(page))
            return heading;
    }
    return nullptr;
}

void focusScreen(QWidget* page)
{
    QWidget* entry = screenEntry(page);
    if (!entry)
        return;
    const bool alreadyFocused = entry->hasFocus();
    entry->setFocus(Qt::OtherFocusReason);
    // Qt says nothing when the focus does not move; a new step under the same heading must
    // still be read out.
    if (alreadyFocused) {
        QAccessibleEvent event(entry, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void bindBackKey(QWidget* page, QAbstractButton* back)
{
    auto* escape = child<QShortcut>(page, QKeySequence(Qt::Key_Escape));
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, back, [back] {
        if (back->isEnabled() && back->isVisible())
            back->click();
    });
}

} // namespace nomeva::shell
