// The first-run path and Home/Back, driven through the real widgets on the offscreen platform.
#include "common/clock.h"
#include "shell/open_url.h"
#include "host/single_instance.h"
#include "host/window_fit.h"
#include "records/data_service.h"
#include "shell/app_window.h"
#include "window_fixture.h"
#include "../records/faulty_vfs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace nomeva;

// Each slot starts from its own fixture or folder, so no order between them is needed. The window
// slots follow start() through its possible stops: the notice, the offer to recover a session, or
// the dashboard. The others check navigation, the toast, the window size, the single running copy
// and which addresses count as openable.
class FirstRunFlow : public QObject {
    Q_OBJECT

private slots:
    void noticeMotivationSupportGuideDashboard()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        window.show();
        window.start();
        QTRY_VERIFY(window.findChild<QWidget*>("first-run-disclaimer")->isVisible());
        // The notice is shown while the loader is still up; both go away together once it is
        // accepted.
        QVERIFY(window.findChild<QWidget*>("app-loader")->isVisible());

        auto* accept = window.findChild<QPushButton*>("disclaimer-accept-btn");
        auto* check = window.findChild<QCheckBox*>("disclaimer-accept-checkbox");
        QVERIFY(!accept->isEnabled());
        // Ticked, unticked and ticked again: the button must follow the box both ways, not just
        // unlock once.
        check->click();
        QVERIFY(accept->isEnabled());
        check->click();
        QVERIFY(!accept->isEnabled());
        check->click();
        accept->click();

        QVERIFY(!window.findChild<QWidget*>("first-run-disclaimer")->isVisible());
        QVERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        QVERIFY(f.data.getDisclaimerAccepted().has_value());
        QCOMPARE(currentScreen(window), QString("motivation-select"));
        // The notice leaves no entry in the history, so Back from here cannot lead to it.
        QVERIFY(window.navigator().history().empty());
        // The profile already exists at this point, with its userPath key present but null. at()
        // would throw if the key were missing.
        QVERIFY(f.data.getUserProfile()->at("userPath").is_null());

        choice(window, "motivation-select", "cognitive-fitness")->click();
        QCOMPARE(currentScreen(window), QString("support-select"));
        // The choice is saved as soon as it is made, before the support question is answered.
        QCOMPARE(f.data.getUserProfile()->at("selectedPath"), Json("sfa"));

        choice(window, "support-select", "caregiver")->click();
        QCOMPARE(currentScreen(window), QString("caregiver-guide"));
        auto* counter = window.findChild<QLabel*>("caregiver-guide-counter");
        auto* prev = window.findChild<QPushButton*>("caregiver-guide-prev");
        auto* next = window.findChild<QPushButton*>("caregiver-guide-next");
        QCOMPARE(counter->text(), QString("1 di 5"));
        QVERIFY(!prev->isEnabled());
        // Four steps lead from page 1 to page 5. There the button changes its text, and the fifth
        // press leaves the guide.
        for (int i = 0; i < 4; ++i)
            next->click();
        QCOMPARE(counter->text(), QString("5 di 5"));
        QCOMPARE(next->text(), QString("Inizia"));
        next->click();

