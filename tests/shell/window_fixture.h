#pragma once
// A window on a fresh store in a temporary folder, for the QtTest flows.
#include "common/clock.h"
#include "records/data_service.h"
#include "shell/app_window.h"
#include "shell/exercise_flow.h"
#include "speech/speech.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <filesystem>

struct WindowFixture {
    QTemporaryDir dir;
    nomeva::FixedClock clock{1781532245123};
    nomeva::LocalStore store{std::filesystem::path(dir.path().toStdString()) / nomeva::kStoreFileName};
    nomeva::PreferenceStore preferences{std::filesystem::path(dir.path().toStdString()) / nomeva::kPreferencesFileName};
    nomeva::DataService data{store, preferences, clock};
    nomeva::RecordingSpeechTarget speech;
};

// The sessions as another process would read them from the store file.
inline nomeva::Json sessionsInFile(WindowFixture& f)
{
    const auto dir = std::filesystem::path(f.dir.path().toStdString());
    nomeva::LocalStore store{dir / nomeva::kStoreFileName};
    nomeva::PreferenceStore preferences{dir / nomeva::kPreferencesFileName};
    nomeva::DataService data{store, preferences, f.clock};
    return *data.getSessions();
}

// A widget of one screen by its id; a missing one stops the test.
template <typename W = QWidget>
W* find(nomeva::shell::AppWindow& window, const char* screen, const char* id)
{
    auto* w = window.findChild<QWidget*>(screen)->findChild<W*>(id);
    if (!w)
        qFatal("no %s in %s", id, screen);
    return w;
}

inline QString text(nomeva::shell::AppWindow& window, const char* screen, const char* id)
{
    return find<QLabel>(window, screen, id)->text();
}

// The item the running exercise shows.
inline const nomeva::Json& currentItem(nomeva::shell::AppWindow& window)
{
    const auto& s = window.exercises().presenter().state();
    return s.items.at(static_cast<std::size_t>(s.itemIndex));
}

// The word the item on screen asks for.
inline std::string targetWord(nomeva::shell::AppWindow& window)
{
    return currentItem(window).at("word").get<std::string>();
}

inline QString currentScreen(nomeva::shell::AppWindow& window)
{
    return window.findChild<QStackedWidget*>()->currentWidget()->objectName();
}

inline QPushButton* choice(nomeva::shell::AppWindow& window, const char* screen, const char* value)
{
    for (auto* b : window.findChild<QWidget*>(screen)->findChildren<QPushButton*>())
        if (b->property("value").toString() == value)
            return b;
    return nullptr;
}

// Shows the window at this size, active, and starts it; returns once loading is over.
inline void startWindow(nomeva::shell::AppWindow& window, int width, int height)
{
    window.resize(width, height);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.start();
    QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());
}

// Opens the window at home on a started store with this profile (the notice already accepted).
inline void openHome(WindowFixture& f, nomeva::shell::AppWindow& window,
                     const nomeva::Json& profile = nomeva::Json{{"userPath", "general"}, {"supportLevel", "guided"}},
                     int width = 960, int height = 800)
{
    f.data.init();
    f.data.setDisclaimerAccepted();
    f.data.saveUserProfile(profile);
    startWindow(window, width, height);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(currentScreen(window), QString("dashboard"));
}
