// Export and import from the dashboard's panel, with the file dialogs answered by the test.
#include "engine/export_panel.h"
#include "records/data_exchange.h"
#include "records/data_service.h"
#include "shell/app_window.h"
#include "exchange_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

using namespace nomeva;

namespace {

// A window on the fixture store whose dialogs the test answers, started on the dashboard.
struct Started {
    // The store is filled and the scripted dialogs are set before start(), so the window finds an
    // accepted notice and a profile and can go on to the dashboard. The dialogs must be in place
    // before an export or import button is pressed, because the answers come from them.
    Started()
    {
        fillStore(f);
        window.setExchangeFiles(&files);
        window.show();
        window.start();
    }
    // Declaration order matters: the window is built from f.data, f.clock and f.speech and is
    // handed a pointer to files. Being last, it is also destroyed first, while what it refers to
    // still exists.
    WindowFixture f;
    ScriptedFiles files;
    shell::AppWindow window{f.data, f.clock, f.speech};
};

// Reads in binary mode, so line ends come back exactly as written and the text can be compared
// byte for byte. A file that cannot be opened gives an empty string, which then fails the
// comparison.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QString status(shell::AppWindow& window)
{
    return window.findChild<QLabel*>("export-status")->text();
}

// An unset property reads as an empty string, so a missing state shows up as a failed comparison
// and not as a crash.
QString statusState(shell::AppWindow& window)
{
    return window.findChild<QLabel*>("export-status")->property("state").toString();
}

// Returns null when the window has no button with this id, so a caller that wraps the call in
// QVERIFY also checks that the button exists. click() runs the connected slots before it returns,
// but does nothing on a disabled button.
QPushButton* press(shell::AppWindow& window, const char* id)
{
    auto* b = window.findChild<QPushButton*>(id);
    if (b)
        b->click();
    return b;
}

} // namespace

class ExchangeFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // tzset() makes the C library read TZ again. With the zone fixed, a local time does not
        // depend on the machine: in June Rome is two hours ahead of UTC, so the fixture's 11:00Z
        // is 13:00.
        setenv("TZ", "Europe/Rome", 1);
        tzset();
    }

    void exportsThroughTheSaveDialogAndSaysCreatedOnlyWhenTheFileIsThere()
    {
        Started started;
        WindowFixture& f = started.f;
        ScriptedFiles& files = started.files;
        shell::AppWindow& window = started.window;
        // The loader may go away only after some turns of the event loop, so this polls instead of
        // checking once.
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        QCOMPARE(status(window), QString("Nessun export eseguito in questa sessione."));
        // The window opens the report, so its button is offered.
        QVERIFY(!window.findChild<QPushButton*>("export-pdf-btn")->isHidden());
        // The JSON button sits behind two toggles, the dashboard's details and then the technical
        // part. isVisible() is true only when the ancestors are shown as well, so both have to be
        // opened first.
        press(window, "dashboard-details-toggle");
        QVERIFY(press(window, "export-technical-toggle"));
        QVERIFY(window.findChild<QPushButton*>("export-json-btn")->isVisible());

        // A cancelled dialog changes nothing.
        QVERIFY(press(window, "export-json-btn"));
        // savePath is still empty, which the scripted dialog returns as a cancel. The recorded
        // name proves that the dialog was asked at all.
        QCOMPARE(files.suggested, std::vector<std::string>{"nomeva-export-2026-06-15.json"});
        QCOMPARE(status(window), QString("Nessun export eseguito in questa sessione."));

        const std::filesystem::path folder = f.dir.path().toStdString();
        files.savePath = folder / "mio-export.json";
        press(window, "export-json-btn");
        QCOMPARE(status(window), QString("Export JSON creato: mio-export.json"));
        QCOMPARE(statusState(window), QString("info"));
        // The expected text is built from the same store, so the file has to carry the bundle's
        // text unchanged.
        QCOMPARE(readFile(*files.savePath), exportBundleText(getExportBundle(f.data)));

        files.savePath = folder / "nomeva-sessioni-2026-06-15.csv";
        press(window, "export-csv-btn");
        // Two JSON exports have already recorded their names, so the CSV name is the third entry
        // and is read from the back.
        QCOMPARE(files.suggested.back(), std::string("nomeva-sessioni-2026-06-15.csv"));
        QCOMPARE(status(window), QString("Export CSV creato: nomeva-sessioni-2026-06-15.csv"));
        QCOMPARE(readFile(*files.savePath), getSessionsCsv(f.data));

        // A folder that is not there: the error is shown, nothing is claimed, nothing is left.
        files.savePath = folder / "manca" / "x.json";
        press(window, "export-json-btn");
        // The message names the file alone, x.json, without its folder.
        QVERIFY(status(window).startsWith("Errore export: impossibile scrivere il file x.json"));
        QCOMPARE(statusState(window), QString("error"));
        QVERIFY(!std::filesystem::exists(folder / "manca"));
    }

    void importsABundleAndRefreshesTheDashboard()
    {
        Started started;
        WindowFixture& f = started.f;
        ScriptedFiles& files = started.files;
        shell::AppWindow& window = started.window;
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        QCOMPARE(window.findChild<QLabel*>("stat-total-sessions")->text(), QString("1"));
        press(window, "dashboard-details-toggle");
        press(window, "export-technical-toggle");

        // Cancelled chooser: nothing happens.
        press(window, "import-json-btn");
        QCOMPARE(status(window), QString("Nessun export eseguito in questa sessione."));

        const std::filesystem::path folder = f.dir.path().toStdString();
        files.importPath = folder / "bad.json";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the import reads it. Its profile is a string where the good bundle below has an
        // object.
        std::ofstream(*files.importPath) << R"({"app":{"name":"Nomeva"},"profile":"<b>x</b>"})";
        press(window, "import-json-btn");
        QCOMPARE(status(window), QString("Errore import: Il file non contiene dati validi."));
        QCOMPARE(statusState(window), QString("error"));
        // A refused bundle leaves the store as it was, with the fixture's one session.
        QCOMPARE(f.data.getSessions()->size(), std::size_t(1));

        files.importPath = folder / "in.json";
        // Session 1 has the id of the fixture's session and counts as already present; session 2
        // is new. One stored plus one new gives the total of 2 below, and the weekly goal of 6
        // reaches the plan.
        std::ofstream(*files.importPath) << R"({"app":{"name":"Nomeva"},
            "profile":{"userPath":"general","caregiverGuideShown":true,"weeklyGoalSessions":6},
            "sessions":[{"id":"1","type":"naming"},
                        {"id":"2","type":"reading","startedAt":"2026-06-15T12:00:00.000Z","endedAt":"2026-06-15T12:10:00.000Z",
                         "durationSeconds":600,"responses":[{"isCorrect":true}]}]})";
        press(window, "import-json-btn");
        QCOMPARE(status(window), QString("Import completato: profilo importato, 1 sessioni nuove, 1 già presenti."));
        QCOMPARE(statusState(window), QString("info"));
        QCOMPARE(window.findChild<QLabel*>("stat-total-sessions")->text(), QString("2"));
        QCOMPARE(window.findChild<QLabel*>("plan-weekly-sessions")->text(), QString("6"));

        // Choosing the same file again imports again, and adds nothing.
        press(window, "import-json-btn");
        // Both ids are now in the store, so the counts turn from 1 new and 1 present to 0 new and
        // 2 present.
        QCOMPARE(status(window), QString("Import completato: profilo importato, 0 sessioni nuove, 2 già presenti."));
    }
};

QTEST_MAIN(ExchangeFlow)
#include "exchange_flow.moc"
