#include "host/application.h"

#include "common/clock.h"
#include "common/paths.h"
#include "host/single_instance.h"
#include "host/start_heap.h"
#include "host/store_check.h"
#include "host/window_fit.h"
#include "records/data_service.h"
#include "records/store_error.h"
#include "shell/app_window.h"
#include "shell/exercise_flow.h"
#include "shell/qt_audio_capture.h"
#include "shell/qt_scheduler.h"
#include "speech/speech_service.h"
#include "speech/whisper/model_store.h"
#include "speech/whisper/recognition_worker.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace nomeva::host {

namespace {

struct Folders {
    std::filesystem::path data = defaultDataDir();
    std::filesystem::path config = defaultConfigDir();
};

Folders foldersFromArguments(const QStringList& args)
{
    Folders folders;
    const auto index = args.indexOf("--data-dir");
    if (index >= 0 && index + 1 < args.size()) {
        // A chosen folder holds everything, preferences included, as for nomeva-cli.
        folders.data = args[index + 1].toStdString();
        folders.config = folders.data;
    }
    return folders;
}

QIcon applicationIcon()
{
    QIcon icon;
    for (const char* path : {"icons/128x128.png", "icons/128x128@2x.png"}) {
        const QPixmap pixmap = shell::assetPixmap(path);
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

int runApplication(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Nomeva");
    QApplication::setApplicationDisplayName("Nomeva");
    QApplication::setApplicationVersion("0.1.5");
    QApplication::setDesktopFileName("it.nomeva.app");

    const Folders folders = foldersFromArguments(QApplication::arguments());
    // Each data folder is its own copy, so a test run never hands over to the user's window.
    SingleInstance guard(SingleInstance::keyFor(folders.data));
    if (guard.start() == SingleInstance::Role::HandedOver)
        return 0;

    SystemClock clock;
    OpenedStore opened;
    try {
        // Every page is read once the first screen is up (below), not before it.
        StoreOpenOptions options;
        options.fullCheck = false;
        opened = openLocalStore(folders.data, clock.nowMs(), options);
    } catch (const StoreError& e) {
        QMessageBox::warning(nullptr, "Nomeva", QString::fromStdString(e.what()));
        return 1;
    }
    PreferenceStore preferences(folders.config / kPreferencesFileName);
    DataService data(*opened.store, preferences, clock);

    shell::AppWindow window(data, clock, nativeSpeechService());
    // The microphone of the naming screen: --mic none, --mic-wav FILE, else the default input;
    // the recognition model is cached in the data folder at its first use.
    window.exercises().setMicrophone(shell::captureFromArguments(QApplication::arguments()),
                                     workerRecognizers(whisper::storeLoader(whisper::ModelStore(folders.data))));
    window.setWindowIcon(applicationIcon());
    window.resize(kInitialSize.width, kInitialSize.height);
    window.setMinimumSize(kMinimumSize.width, kMinimumSize.height);
    window.setMaximumWidth(kMaximumWidth);

    guard.setActivationHandler([&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.show();
        window.raise();
        window.activateWindow();
    });

    // For the start-up benchmark: leave as soon as the first real screen is drawn, with the
    // figures that start-up filled in after showing it.
    if (std::getenv("NOMEVA_EXIT_AFTER_FIRST_SCREEN")) {
        window.navigator().onScreenShown = [&window, previous = window.navigator().onScreenShown](const std::string& id) {
            if (previous)
                previous(id);
            QTimer::singleShot(0, &window, [&window] {
                QCoreApplication::sendPostedEvents();
                window.repaint();
                // The benchmark stops its clock on this line; leaving afterwards is not start-up.
                std::fputs("first-screen\n", stdout);
                std::fflush(stdout);
                QApplication::quit();
            });
        };
    }

    window.show();
    fitWindowToScreen(window);
    if (opened.movedAside)
        QTimer::singleShot(0, &window, [&window, path = *opened.movedAside] {
            QMessageBox::information(&window, "Nomeva", QString::fromStdString(storeMovedAsideMessage(path)));
        });
    window.start();
    BackgroundStoreCheck storeCheck(folders.data, &window, [&window] {
        QMessageBox::warning(&window, "Nomeva", QString::fromStdString(storeCheckFailedMessage()));
    });
    // Queued behind the start-up events, so the check begins once the first screen is shown.
    QTimer::singleShot(0, &window, [&storeCheck] {
        settleHeapAfterStart();
        storeCheck.start();
    });
    return QApplication::exec();
}

} // namespace nomeva::host
