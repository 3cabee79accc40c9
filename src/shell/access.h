#pragma once

#include <QLabel>
#include <QString>

class QAbstractButton;
class QWidget;

namespace nomeva::shell {

// Keyboard and screen-reader conventions shared by every screen of the window.
//
// A screen is a page that holds no focus itself. When it (or a new step of it) appears,
// focusScreen() moves the keyboard focus to its entry: the widget named with setScreenEntry(),
// else its first enabled control in Tab order, else its heading. Return and Enter activate the
// focused push button as space does; Escape presses the screen's "Indietro" (bindBackKey).
// While a modal panel is up, the window behind it exposes no content to assistive technology.

// Installs, once per application, the key handling and the accessible interface of the window
// (a frame whose content is hidden while a modal panel is up).
void installAccessConventions();

// Makes page a screen: not focusable, named after its heading when one is given.
void prepareScreen(QWidget* page, const QString& name = {});

// The widget that receives the focus when the screen or one of its steps appears.
void setScreenEntry(QWidget* page, QWidget* entry);

// A heading that can hold the focus when there is nothing to do yet; Tab passes it by.
void makeFocusableHeading(QLabel* heading);

// The widget focusScreen() would focus on page now.
QWidget* screenEntry(QWidget* page);

// Moves the focus to the page's entry and makes sure a screen reader announces it, also when
// the entry already held the focus (a new step under the same heading).
void focusScreen(QWidget* page);

// Escape presses back while page is shown and back is enabled.
void bindBackKey(QWidget* page, QAbstractButton* back);

// A transient message (the toast): exposed as a notification named by its text, so a screen
// reader presents it when it appears without taking the focus from the user.
class MessageStrip : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

} // namespace nomeva::shell
