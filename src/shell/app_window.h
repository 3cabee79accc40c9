#pragma once

#include "engine/caregiver_guide.h"
#include "engine/current_profile.h"
#include "engine/dashboard.h"
#include "engine/export_panel.h"
#include "engine/menu.h"
#include "engine/navigation.h"
#include "engine/startup_flow.h"
#include "engine/toast.h"
#include "records/data_service.h"
#include "shell/qt_scheduler.h"
#include "speech/speech.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QStackedWidget;
class QMessageBox;

namespace nomeva::shell {

class ExerciseFlow;
class BaselineFlow;
class DashboardScreen;
class ExportPanelWidget;
class CaregiverGuidePage;
class MenuPanel;
class DisclaimerDialog;
class LoaderOverlay;
class ToastStrip;

// The one window: top bar, one visible screen, the loading indicator, the notice and the toast.
// Every decision is taken by the core presenters; this class only renders them.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    AppWindow(DataService& data, const Clock& clock, SpeechTarget& speechTarget, QWidget* parent = nullptr);
    ~AppWindow() override;

    // Runs the start-up sequence once the window is on screen.
    void start();
    // Applies the theme preference (and the system scheme for "auto").
    void applyTheme();
    MenuPresenter& menu() { return menu_; }
    // Hands a link to the system; a refused address or a failure shows in the toast.
    void openLink(const std::string& url);

    Navigator& navigator() { return navigator_; }
    Toast& toast() { return toast_; }
    Speech& speech() { return speech_; }
    StartupFlow& startup() { return startup_; }
    DashboardPresenter& dashboard() { return dashboard_; }
    // Export and import; the menu can call it as the dashboard's panel does.
    ExportPanel& exportPanel() { return exportPanel_; }
    // Where export and import files come from (the system dialogs unless replaced).
    void setExchangeFiles(ExchangeFiles* files)
    {
        exchangeFiles_ = files ? files : dialogs_.get();
        exportPanel_.setFiles(exchangeFiles_);
    }
    void showToast(const QString& text, const QString& kind = QStringLiteral("error"));
    // Shows the therapist report of the bundle over the window, replacing one already open.
    // The dashboard's panel calls it; the menu can too.
    void openReport(const Json& bundle);
    ExerciseFlow& exercises() { return *exercises_; }
    BaselineFlow& baseline() { return *baseline_; }

signals:
    // A start card or the recommended start asks for an exercise of this type.
    void exerciseRequested(const QString& type);
    // A banner asks for the guided baseline observation.
    void baselineRequested();

protected:
    void resizeEvent(class QResizeEvent* event) override;
    bool eventFilter(QObject* watched, class QEvent* event) override;

private:
    // Runs a user event; nothing thrown may leave a slot, so a failure becomes the toast.
    void run(const std::function<void()>& event);
    void buildTopBar();
    void wireDashboard();
    void wireExportPanel();
    void wireMenu();
    bool systemDark() const;
    void buildScreens();

    void render();
    // shown: the navigator has just opened the screen (again), so its entry takes the focus.
    void renderScreen(const std::string& id, bool shown);
    void renderToast();
    void placeOverlays();

    DataService& data_;
    QtScheduler scheduler_;
    Speech speech_;
    Toast toast_{scheduler_};
    Navigator navigator_;
    CurrentProfile profile_{data_};
    CaregiverGuide guide_{profile_, navigator_};
    StartupFlow startup_;
    std::unique_ptr<ExerciseFlow> exercises_;
    std::unique_ptr<BaselineFlow> baseline_;
    DashboardPresenter dashboard_;
    MenuPresenter menu_;
    std::unique_ptr<ExchangeFiles> dialogs_;
    ExportPanel exportPanel_{data_, profile_};
    ExportPanelWidget* exportPanelWidget_ = nullptr;
    ExchangeFiles* exchangeFiles_ = nullptr;
    QPointer<class ReportOverlay> reportOverlay_;

    QWidget* root_ = nullptr;
    QWidget* topBar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::map<std::string, QWidget*> screens_;
    DashboardScreen* dashboardScreen_ = nullptr;
    LoaderOverlay* loader_ = nullptr;
    ToastStrip* toastStrip_ = nullptr;
    DisclaimerDialog* disclaimer_ = nullptr;
    QPointer<QMessageBox> recoveryBox_;
    CaregiverGuidePage* guidePage_ = nullptr;
    MenuPanel* menuPanel_ = nullptr;
    QPushButton* menuToggle_ = nullptr;
    bool started_ = false;
};

} // namespace nomeva::shell
