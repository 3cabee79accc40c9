// Keyboard and screen-reader access on every screen, read through Qt's accessibility
// interfaces on the offscreen platform.
#include "engine/microphone.h"
#include "shell/app_window.h"
#include "shell/exercise_flow.h"
#include "shell/theme.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

using namespace nomeva;

namespace {

// Identifies an element in a fault message: role in hexadecimal, accessible name, then class and
// object name. Some interfaces have no QObject behind them, and those get a question mark.
QString describe(QAccessibleInterface* iface)
{
    const QObject* object = iface->object();
    return QStringLiteral("%1 '%2' (%3)")
        .arg(QString::number(iface->role(), 16), iface->text(QAccessible::Name),
             object ? QString::fromLatin1(object->metaObject()->className()) + "#" + object->objectName() : "?");
}

// Qt offers a set-focus action on focusable widgets, which does nothing for the user beyond moving
// the focus. It is therefore not counted, and an interface without any action interface has no
// real action either.
bool hasRealAction(QAccessibleInterface* iface)
{
    QAccessibleActionInterface* actions = iface->actionInterface();
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    return std::any_of(names.begin(), names.end(),
                       [](const QString& n) { return n != QAccessibleActionInterface::setFocusAction(); });
}

// Roles that hold or separate other elements instead of doing something themselves. audit()
// accepts focus on one of these only if it also has a real action.
bool isContainerRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::LayeredPane:
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::Whitespace:
    case QAccessible::Section:
        return true;
    default:
        return false;
    }
}

