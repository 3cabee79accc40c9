/*
 * Turns the MenuPresenter's state into a drop-down panel with a backdrop and a blurred page behind
 * it. build creates the widgets once from the menu entries. Clicks, presses outside and Escape go
 * to the presenter through run, and those handlers change no widget themselves. render makes
 * panel, backdrop, toggle, theme buttons and focus match the presenter's view, with wasOpen_
 * telling a real opening or closing from a repeated render. An event filter on the application
 * supplies the keys and top bar presses, and acts only while the menu is open.
 */
#include "shell/menu_panel.h"

#include "engine/theme_preference.h"
#include "shell/guard.h"
#include "shell/widgets.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace nomeva::shell {

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The dimmed layer over the page; a press on it is a press outside the panel.
class Backdrop : public QWidget {
public:
    Backdrop(MenuPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel)
    {
        setObjectName("menu-backdrop");
        setAttribute(Qt::WA_StyledBackground, true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The press ends here, so the one that dismisses the menu does not also act on the page.
        event->accept();
        panel_.pressOutside();
    }

private:
    MenuPanel& panel_;
};

// The cast is unchecked: call this only for key events. The filter tests the event type first and
// relies on && to stop there.
bool isEscape(const QEvent* event)
{
    return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

} // namespace

MenuPanel::MenuPanel(MenuPresenter& presenter, QPushButton* toggle, QWidget* page, QWidget* parent)
    : QFrame(parent), presenter_(presenter), toggle_(toggle), page_(page)
{
    setObjectName("menu-dropdown");
    setAttribute(Qt::WA_StyledBackground, true);
    setAccessibleName("Menu");
    // A child of the panel's parent, not of the panel, so that it can cover the page and still lie
    // beneath the panel.
    backdrop_ = child<Backdrop>(parent, *this);
    backdrop_->hide();
    build();
    hide();
    connect(toggle_, &QPushButton::clicked, this, [this] { run([&] { presenter_.toggleMenu(); }); });
    // Escape anywhere, and presses on the bare top bar (its labels pass them up).
    qApp->installEventFilter(this);
    if (toggle_->parentWidget())
        toggle_->parentWidget()->installEventFilter(this);
    // Needs the backdrop and the theme buttons, so it follows build.
    render();
}

void MenuPanel::build()
{
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    QWidget* previous = toggle_;
    // Tab order follows the order of the entries, starting from the toggle: each call links the
    // last focusable widget to the next.
    const auto chain = [&previous](QWidget* next) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (const MenuEntry& entry : menuEntries()) {
        switch (entry.kind) {
        case MenuEntry::Kind::Divider: {
            auto* line = child<QFrame>(this);
            line->setObjectName("menu-divider");
            line->setFrameShape(QFrame::HLine);
            column->addWidget(line);
            break;
        }
        case MenuEntry::Kind::Action: {
            const QString text = entry.text.empty() ? q(entry.icon) : q(entry.icon + "  " + entry.text);
            auto* b = button(this, text, entry.id.c_str());
            b->setProperty("menuItem", true);
            b->setAccessibleName(q(entry.accessibleName));
            b->setToolTip(q(entry.tooltip));
            column->addWidget(b, 0, entry.id == "menu-close" ? Qt::AlignRight : Qt::Alignment());
            // Copied because the handler runs long after the loop, when the reference `entry` is
            // gone.
            const std::string id = entry.id;
            connect(b, &QPushButton::clicked, this, [this, id] { run([&] { presenter_.activate(id); }); });
            // The first action in the list receives the focus when the menu opens.
            if (!first_)
                first_ = b;
            chain(b);
            break;
        }
        case MenuEntry::Kind::ThemeRow: {
            auto* row = nestedLayout<QHBoxLayout>();
            auto* title = label(this, q(entry.icon + "  " + entry.text));
            title->setObjectName("theme-title");
            row->addWidget(title);
            row->addStretch(1);
            auto* switcher = child<QWidget>(this);
            switcher->setObjectName(q(entry.id));
            switcher->setAccessibleName("Tema");
            auto* options = child<QHBoxLayout>(switcher);
            options->setContentsMargins(0, 0, 0, 0);
            options->setSpacing(4);
            for (const ThemeOption& option : themeOptions()) {
                auto* b = button(switcher, q(option.icon), "theme-opt");
                b->setProperty("dataTheme", q(option.value));
                b->setToolTip(q(option.tooltip));
                b->setAccessibleName(q(option.accessibleName));
                b->setCheckable(false);
                options->addWidget(b);
                // Kept by theme value so that renderThemeButtons can mark the active one; the mark
                // is a property, not a checked state.
                themeButtons_[option.value] = b;
                const std::string value = option.value;
                connect(b, &QPushButton::clicked, this, [this, value] { run([&] { presenter_.chooseTheme(value); }); });
                chain(b);
            }
            row->addWidget(switcher);
            column->addLayout(row);
            break;
        }
        case MenuEntry::Kind::Version: {
            auto* version = label(this, q(entry.text));
            version->setObjectName(q(entry.id));
            version->setToolTip(q(entry.tooltip));
            version->setAccessibleName(q(entry.accessibleName));
            version->setAlignment(Qt::AlignCenter);
            version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            // Set after the interaction flags, because QLabel adjusts its focus policy when those
            // change. Strong focus lets Tab reach the text.
            version->setFocusPolicy(Qt::StrongFocus);
            column->addWidget(version);
            chain(version);
            break;
        }
        }
    }
}

void MenuPanel::render()
{
    const MenuView& v = presenter_.view();
    toggle_->setText(v.open ? "✕" : "☰");
    toggle_->setProperty("ariaExpanded", v.open ? "true" : "false");
    renderThemeButtons();
    // Closed, the panel is hidden and so out of the Tab chain and deaf to presses.
    setVisible(v.open);
    backdrop_->setVisible(v.open);
    if (page_) {
        // The effect itself serves as the flag, so a repeated render does not build a second blur.
        // The page owns it, and setting null deletes it.
        if (v.open && !page_->graphicsEffect()) {
            auto* blur = child<QGraphicsBlurEffect>(page_);
            blur->setBlurRadius(3);
            page_->setGraphicsEffect(blur);
        } else if (!v.open && page_->graphicsEffect()) {
            page_->setGraphicsEffect(nullptr);
        }
    }
    if (v.open) {
        place();
        // The order matters: the panel is raised last and so ends above the backdrop.
        backdrop_->raise();
        raise();
        // Only on opening. A render while the menu stays open, for instance after a theme change,
        // leaves the focus where it is.
        if (!wasOpen_ && first_)
            first_->setFocus(Qt::PopupFocusReason);
    } else if (wasOpen_ && QApplication::focusWidget() == nullptr) {
        // Hiding the focused entry can leave no widget with focus, and the keyboard user returns
        // to the toggle. If another widget already has the focus, it keeps it.
        toggle_->setFocus();
    }
    // Updated last, since both branches above compare with the previous state.
    wasOpen_ = v.open;
}

void MenuPanel::renderThemeButtons()
{
    const std::string& active = presenter_.view().activeTheme;
    for (const auto& [value, b] : themeButtons_) {
        b->setProperty("active", value == active);
        b->setProperty("ariaPressed", value == active ? "true" : "false");
        repolish(b);
    }
}

void MenuPanel::place()
{
    auto* window = parentWidget();
    if (!window)
        return;
    const QPoint pageTop = page_ ? page_->mapTo(window, QPoint(0, 0)) : QPoint(0, 0);
    // Starts at the page's top edge, so the top bar stays uncovered and the toggle can still be
    // clicked. Without a page it covers the whole parent.
    backdrop_->setGeometry(0, pageTop.y(), window->width(), window->height() - pageTop.y());
    adjustSize();
    const QSize size = sizeHint();
    // mapTo requires the panel's parent to be an ancestor of the toggle.
    const QPoint toggleBottom = toggle_->mapTo(window, QPoint(toggle_->width(), toggle_->height()));
    // Aligns right edges with 8 pixels kept free on each side. Window 400, toggle edge 396, panel
    // 250: min(396, 392) - 250 = 142. In a window of 200 the result would be -58, so the left
    // limit of 8 wins and the panel runs over on the right.
    const int x = std::max(8, std::min(toggleBottom.x(), window->width() - 8) - size.width());
    setGeometry(x, toggleBottom.y() + 6, size.width(), size.height());
}

void MenuPanel::pressOutside()
{
    run([&] { presenter_.clickOutside(); });
}

void MenuPanel::run(const std::function<void()>& event)
{
    guarded(event, [this](const EventFailure& failure) { emit failed(failureText("Operazione non riuscita", failure)); });
}

bool MenuPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (!presenter_.view().open)
        return QFrame::eventFilter(watched, event);
    // Qt sends ShortcutOverride before it matches shortcuts; once accepted, the key arrives as an
    // ordinary KeyPress, which the next branch handles.
    if (event->type() == QEvent::ShortcutOverride && isEscape(event)) {
        // Claims Escape before any screen's back shortcut sees it.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && isEscape(event)) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees every object's events. A QWindow is no QWidget and fails the cast, and
        // Escape in another window, such as a dialog, stays with that window.
        if (widget && widget->window() == window()) {
            run([&] { presenter_.escape(); });
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && watched == toggle_->parentWidget()) {
        pressOutside();
        // Not consumed, so the top bar still gets its press.
        return false;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace nomeva::shell
