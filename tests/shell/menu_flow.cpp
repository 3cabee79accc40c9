// The top bar's menu, the theme switch, the voice switch and the information page, driven through
// the real widgets on the offscreen platform.
#include "engine/microphone.h"
#include "records/data_service.h"
#include "shell/app_window.h"
#include "shell/exercise_flow.h"
#include "shell/open_url.h"
#include "window_fixture.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <tuple>

using namespace nomeva;

namespace {

// May be null when no widget has the focus. The keyboard tests read it afresh after each key,
// because the key itself may have moved the focus.
QWidget* focused()
{
    return QApplication::focusWidget();
}

// The three theme buttons share one object name, so their theme value is added to tell them apart,
// as in "theme-opt/dark". A widget without that value ends in a bare slash, as in "menu-close/".
QString focusedName()
{
    return focused() ? focused()->objectName() + "/" + focused()->property("dataTheme").toString() : QString("(none)");
}

// Sends the key to whichever widget has the focus, as a keyboard would, so Tab and Return go
// through the window's real focus handling. Some widget must have the focus before the call.
void press(Qt::Key key)
{
    QTest::keyClick(focused(), key);
}

// One session stored, so home shows its full layout with the collapsible area.
void addSession(WindowFixture& f, shell::AppWindow& window)
{
    f.data.saveSession(Json{{"type", "naming"}, {"startedAt", "2026-06-15T10:58:00.000Z"},
                            {"endedAt", "2026-06-15T11:00:00.000Z"}, {"durationSeconds", 75},
                            {"responses", Json::array({Json{{"isCorrect", true}, {"exerciseType", "naming"}}})}});
    // The session is written straight to the store, so home is shown again to take it in.
    window.navigator().goHome();
}

// Searches by value because the object name is the same for the three buttons. Returns null when
// no button carries the value.
QPushButton* themeButton(shell::AppWindow& window, const char* value)
{
    for (auto* b : window.findChildren<QPushButton*>("theme-opt"))
        if (b->property("dataTheme").toString() == value)
            return b;
    return nullptr;
}

} // namespace

// Receives the addresses the desktop would have opened.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    // The desktop service calls this slot by its name, given as text in initTestCase(), so
    // renaming it here alone would break the link.
    void open(const QUrl& url) { urls << url.toString(); }
};

// Each slot opens a window on its own store, except the address table, which needs none. They
// share links_, which records across slots, so a slot that reads it clears it first.
class MenuFlow : public QObject {
    Q_OBJECT

    LinkCatcher links_;

private slots:
    void initTestCase()
    {
        // The refused schemes are caught as well. An address let through by mistake then lands in
        // the list and fails a check, instead of opening something on the machine that runs the
        // test.
        for (const char* scheme : {"http", "https", "mailto", "tel", "file", "javascript", "ftp", "ms-settings", "smb"})
            QDesktopServices::setUrlHandler(scheme, &links_, "open");
    }

    void cleanupTestCase()
    {
        // The handlers point at links_, so they are taken off before that object is destroyed with
        // the test class. The list must match the one in initTestCase().
        for (const char* scheme : {"http", "https", "mailto", "tel", "file", "javascript", "ftp", "ms-settings", "smb"})
            QDesktopServices::unsetUrlHandler(scheme);
    }