// Everything a screen reader can reach from iface, with what is wrong with it.
void audit(QAccessibleInterface* iface, QStringList& faults, int& focusable)
{
    // An invisible element ends the walk for its whole subtree, so a control inside a hidden page
    // is neither checked nor counted.
    if (!iface || iface->state().invisible)
        return;
    const QAccessible::Role role = iface->role();
    const bool named = !iface->text(QAccessible::Name).trimmed().isEmpty();
    if (iface->state().focusable) {
        ++focusable;
        if (!named)
            faults << "focusable without a name: " + describe(iface);
        if (role == QAccessible::NoRole)
            faults << "focusable without a role: " + describe(iface);
        // Having children is enough to count as a container here, whatever the role says. A
        // focusable element of any role with parts inside it therefore needs an action beyond
        // taking the focus.
        if ((isContainerRole(role) || iface->childCount() > 0) && !hasRealAction(iface))
            faults << "container without an action takes focus: " + describe(iface);
    }
    // Checked whether or not the element takes focus, because a screen reader can reach a picture
    // by browsing.
    if ((role == QAccessible::Graphic || role == QAccessible::ProgressBar) && !named)
        faults << "picture or progress indicator without a name: " + describe(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        audit(iface->child(i), faults, focusable);
}

// The Tab stops of a window, in Tab order.
QList<QWidget*> tabStops(QWidget* window)
{
    QList<QWidget*> stops;
    // The focus chain is a ring, so the walk ends when it comes back to the window. A dialog's
    // widgets can be linked into the same ring; comparing window() leaves them out.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && w->window() == window)
            stops << w;
    return stops;
}

// Reading order: top to bottom, left to right within a row.
QString tabOrderFault(QWidget* window)
{
    // Compares each stop with the one before it and returns the first fault, or an empty string if
    // there is none. With fewer than two stops there is nothing to compare.
    const QList<QWidget*> stops = tabStops(window);
    for (int i = 1; i < stops.size(); ++i) {
        // Both rectangles are mapped to the window, since positions relative to different parents
        // could not be compared.
        const QRect a(stops[i - 1]->mapTo(window, QPoint(0, 0)), stops[i - 1]->size());
        const QRect b(stops[i]->mapTo(window, QPoint(0, 0)), stops[i]->size());
        // Two stops share a row when their heights overlap. A control at top 100 and 40 high has
        // its bottom at 139: a next stop at top 120 is in the same row and must not start further
        // left, while one at 150 is in a later row and passes.
        const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
        if (sameRow ? b.left() < a.left() : b.top() < a.top())
            return QStringLiteral("Tab goes from %1 to %2 against the reading order")
                .arg(stops[i - 1]->accessibleName().isEmpty() ? stops[i - 1]->objectName() : stops[i - 1]->accessibleName(),
                     stops[i]->accessibleName().isEmpty() ? stops[i]->objectName() : stops[i]->accessibleName());
    }
    return {};
}

// Audits the main window and every dialog on screen; at least one control must be focusable.
void checkScreen(shell::AppWindow& window, const char* where)
{
    QStringList faults;
    int focusable = 0;
    // Dialogs are top-level widgets of their own, so they are audited along with the main window.
    // The Tab order is read from the modal dialog when there is one, because Tab cannot leave it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            audit(QAccessible::queryAccessibleInterface(top), faults, focusable);
    const QString order = tabOrderFault(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &window);
    if (!order.isEmpty())
        faults << order;
    // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but its
    // remaining steps still run. The place name in the message tells which screen was at fault.
    QVERIFY2(faults.isEmpty(), qPrintable(QString(where) + ": " + faults.join("; ")));
    // Without this check, a screen whose accessibility tree is empty would pass with no faults at
    // all.
    QVERIFY2(focusable > 0, where);
}

// The main window as a screen reader meets it. Tests read its child count: 0 while a dialog hides
// the window, above 0 once the content is back in the tree.
QAccessibleInterface* frame(shell::AppWindow& window)
{
    return QAccessible::queryAccessibleInterface(&window);
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright it looks. Black gives 0 and white gives 1.
double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Allows 8 steps of difference in each channel: a red of 100 matches 108 but not 109. One channel
// further off is enough to tell the colours apart.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

// Focus can only be checked in an active window, because QApplication::focusWidget() is null while
// none is. Each test calls this before start(), so that the focus set by the first screen can take
// effect.
void showActive(shell::AppWindow& window)
{
    window.resize(960, 800);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// A store whose start opens the named screen.
void prepareStart(WindowFixture& f, const QString& start)
{
    // The stages build on each other: "notice" leaves the store as it is, "motivation" only
    // accepts the notice, and any other value also saves a profile. Its caregiver support is what
    // makes the start open the guide.
    if (start == "notice")
        return;
    f.data.setDisclaimerAccepted();
    if (start == "motivation")
        return;
    f.data.saveUserProfile(Json{{"userPath", "general"}, {"supportLevel", "caregiver"}});
}

} // namespace

// Each test fills its own store through a WindowFixture, then creates the window, activates it and
// calls start(). The fixture is declared before the window so that it is destroyed after it, as
// the window is built on the fixture's data, clock and speech. Steps that may need the event loop
// are awaited with the QTRY macros; a plain QCOMPARE right after a click demands that the change
// is already done when click() returns.
class AccessFlow : public QObject {
    Q_OBJECT

private slots:
    void everyScreenIsNamedAndFocusFollowsTheConvention()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        showActive(window);
        QCOMPARE(frame(window)->role(), QAccessible::Window); // a frame, not a filler
        window.start();
        auto* spinner = window.findChild<QWidget*>("app-loader")->findChild<QProgressBar*>();
        QCOMPARE(QAccessible::queryAccessibleInterface(spinner)->text(QAccessible::Name), QString("Caricamento in corso"));
        // Checked without waiting, while the loader is still the only screen; the notice appears
        // once the event loop runs.
        checkScreen(window, "loader");

        // The notice: focus inside it, nothing behind it in the tree.
        auto* notice = window.findChild<QDialog*>("first-run-disclaimer");
        QTRY_VERIFY(notice->isVisible());
        auto* check = window.findChild<QCheckBox*>("disclaimer-accept-checkbox");
        QTRY_COMPARE(QApplication::focusWidget(), check);
        QVERIFY(window.findChild<QWidget*>("app-loader")->isVisible()); // still painted behind
        // The loader is still visible as a widget, yet the frame must offer no children, or a
        // screen reader could wander behind the dialog.
        QCOMPARE(frame(window)->childCount(), 0);
        checkScreen(window, "notice");
        check->click();
        window.findChild<QPushButton*>("disclaimer-accept-btn")->click();

        // Choice screens: the first choice holds the focus; the page is named after its question.
        QCOMPARE(currentScreen(window), QString("motivation-select"));
        QVERIFY(frame(window)->childCount() > 0);
        auto* motivation = window.findChild<QWidget*>("motivation-select");
        QTRY_COMPARE(QApplication::focusWidget(), choice(window, "motivation-select", "word-retrieval"));
        QCOMPARE(motivation->accessibleName(), QString("Cosa ti porta qui?"));
        QCOMPARE(motivation->focusPolicy(), Qt::NoFocus);
        checkScreen(window, "motivation-select");
        choice(window, "motivation-select", "general")->click();
        // No wait here: the new page must have the focus by the time the click returns.
        QCOMPARE(QApplication::focusWidget(), choice(window, "support-select", "guided"));
        checkScreen(window, "support-select");
        choice(window, "support-select", "caregiver")->click();

        // The guide: every step puts the focus on its heading, which reads the step's title.
        auto* heading = window.findChild<QLabel*>("caregiver-guide-heading");
        auto* next = window.findChild<QPushButton*>("caregiver-guide-next");
        QStringList headings;
        // The heading is one and the same label on all five steps, so only a changed name shows
        // that the step moved on. Names already heard are collected, and a repeated one fails. The
        // fifth press of the button ends the guide and opens the dashboard.
        for (int step = 1; step <= 5; ++step) {
            QCOMPARE(currentScreen(window), QString("caregiver-guide"));
            QCOMPARE(QApplication::focusWidget(), heading);
            const QString name = QAccessible::queryAccessibleInterface(heading)->text(QAccessible::Name);
            QVERIFY(!name.isEmpty() && !headings.contains(name));
            headings << name;
            checkScreen(window, qPrintable("caregiver-guide step " + QString::number(step)));
            next->click();
        }

        // Home on a new profile: the first-observation banner leads, so its button takes the focus.
        QCOMPARE(currentScreen(window), QString("dashboard"));
        // Kept so that the toast check below can compare against the very same widget.
        auto* home = QApplication::focusWidget();
        QVERIFY(home);
        QCOMPARE(QAccessible::queryAccessibleInterface(home)->text(QAccessible::Name),
                 QString("Iniziamo l'osservazione guidata"));
        checkScreen(window, "dashboard");

        // The toast is a notification read by its text; the focus stays where it was.
        window.showToast("Voce disattivata.");
        auto* toast = window.findChild<QLabel*>("global-toast");
        QCOMPARE(QAccessible::queryAccessibleInterface(toast)->role(), QAccessible::Notification);
        QCOMPARE(QAccessible::queryAccessibleInterface(toast)->text(QAccessible::Name), QString("Voce disattivata."));
        QCOMPARE(QApplication::focusWidget(), home);
        checkScreen(window, "toast");
    }

    void dashboardWithFiguresAndOpenAreaPassesTheAudit()
    {
        WindowFixture f;
        f.data.setDisclaimerAccepted();
        // With the caregiver guide marked as shown, the start goes straight to the dashboard. The
        // saved session gives it figures to display, so the recommended exercise has the focus
        // here and not the first-observation banner.
        f.data.saveUserProfile(
            Json{{"userPath", "general"}, {"accessProfile", "oral-output-limited"}, {"caregiverGuideShown", true}});
        f.data.saveSession(Json{{"type", "naming"}, {"endedAt", "2026-06-15T11:00:00.000Z"}, {"durationSeconds", 300},
                                {"responses", Json::array({Json{{"isCorrect", true}, {"diaryTags", {"blocco"}}}})}});
        shell::AppWindow window(f.data, f.clock, f.speech);
        showActive(window);
        window.start();
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        QCOMPARE(QApplication::focusWidget(), window.findChild<QWidget*>("start-recommended-btn"));
        QTest::qWait(50); // the cards take their full height once the style sheet has polished them
        checkScreen(window, "dashboard");
        window.dashboard().openSection("section-supporti");
        QVERIFY(window.findChild<QWidget*>("dashboard-aac-panel")->isVisible());
        auto* scroll = window.findChild<QScrollArea*>("dashboard-scroll")->verticalScrollBar();
        QTRY_VERIFY(scroll->value() > 0); // the menu's way in shows the section asked for
        // The audit reads positions in the window, so it looks at the area from the top.
        scroll->setValue(0);
        // Lets the scroll and any layout it causes settle before positions are read.
        QTest::qWait(50);
        checkScreen(window, "dashboard with its area open");
    }

    void interruptedSessionOfferHidesTheWindowBehindIt()
    {
        WindowFixture f;
        f.data.setDisclaimerAccepted();
        f.data.saveUserProfile(Json{{"userPath", "general"}});
        // One answer out of six was given, so the session counts as interrupted and the start
        // offers to resume it.
        const Json pending{{"type", "naming"}, {"targetCount", 6}, {"startedAt", "2026-06-15T14:00:00.000Z"},
                           {"responses", Json::array({Json::object()})}};
        f.data.savePendingSession(&pending);
        shell::AppWindow window(f.data, f.clock, f.speech);
        showActive(window);
        window.start();
        QMessageBox* box = nullptr;
        // The box does not exist yet when start() returns, so the lookup itself is repeated until
        // it finds one.
        QTRY_VERIFY((box = window.findChild<QMessageBox*>("recovery-confirm")) != nullptr);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(frame(window)->childCount(), 0);
        checkScreen(window, "interrupted-session offer");
        box->findChild<QPushButton*>("recovery-no")->click();
        // Refusing the offer must bring the window back into the accessibility tree, not just
        // close the box.
        QTRY_VERIFY(frame(window)->childCount() > 0);
        QCOMPARE(currentScreen(window), QString("dashboard"));
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        QCOMPARE(QApplication::focusWidget()->accessibleName().isEmpty()
                     ? qobject_cast<QLabel*>(QApplication::focusWidget())->text()
                     : QApplication::focusWidget()->accessibleName(),
                 QString("Iniziamo l'osservazione guidata"));
    }

    void aChoiceThatCannotBeSavedKeepsTheFocus()
    {
        WindowFixture f;
        prepareStart(f, "motivation");
        shell::AppWindow window(f.data, f.clock, f.speech);
        showActive(window);
        window.start();
        QTRY_COMPARE(currentScreen(window), QString("motivation-select"));
        // The first choice already holds the focus, so Return picks it. On the next screen one Tab
        // leads from the first choice to the caregiver one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(currentScreen(window), QString("support-select"));
        auto* caregiver = choice(window, "support-select", "caregiver");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), caregiver);

        // Another connection holds the write lock, so the save cannot commit.
        sqlite3* blocker = nullptr;
        // Opens the same database file the window uses, through a second connection.
        QCOMPARE(sqlite3_open((f.dir.path() + "/" + QString::fromStdString(kStoreFileName)).toUtf8().constData(), &blocker),
                 SQLITE_OK);
        // BEGIN EXCLUSIVE takes the lock at once, not at the first write. With a busy timeout of 0
        // the blocker fails straight away if it cannot have it, which the comparison would show.
        QCOMPARE(sqlite3_exec(blocker, "PRAGMA busy_timeout=0; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // The save has to be tried within this key press. The lock is released on the next line,
        // so a save put off until later would succeed and the test would no longer see a failure.
        QTest::keyClick(caregiver, Qt::Key_Return);
        sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(blocker);

        // The message is read out; the user is left on the choice to try again.
        auto* toast = window.findChild<QLabel*>("global-toast");
        QVERIFY(toast->isVisible());
        QCOMPARE(QAccessible::queryAccessibleInterface(toast)->text(QAccessible::Name),
                 QString("Non è stato possibile salvare la scelta. Riprova."));
        QCOMPARE(currentScreen(window), QString("support-select"));
        QCOMPARE(QApplication::focusWidget(), caregiver);
    }

    // Each row is one key press: where to start, how far to go in the guide, which widget gets the
    // key, and what must be on screen afterwards. Enum values are cast to int because QTest
    // compares the type of a value with the type of its column.
    void keysActivateAndGoBack_data()
    {
        QTest::addColumn<QString>("start");    // the screen the start opens
        QTest::addColumn<int>("stepsBefore");  // "Avanti" presses before the key
        QTest::addColumn<QString>("target");   // objectName, or "choice" for the first choice
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("screen");   // the screen after the key
        QTest::addColumn<QString>("counter");  // the guide's counter after the key, when on the guide

        const int none = Qt::NoModifier;
        const int keypad = Qt::KeypadModifier;
        QTest::newRow("Return on the notice's button") << "notice" << 0 << "disclaimer-accept-btn" << int(Qt::Key_Return) << none << "motivation-select" << "";
        QTest::newRow("space on the notice's button") << "notice" << 0 << "disclaimer-accept-btn" << int(Qt::Key_Space) << none << "motivation-select" << "";
        QTest::newRow("Return on a choice") << "motivation" << 0 << "choice" << int(Qt::Key_Return) << none << "support-select" << "";
        // The keypad's Enter is a different key from Return and carries the keypad modifier, so it
        // needs a row of its own.
        QTest::newRow("keypad Enter on a choice") << "motivation" << 0 << "choice" << int(Qt::Key_Enter) << keypad << "support-select" << "";
        QTest::newRow("space on a choice") << "motivation" << 0 << "choice" << int(Qt::Key_Space) << none << "support-select" << "";
        QTest::newRow("Shift+Return does not press") << "motivation" << 0 << "choice" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "motivation-select" << "";
        QTest::newRow("Return on Avanti") << "guide" << 0 << "caregiver-guide-next" << int(Qt::Key_Return) << none << "caregiver-guide" << "2 di 5";
        QTest::newRow("space on Avanti") << "guide" << 0 << "caregiver-guide-next" << int(Qt::Key_Space) << none << "caregiver-guide" << "2 di 5";
        // Two presses of Avanti lead from step 1 to step 3, so going back once must show "2 di 5".
        // The Escape row below uses the same numbers.
        QTest::newRow("Return on Indietro") << "guide" << 2 << "caregiver-guide-prev" << int(Qt::Key_Return) << none << "caregiver-guide" << "2 di 5";
        QTest::newRow("Escape goes back a step") << "guide" << 2 << "" << int(Qt::Key_Escape) << none << "caregiver-guide" << "2 di 5";
        QTest::newRow("Escape on the first step stays") << "guide" << 0 << "" << int(Qt::Key_Escape) << none << "caregiver-guide" << "1 di 5";
        // Four presses reach step 5, the last, where the same button ends the guide.
        QTest::newRow("Return on Inizia ends the guide") << "guide" << 4 << "caregiver-guide-next" << int(Qt::Key_Return) << none << "dashboard" << "";
        QTest::newRow("Escape on the notice keeps it") << "notice" << 0 << "" << int(Qt::Key_Escape) << none << "notice" << "";
    }
    void keysActivateAndGoBack()
    {
        QFETCH(QString, start);
        QFETCH(int, stepsBefore);
        QFETCH(QString, target);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, screen);
        QFETCH(QString, counter);

        WindowFixture f;
        prepareStart(f, start);
        shell::AppWindow window(f.data, f.clock, f.speech);
        showActive(window);
        window.start();
        auto* notice = window.findChild<QDialog*>("first-run-disclaimer");
        // The box is ticked for every notice row, so the Escape row also shows that a ticked box
        // alone does not let the notice go.
        if (start == "notice") {
            QTRY_VERIFY(notice->isActiveWindow());
            window.findChild<QCheckBox*>("disclaimer-accept-checkbox")->click();
        } else {
            QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        }
        for (int i = 0; i < stepsBefore; ++i)
            window.findChild<QPushButton*>("caregiver-guide-next")->click();

        // An empty target sends the key to whatever has the focus, as a user pressing Escape
        // would. The other rows name a widget, which is then given the focus first.
        QWidget* receiver = target == "choice" ? choice(window, "motivation-select", "word-retrieval")
            : target.isEmpty()                 ? QApplication::focusWidget()
                                               : window.findChild<QWidget*>(target);
        QVERIFY(receiver);
        receiver->setFocus(Qt::TabFocusReason);
        QTest::keyClick(receiver, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        // "notice" is a dialog and not a screen of the window, so it is checked by its visibility
        // and the test ends here. Without the short wait, the check could pass before the dialog
        // had even reacted to Escape.
        if (screen == "notice") {
            QTest::qWait(50); // a rejected notice comes back on the next turn of the loop
            QTRY_VERIFY(notice->isVisible());
            return;
        }
        QTRY_VERIFY(!notice->isVisible());
        QCOMPARE(currentScreen(window), screen);
        // Rows that end outside the guide leave the counter empty, as there is nothing to compare.
        if (!counter.isEmpty())
            QCOMPARE(window.findChild<QLabel*>("caregiver-guide-counter")->text(), counter);
    }

    void focusRingStandsOutInEveryTheme_data()
    {
        QTest::addColumn<QString>("preference");
        QTest::newRow("light") << "light";
        QTest::newRow("auto") << "auto";
        QTest::newRow("dark") << "dark";
    }
    void focusRingStandsOutInEveryTheme()
    {
        QFETCH(QString, preference);
        WindowFixture f;
        prepareStart(f, "guide");
        // Stored before the window is created, so that the window starts with this preference.
        f.data.preferences().set(shell::kThemePreferenceKey, preference.toStdString());
        shell::AppWindow window(f.data, f.clock, f.speech);
        showActive(window);
        window.start();
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        window.findChild<QPushButton*>("caregiver-guide-next")->click(); // "Indietro" usable from step 2

        // "auto" ends up as one of the two themes, so the expected colours follow the theme the
        // window really took, not the preference.
        const std::string theme = window.findChild<QWidget*>("app-root")->property("theme").toString().toStdString();
        const shell::ThemeColours& c = theme == "dark" ? shell::darkColours() : shell::lightColours();
        const QColor ring(c.focusRing);
        // The surfaces a focused control can sit on: the page, the cards and dialogs, focus mode.
        for (const char* surface : {c.background, c.surfaceStrong, c.surface, c.secondary})
            QVERIFY2(contrast(ring, QColor(surface)) >= 3.0, surface);

        const char* controls[] = {"caregiver-guide-next", "caregiver-guide-prev", "caregiver-guide-heading", "menu-toggle"};
        for (const char* name : controls) {
            auto* widget = window.findChild<QWidget*>(name);
            QVERIFY2(widget, name);
            // Grabbed from the window, so what lies behind the control is painted too.
            const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            // The control may already have the focus, as the guide's heading does after a step,
            // and the first picture must show it without the ring.
            widget->clearFocus();
            const QImage before = window.grab(area).toImage();
            widget->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY2(widget->hasFocus(), name);
            const QImage after = window.grab(area).toImage();
            // Halfway down the left side, away from the corners, where a rounded border would let
            // the background through.
            const int y = after.height() / 2;
            // One logical pixel inside the edge, scaled to the picture: pixel 1 at a ratio of 1,
            // pixel 2 at a ratio of 2.
            const int edge = int(std::lround(1 * after.devicePixelRatio()));
            const QColor border = after.pixelColor(edge, y);
            QVERIFY2(near(border, ring), qPrintable(QString("%1: the edge reads %2, not the ring %3")
                                                        .arg(name, border.name(), ring.name())));
            // A control whose ordinary border had the ring's colour would pass the check above
            // without showing any change on focus.
            QVERIFY2(!near(before.pixelColor(edge, y), ring), qPrintable(QString(name) + ": the ring shows without focus"));
            // Inside the ring: the control's own fill, or the page under a heading.
            const QColor fill = after.pixelColor(int(std::lround(5 * after.devicePixelRatio())), y);
            QVERIFY2(contrast(ring, fill) >= 3.0,
                     qPrintable(QString("%1: ring %2 on fill %3 is %4:1")
                                    .arg(name, ring.name(), fill.name())
                                    .arg(contrast(ring, fill), 0, 'f', 2)));
        }
    }

    void exerciseScreensAreNamedAndKeyboardReachable()
    {
        WindowFixture f;
        f.data.init();
        f.data.setDisclaimerAccepted();
        // Guided support, unlike caregiver, leads to the dashboard without passing through the
        // guide.
        f.data.saveUserProfile(Json{{"userPath", "general"}, {"supportLevel", "guided"}});
        shell::AppWindow window(f.data, f.clock, f.speech);
        showActive(window);
        window.start();
        QTRY_COMPARE(currentScreen(window), QString("dashboard"));
        window.findChild<QPushButton*>("writing-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-writing"));
        QTRY_COMPARE(QApplication::focusWidget(), window.findChild<QWidget*>("writing-answer-input"));
        checkScreen(window, "exercise-writing");
        // Looked up inside the exercise's own screen, as are the naming buttons below, so that a
        // button of another page cannot be found by mistake.
        window.findChild<QWidget*>("exercise-writing")->findChild<QPushButton*>("exercise-writing-home")->click();
        window.findChild<QPushButton*>("naming-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-naming"));
        QTRY_COMPARE(QApplication::focusWidget(), window.findChild<QWidget*>("manual-answer-input"));
        checkScreen(window, "exercise-naming");
        auto* naming = window.findChild<QWidget*>("exercise-naming");
        // Skipping closes the item and changes which controls are on offer, so the same screen is
        // audited a second time in that state.
        naming->findChild<QPushButton*>("skip-btn")->click();
        checkScreen(window, "exercise-naming, item closed");
        naming->findChild<QPushButton*>("exercise-naming-home")->click();
        QCOMPARE(currentScreen(window), QString("dashboard"));
    }

    void namingBoardsAndMicrophoneFollowTheReadingOrder()
    {
        // The two access profiles show opposite controls: the standard one has the microphone and
        // no boards, the augmentative one has both boards and no microphone. Each pass uses a new
        // store and window, so nothing carries over.
        for (const char* access : {"standard-guided", "high-support-augmentative"}) {
            WindowFixture f;
            f.data.init();
            f.data.setDisclaimerAccepted();
            f.data.saveUserProfile(Json{{"userPath", "general"}, {"supportLevel", "guided"}, {"voiceSupport", "preferred"},
                                        {"accessProfile", access}});
            shell::AppWindow window(f.data, f.clock, f.speech);
            // Set before start(), so the exercise finds it when it opens. NoCapture stands in for
            // a real device, which the machine running the test may not have.
            window.exercises().setMicrophone(std::make_unique<NoCapture>(), {});
            showActive(window);
            window.start();
            QTRY_COMPARE(currentScreen(window), QString("dashboard"));
            window.findChild<QPushButton*>("naming-card")->click();
            QCOMPARE(currentScreen(window), QString("exercise-naming"));
            auto* naming = window.findChild<QWidget*>("exercise-naming");
            const bool augmentative = std::string(access) == "high-support-augmentative";
            QCOMPARE(naming->findChild<QWidget*>("mic-btn")->isVisible(), !augmentative);
            QCOMPARE(naming->findChild<QWidget*>("naming-caa-board")->isVisible(), augmentative);
            QCOMPARE(naming->findChild<QWidget*>("naming-quick-board")->isVisible(), augmentative);
            QTRY_COMPARE(QApplication::focusWidget(), naming->findChild<QWidget*>("manual-answer-input"));
            QTest::qWait(50); // the boards' new buttons are laid out
            checkScreen(window, access);
            naming->findChild<QPushButton*>("skip-btn")->click();
            QTest::qWait(50);
            // The joined text is a temporary that lives until checkScreen() returns, so passing
            // its c_str() is fine as long as the pointer is not kept.
            checkScreen(window, (std::string(access) + ", item closed").c_str());
        }
    }
};

// Creates the QApplication the widgets need and runs the private slots as tests. The moc file is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same file.
QTEST_MAIN(AccessFlow)
#include "access_flow.moc"