        QCOMPARE(currentScreen(window), QString("dashboard"));
        // The whole first run leaves the history empty, so the dashboard is the root and Back has
        // nowhere to go.
        QVERIFY(window.navigator().history().empty());
        QCOMPARE(f.data.getUserProfile()->at("caregiverGuideShown"), Json(true));
        QVERIFY(window.findChild<QWidget*>("top-bar")->isVisible());
    }

    // The store opened read-only: accepting the notice cannot be kept, and says so in the
    // toast instead of ending the window.
    void aStoreThatRefusesWritesShowsTheToastAndKeepsTheNotice()
    {
        WindowFixture f;
        // The same database file is opened a second time through a file layer that refuses writes.
        // The vfs is declared before the store that names it, so it is still there when the store
        // closes; the service and the window follow in the same order of dependence.
        testing::FaultyVfs vfs("nomeva-shell-read-only", testing::VfsFault::ReadOnly);
        StoreOpenOptions options;
        options.vfs = vfs.name();
        LocalStore readOnly(f.store.file(), options);
        DataService data(readOnly, f.preferences, f.clock);
        shell::AppWindow window(data, f.clock, f.speech);
        window.show();
        window.start();
        QTRY_VERIFY(window.findChild<QWidget*>("first-run-disclaimer")->isVisible());
        window.findChild<QCheckBox*>("disclaimer-accept-checkbox")->click();
        window.findChild<QPushButton*>("disclaimer-accept-btn")->click();

        auto* toast = window.findChild<QLabel*>("global-toast");
        QVERIFY(toast->isVisible());
        QVERIFY(toast->text().startsWith("Non è stato possibile salvare"));
        QVERIFY(window.findChild<QWidget*>("first-run-disclaimer")->isVisible());
        // Checked through the fixture's own service on the same file, so the answer comes from
        // what was stored and not from the window's state.
        QVERIFY(!f.data.getDisclaimerAccepted().has_value());
    }

    void interruptedSessionOfferIsAnsweredInADialog()
    {
        WindowFixture f;
        f.data.setDisclaimerAccepted();
        f.data.saveUserProfile(Json{{"userPath", "general"}});
        // The offer's text is drawn from this record: three responses, even empty ones, against a
        // target of 6 give "3 su 6".
        const Json pending{{"type", "functional"}, {"targetCount", 6}, {"startedAt", "2026-06-15T14:00:00.000Z"},
                           {"responses", Json::array({Json::object(), Json::object(), Json::object()})}};
        f.data.savePendingSession(&pending);
        shell::AppWindow window(f.data, f.clock, f.speech);
        window.show();
        window.start();
        QMessageBox* box = nullptr;
        // The dialog may open only once the event loop runs, so the search is repeated until it
        // finds one, and box keeps the result.
        QTRY_VERIFY((box = window.findChild<QMessageBox*>("recovery-confirm")) != nullptr);
        QVERIFY(box->text().startsWith("Hai una sessione interrotta di Routine Quotidiana con 3 su 6"));
        box->findChild<QPushButton*>("recovery-yes")->click();
        QTRY_COMPARE(currentScreen(window), QString("dashboard"));
        // Answering yes moves the record: it leaves the pending place and joins the stored
        // sessions, marked as interrupted.
        QVERIFY(!f.data.getPendingSession().has_value());
        QCOMPARE(f.data.getSessions()->at(0).at("interrupted"), Json(true));
    }

    // Traces the history. From the dashboard, the guide pushes one entry and the exercise a
    // second; Back takes one off and shows the guide; Home empties the rest.
    void homeAndBackFollowTheHistory()
    {
        WindowFixture f;
        f.data.setDisclaimerAccepted();
        f.data.saveUserProfile(
            Json{{"userPath", "general"}, {"accessProfile", "high-support-augmentative"}, {"caregiverGuideShown", true}});
        shell::AppWindow window(f.data, f.clock, f.speech);
        window.show();
        window.start();
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
        QCOMPARE(currentScreen(window), QString("dashboard"));

        Navigator& nav = window.navigator();
        nav.showScreen("caregiver-guide");
        nav.showScreen("caregiver-guide"); // the current screen pushes nothing
        QCOMPARE(nav.history().size(), std::size_t(1));
        nav.showScreen("exercise-naming");
        // The top bar is hidden during an exercise and must come back when Back leads to the
        // guide.
        QVERIFY(!window.findChild<QWidget*>("top-bar")->isVisible());
        // The flag follows from the access profile saved above and is set on the root widget.
        QCOMPARE(window.findChild<QWidget*>("app-root")->property("augmentativeMode").toBool(), true);
        nav.goBack();
        QCOMPARE(currentScreen(window), QString("caregiver-guide"));
        QVERIFY(window.findChild<QWidget*>("top-bar")->isVisible());
        // Going home must add exactly one request to the speech double, so the count is taken just
        // before the move.
        const auto stopsBefore = f.speech.requests.size();
        nav.goHome();
        QCOMPARE(currentScreen(window), QString("dashboard"));
        QVERIFY(nav.history().empty());
        QCOMPARE(f.speech.requests.size(), stopsBefore + 1); // leaving a screen silences it
        // With an empty history, Back stays where it is.
        nav.goBack();
        QCOMPARE(currentScreen(window), QString("dashboard"));
    }

    void toastShowsKindAndText()
    {
        WindowFixture f;
        shell::AppWindow window(f.data, f.clock, f.speech);
        window.show();
        window.showToast("Voce disattivata.");
        auto* strip = window.findChild<QLabel*>("global-toast");
        QVERIFY(strip->isVisible());
        QCOMPARE(strip->text(), QString("Voce disattivata."));
        // Called without a kind, the toast is an error; the second call names its kind and
        // replaces it.
        QCOMPARE(strip->property("kind").toString(), QString("error"));
        window.showToast("Fatto.", "info");
        QCOMPARE(strip->property("kind").toString(), QString("info"));
    }

    // The rows agree with this sum: divide the work area by the scale, take off 24, then keep the
    // width between 420 and 960 and the height at 640 or more. For 1920x1040 at 1.25 that is
    // 1536x832, so 960 by 808. For 800x600 the height would be 576 and is raised to 640, more than
    // the area has; the narrow row raises 376 to 420.
    void windowFitsTheWorkArea_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("1280x720") << 1280.0 << 720.0 << 1.0 << 960 << 696;
        QTest::newRow("800x600") << 800.0 << 600.0 << 1.0 << 776 << 640;
        QTest::newRow("1920x1040@1.25") << 1920.0 << 1040.0 << 1.25 << 960 << 808;
        QTest::newRow("3840x2080@2") << 3840.0 << 2080.0 << 2.0 << 960 << 1016;
        QTest::newRow("narrow") << 400.0 << 900.0 << 1.0 << 420 << 876;
    }
    // Runs once for each row of the data slot above. The names fetched must match the column
    // names, or the fetch fails.
    void windowFitsTheWorkArea()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, scale);
        QFETCH(int, width);
        QFETCH(int, height);
        const auto size = host::fitToWorkArea(w, h, scale);
        QCOMPARE(size.width, width);
        QCOMPARE(size.height, height);
    }

    void secondLaunchHandsOverToTheRunningCopy()
    {
        QTemporaryDir folder;
        // The key comes from the folder, so two copies over the same folder share it, and the
        // temporary folder keeps this test apart from a copy in real use.
        const QString key = host::SingleInstance::keyFor(folder.path().toStdString());
        host::SingleInstance first(key);
        QCOMPARE(first.start(), host::SingleInstance::Role::Primary);
        host::SingleInstance second(key);
        QCOMPARE(second.start(), host::SingleInstance::Role::HandedOver);
        // The hand-over came before the window was ready for it: it is not lost.
        int activations = 0;
        // Lets the event loop run while no handler is set, so the request arrives with nobody to
        // take it. It has to be kept and delivered when the handler is set below.
        QTest::qWait(200);
        first.setActivationHandler([&activations] { ++activations; });
        QTRY_COMPARE(activations, 1);
    }

    // A socket file left by a copy that ended is no reason to hand over or to fail.
    void aSocketLeftBehindIsReplaced()
    {
        QTemporaryDir folder;
        const QString key = host::SingleInstance::keyFor(folder.path().toStdString());
        {
            // The inner block ends the first copy, so nothing is listening any more when the next
            // one starts.
            host::SingleInstance crashed(key);
            QCOMPARE(crashed.start(), host::SingleInstance::Role::Primary);
        }
        // runtimeFolder() must hold a value here. The path has to match the one start() uses, the
        // key with .sock added, or the leftover file would not be in the way.
        const auto socket = *host::SingleInstance::runtimeFolder() / (key.toStdString() + ".sock");
        // Creates an empty ordinary file at the socket's path; the temporary QFile closes it and
        // leaves it in place. Nothing answers there, so the next copy has to take over as primary.
        QFile(QString::fromStdString(socket.string())).open(QIODevice::WriteOnly);
        host::SingleInstance next(key);
        QCOMPARE(next.start(std::chrono::milliseconds(200)), host::SingleInstance::Role::Primary);
    }

    void onlyFourSchemesOpenOutside()
    {
        for (const char* url : {"https://example.org/a", "http://example.org", "mailto:a@b.it", "tel:+390612345"})
            QVERIFY2(shell::isOpenableUrl(url), url);
        for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.it", "https://", "", "ms-settings:"})
            QVERIFY2(!shell::isOpenableUrl(url), url);
    }
};

QTEST_MAIN(FirstRunFlow)
#include "first_run_flow.moc"