    // Checks both sides of the keyboard path: a closed panel takes no focus, and an open one can
    // be walked from its close button to its last entry.
    void everyEntryIsReachableByKeyboardAndEscapeCloses()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window);
        auto* toggle = window.findChild<QPushButton*>("menu-toggle");
        auto* panel = window.findChild<QWidget*>("menu-dropdown");
        QVERIFY(toggle && panel);
        QVERIFY(!panel->isVisible());
        QCOMPARE(toggle->property("ariaExpanded").toString(), QString("false"));

        // Closed, the panel is out of the Tab chain.
        toggle->setFocus();
        // Twelve steps are more than the panel's nine entries after the close button, and the
        // focus is checked after each one, so a single entry left in the chain would be noticed if
        // the walk reached it.
        for (int i = 0; i < 12; ++i) {
            press(Qt::Key_Tab);
            QVERIFY2(!panel->isAncestorOf(focused()), qPrintable(focusedName()));
        }

        toggle->setFocus();
        press(Qt::Key_Return);
        QVERIFY(panel->isVisible());
        QVERIFY(window.findChild<QWidget*>("menu-backdrop")->isVisible());
        QCOMPARE(toggle->property("ariaExpanded").toString(), QString("true"));
        // Opening moves the focus into the panel, onto its close button, which is why the list
        // below starts with the entry after it.
        QCOMPARE(focusedName(), QString("menu-close/"));
        QCOMPARE(focused()->accessibleName(), QString("Chiudi menu"));
        // This is the expected Tab order, so an entry added to or moved within the panel has to be
        // changed here too. The version label comes last.
        const QStringList order{"menu-disclaimer/", "menu-progressi/", "menu-report-pdf/", "menu-profilo/",
                                "menu-supporti/",   "theme-opt/light", "theme-opt/auto",   "theme-opt/dark",
                                "app-version/"};
        for (const auto& expected : order) {
            press(Qt::Key_Tab);
            QCOMPARE(focusedName(), expected);
        }
        auto* version = window.findChild<QLabel*>("app-version");
        QCOMPARE(version->text(), QString("v1.0.0 · ed4e4d9"));
        QCOMPARE(version->toolTip(), QString("Versione installata"));
        // Keyboard selection is what gives a label a place in the Tab order, and it lets the
        // version be copied without a mouse.
        QVERIFY(version->textInteractionFlags() & Qt::TextSelectableByKeyboard);

        press(Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        // Escape gives the focus back to the button that opened the menu, so the keyboard user
        // does not lose their place.
        QCOMPARE(focused(), toggle);
        QCOMPARE(toggle->property("ariaExpanded").toString(), QString("false"));
        QCOMPARE(currentScreen(window), QString("dashboard"));

        // Escape with the menu closed changes nothing.
        press(Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        QCOMPARE(currentScreen(window), QString("dashboard"));
    }

    // Goes through the entries in one window, so each part starts from where the last one ended.
    // The closing clicks come at the end, when the reports have been hidden.
    void entriesOpenTheirPlacesAndOutsideClicksClose()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window);
        addSession(f, window);
        auto* toggle = window.findChild<QPushButton*>("menu-toggle");
        auto* panel = window.findChild<QWidget*>("menu-dropdown");
        // Expects a closed menu, since Return on the toggle would close an open one. A failed
        // QVERIFY in here returns from the lambda and not from the slot; the test is still marked
        // as failed.
        const auto openAndPress = [&](const char* id) {
            toggle->setFocus();
            press(Qt::Key_Return);
            QVERIFY(panel->isVisible());
            auto* entry = window.findChild<QPushButton*>(id);
            entry->setFocus();
            press(Qt::Key_Return);
        };

        openAndPress("menu-disclaimer");
        QVERIFY(!panel->isVisible());
        QCOMPARE(currentScreen(window), QString("about-page"));
        auto* about = window.findChild<QWidget*>("about-page");
        QStringList texts;
        // text() returns a label's source, bold tags included, which is why two of the expected
        // strings contain them.
        for (auto* l : about->findChildren<QLabel*>())
            texts << l->text();
        const QString all = texts.join("\n");
        for (const char* expected : {"Avvertenza importante", "La tua palestra quotidiana per le parole",
                                     "6 domini di esercizio", "Fondamenti scientifici", "I tuoi dati",
                                     "<b>Big CACTUS Trial</b> (2019)", "<b>Linee guida ESO 2025</b> —"})
            QVERIFY2(all.contains(QString::fromUtf8(expected)), expected);
        // The two links open texts shipped with the program, inside the window; nothing leaves.
        links_.urls.clear();
        auto* legal = window.findChild<QWidget*>("legal-page");
        auto* heading = window.findChild<QLabel*>("legal-heading");
        for (const auto& [link, title, mentions] :
             {std::tuple{"about-terms-link", "Termini di Servizio", "dispositivo medico"},
              std::tuple{"about-privacy-link", "Privacy Policy", "it.nomeva.app"}}) {
            auto* button = window.findChild<QPushButton*>(link);
            QCOMPARE(button->text(), QString(title));
            // At the foot of the page, under the data note.
            QVERIFY(button->geometry().top() > window.findChild<QWidget*>("about-data")->geometry().bottom());
            button->setFocus();
            press(Qt::Key_Return);
            QCOMPARE(currentScreen(window), QString("legal-page"));
            QCOMPARE(heading->text(), QString(title));
            // The focus goes to the heading, so a screen reader or keyboard user starts at the top
            // of the new text.
            QCOMPARE(focused(), heading);
            QString text;
            // findChildren() also returns hidden labels, so those are passed over; only paragraphs
            // on show count towards the text.
            for (auto* p : legal->findChildren<QLabel*>("legal-paragraph"))
                if (p->isVisible()) {
                    // Plain text is shown literally, so a character that looks like markup in the
                    // legal text is not interpreted.
                    QCOMPARE(p->textFormat(), Qt::PlainText);
                    QVERIFY(!p->text().trimmed().isEmpty());
                    text += p->text() + "\n";
                }
            // Each text has to contain a phrase of its own, so a page with the right heading over
            // an empty body would fail.
            QVERIFY2(text.contains(mentions), link);
            // Back returns to the information page, once with the button and once with Escape.
            if (QString(link) == "about-terms-link")
                window.findChild<QPushButton*>("legal-back-btn")->click();
            else
                press(Qt::Key_Escape);
            QCOMPARE(currentScreen(window), QString("about-page"));
        }
        // The list was cleared before the loop, so an empty one shows that neither link reached
        // the desktop.
        QVERIFY(links_.urls.isEmpty());
        // Escape is the page's back.
        press(Qt::Key_Escape);
        QCOMPARE(currentScreen(window), QString("dashboard"));

        // These three entries do not change the screen. They stay on the dashboard and must show
        // the collapsible area and the section asked for, which needs the session stored at the
        // top.
        for (const auto& [entry, section] : {std::pair{"menu-progressi", "section-progressi"},
                                             std::pair{"menu-profilo", "section-profilo"},
                                             std::pair{"menu-supporti", "section-supporti"}}) {
            openAndPress(entry);
            QVERIFY(!panel->isVisible());
            QCOMPARE(currentScreen(window), QString("dashboard"));
            QVERIFY(window.findChild<QWidget*>("dashboard-details")->isVisible());
            QVERIFY(window.findChild<QWidget*>(section)->isVisible());
        }

        QVERIFY(!window.findChild<QWidget*>("pdf-report-overlay"));
        openAndPress("menu-report-pdf");
        // A QPointer turns null by itself when its widget is destroyed, which makes it possible
        // below to wait for the old report to go.
        QPointer<QWidget> report = window.findChild<QWidget*>("pdf-report-overlay");
        QVERIFY(report && report->isVisible());
        // Hiding leaves the widget in place, so the next request finds an old report still there.
        report->hide();
        // The caregiver centre's button opens the same report afresh.
        window.findChild<QPushButton*>("caregiver-pdf-btn")->click();
        // The old report may be deleted only when the event loop runs. Without this wait,
        // findChild() could return the old widget and the check on the new one would prove
        // nothing.
        QTRY_VERIFY(!report);
        report = window.findChild<QWidget*>("pdf-report-overlay");
        QVERIFY(report && report->isVisible());
        report->hide();

        // A press on the backdrop closes; so does one on the bare top bar.
        toggle->click();
        QVERIFY(panel->isVisible());
        auto* backdrop = window.findChild<QWidget*>("menu-backdrop");
        // Ten pixels from the left and bottom edges, a spot chosen on the backdrop itself. The
        // event goes straight to that widget.
        QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(10, backdrop->height() - 10));
        QVERIFY(!panel->isVisible());
        toggle->click();
        QVERIFY(panel->isVisible());
        // The title is a plain label with no action of its own, so the press has to be noticed by
        // the menu for the panel to close.
        QTest::mouseClick(window.findChild<QLabel*>("brand-title"), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        // A press inside the panel keeps it open.
        toggle->click();
        QTest::mouseClick(window.findChild<QLabel*>("app-version"), Qt::LeftButton);
        QVERIFY(panel->isVisible());
    }

    // The choice passes from one window to the next through the preference file alone: the first
    // window is gone when the second is built, and the second gets a new PreferenceStore.
    void aThemeChoiceSurvivesARestartOnTheSameFolder()
    {
        WindowFixture f;
        {
            shell::AppWindow window(f.data, f.clock, f.speech);
            openHome(f, window);
            auto* root = window.findChild<QWidget*>("app-root");
            QCOMPARE(root->property("theme").toString(), QString("light"));
            // The starting choice is automatic while the theme on the root is light: the choice
            // and the theme it leads to are kept apart.
            QCOMPARE(themeButton(window, "auto")->property("active").toBool(), true);
            window.findChild<QPushButton*>("menu-toggle")->click();
            auto* dark = themeButton(window, "dark");
            dark->setFocus();
            press(Qt::Key_Return);
            QCOMPARE(root->property("theme").toString(), QString("dark"));
            // Choosing a theme leaves the menu open, so another can be tried straight away.
            QVERIFY(window.findChild<QWidget*>("menu-dropdown")->isVisible());
            QCOMPARE(dark->property("active").toBool(), true);
            QCOMPARE(themeButton(window, "auto")->property("active").toBool(), false);
            QCOMPARE(window.property("themeColour").toString(), QString("#0a2844"));
        }
        // A new window over the same folder: dark before it is ever shown.
        PreferenceStore preferences{std::filesystem::path(f.dir.path().toStdString()) / kPreferencesFileName};
        DataService data{f.store, preferences, f.clock};
        shell::AppWindow again(data, f.clock, f.speech);
        // The window is never shown here, so the constructor alone must have applied the theme.
        // Otherwise a light window could flash before the dark one.
        QVERIFY(!again.isVisible());
        QCOMPARE(again.findChild<QWidget*>("app-root")->property("theme").toString(), QString("dark"));
        QVERIFY(again.styleSheet().contains("#0f172a"));
        QCOMPARE(themeButton(again, "dark")->property("active").toBool(), true);
    }

    // Switches the application's palette between light and dark and checks that the root follows
    // while the choice is automatic, then that it stops following once a theme is fixed.
    void theAutomaticThemeFollowsTheSystem()
    {
        // The palette found at the start serves as the light one and is also what gets put back at
        // the end.
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        // A dark window colour with light text is what marks this palette as dark; the other
        // colours stay as they were.
        dark.setColor(QPalette::Window, QColor("#111111"));
        dark.setColor(QPalette::WindowText, QColor("#eeeeee"));
        // The system switches scheme; Qt tells the application once its event loop runs, which a
        // test does not start, so the notice is delivered here as Qt would.
        const auto systemUses = [](const QPalette& palette) {
            QApplication::setPalette(palette);
            QEvent changed(QEvent::ApplicationPaletteChange);
            QCoreApplication::sendEvent(qApp, &changed);
        };
        // Set before the window is built, so the constructor has to read the current scheme by
        // itself, without a change notice.
        systemUses(dark);
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        auto* root = window.findChild<QWidget*>("app-root");
        QCOMPARE(root->property("theme").toString(), QString("dark")); // before the first paint
        openHome(f, window);
        systemUses(light);
        QCOMPARE(root->property("theme").toString(), QString("light"));
        systemUses(dark);
        QCOMPARE(root->property("theme").toString(), QString("dark"));

        // A fixed choice ignores the system.
        window.menu().toggleMenu();
        window.menu().chooseTheme("light");
        QCOMPARE(root->property("theme").toString(), QString("light"));
        // The system is already dark at this point, so the notice is repeated to show that it no
        // longer alters the fixed light theme.
        systemUses(dark);
        QCOMPARE(root->property("theme").toString(), QString("light"));
        // The palette belongs to the whole application, so it is put back for the slots that run
        // after this one.
        systemUses(light);
    }

    // Follows one setting through its full path: the button's text and state, the saved profile,
    // the toast, and the microphone button on the naming screen, first switched on and then off.
    void theVoiceSwitchSavesTellsAndReachesTheNamingScreen()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        // The object is moved in, so the window side owns it from here on. It is set before the
        // naming screen opens, since that is where the microphone button appears.
        window.exercises().setMicrophone(std::make_unique<NoCapture>(), {});
        openHome(f, window);
        addSession(f, window);
        window.menu().toggleMenu();
        window.menu().activate("menu-profilo");
        auto* voice = window.findChild<QPushButton*>("toggle-voice-btn");
        QVERIFY(voice->isVisible());
        QCOMPARE(voice->text(), QString("🎤 Attiva voce per la denominazione"));
        QCOMPARE(voice->property("ariaPressed").toString(), QString("false"));
        QVERIFY(window.findChild<QLabel*>("voice-toggle-note")->isVisible());

        voice->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(voice->text(), QString("🎤 Voce attiva — tocca per disattivare"));
        QCOMPARE(voice->property("ariaPressed").toString(), QString("true"));
        // Switching on saves "optional" and switching off saves "avoid", so after the first press
        // the profile holds a definite answer either way.
        QCOMPARE(f.data.getUserProfile()->at("voiceSupport"), "optional");
        auto* toast = window.findChild<QLabel*>("global-toast");
        QTRY_VERIFY(toast->isVisible());
        QCOMPARE(toast->text(), QString("Voce attivata: il microfono compare negli esercizi di Denominazione."));
        QCOMPARE(toast->property("kind").toString(), QString("error"));

        window.findChild<QPushButton*>("naming-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-naming"));
        QVERIFY(window.findChild<QWidget*>("mic-btn")->isVisible());
        // Leaves the exercise first, because the switch is on the dashboard.
        window.navigator().goHome();

        window.menu().toggleMenu();
        window.menu().activate("menu-profilo");
        // The same button pointer is used again after a visit to the exercise, so this relies on
        // the dashboard keeping its switch and not building a new one.
        voice->click();
        QCOMPARE(f.data.getUserProfile()->at("voiceSupport"), "avoid");
        QCOMPARE(toast->text(), QString("Voce disattivata."));
        window.findChild<QPushButton*>("naming-card")->click();
        QCOMPARE(currentScreen(window), QString("exercise-naming"));
        // The naming screen is opened a second time in the same window, so it has to read the
        // setting again and hide the button it showed before.
        QVERIFY(!window.findChild<QWidget*>("mic-btn")->isVisible());
    }

    void aReportThatCannotBeBuiltSaysWhy()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window);
        // Replaces the step that gathers the report's data. The exception's text becomes the end
        // of the message in the box, so it must reach the user unchanged.
        window.menu().buildBundle = []() -> Json { throw std::runtime_error("dati non leggibili"); };
        window.menu().toggleMenu();
        window.menu().activate("menu-report-pdf");
        QMessageBox* box = nullptr;
        // The box may appear only after the event loop has run, so the search is repeated until it
        // exists and is visible.
        QTRY_VERIFY((box = window.findChild<QMessageBox*>("report-error")) && box->isVisible());
        QCOMPARE(box->text(), QString("Errore nel report: dati non leggibili"));
        // The failure comes before a report is shown, so no empty overlay may be left behind.
        QVERIFY(!window.findChild<QWidget*>("pdf-report-overlay"));
        box->close();
    }

    void onlyWebMailAndTelephoneAddressesLeave()
    {
        const struct {
            const char* url;
            bool opened;
        } cases[] = {
            {"https://example.org/a", true},   {"http://example.org", true},   {"HTTPS://EXAMPLE.ORG", true},
            {"mailto:cura@example.org", true}, {"tel:+390612345678", true},    {"file:///etc/passwd", false},
            {"javascript:alert(1)", false},    {"ftp://example.org/x", false}, {"https://", false},
            {"", false},                       {"ms-settings:privacy", false}, {"smb://server/share", false},
            {"mailto:", false},                {"/etc/passwd", false},         {"example.org", false},
        };
        for (const auto& c : cases) {
            links_.urls.clear();
            // An empty text means the address was passed on; otherwise it is the message for the
            // user. The two checks below tie that answer to the number of addresses caught, 1 or
            // 0.
            const std::string status = shell::openUrl(c.url);
            QVERIFY2(status.empty() == c.opened, c.url);
            QVERIFY2(links_.urls.size() == (c.opened ? 1 : 0), c.url);
            if (!c.opened)
                QVERIFY2(status.find("non può essere aperto") != std::string::npos, c.url);
        }
    }

    // The same refusal, taken through the window: the text that openUrl() returns to its caller
    // has to reach the user in the toast.
    void aRefusedLinkShowsWhy()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        openHome(f, window);
        links_.urls.clear();
        window.openLink("file:///etc/passwd");
        QVERIFY(links_.urls.isEmpty());
        auto* toast = window.findChild<QLabel*>("global-toast");
        QTRY_VERIFY(toast->isVisible());
        QVERIFY(toast->text().contains("non può essere aperto"));
    }
};

QTEST_MAIN(MenuFlow)
#include "menu_flow.moc"
