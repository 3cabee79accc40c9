/*
 * Assembles the main window and joins the controllers for start-up, dashboard, menu, export,
 * exercises and baseline to their widgets. Requests travel from widgets to controllers by signals,
 * mostly through run(), which turns a failure into a toast; changes come back through callbacks
 * that make the widgets read the controller's state again. Every screen is a page in one stack,
 * filed in screens_ under the id the navigator uses, and renderScreen() switches between them. The
 * constructor builds and wires everything, and start() then begins the start-up sequence once the
 * event loop runs.
 */
#include "shell/app_window.h"

#include "content/curriculum.h"
#include "records/dashboard_stats.h"
#include "records/data_exchange.h"
#include "shell/about_page.h"
#include "shell/access.h"
#include "shell/caregiver_guide_page.h"
#include "shell/legal_page.h"
#include "shell/menu_panel.h"
#include "shell/open_url.h"
#include "shell/baseline_screen.h"
#include "shell/dashboard_screen.h"
#include "shell/disclaimer_dialog.h"
#include "shell/exchange_files.h"
#include "shell/exercise_flow.h"
#include "shell/export_panel_widget.h"
#include "shell/guard.h"
#include "shell/loader_overlay.h"
#include "shell/report_overlay.h"
#include "shell/start_choice_screen.h"
#include "shell/theme.h"
#include "shell/toast_strip.h"
#include "shell/widgets.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyleHints>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

namespace nomeva::shell {

namespace {
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

// The order of the body matters. The top bar and the stack come before the screens and the menu
// panel that use them, the flows before the signals that start them, and the callbacks before the
// closing renderScreen(), which touches the stack, the top bar and the registered pages.
AppWindow::AppWindow(DataService& data, const Clock& clock, SpeechTarget& speechTarget, QWidget* parent)
    : QWidget(parent), data_(data), speech_(speechTarget, scheduler_),
      startup_(data, profile_, navigator_, guide_, toast_, clock), dashboard_(profile_, clock, toast_),
      menu_(data.preferences(), navigator_, dashboard_, toast_)
{
    // Safe to repeat for a second window: it looks for its named object on the application and
    // returns when it finds it.
    installAccessConventions();
    setObjectName("main");
    setWindowTitle("Nomeva");
    auto* outer = child<QVBoxLayout>(this);
    outer->setContentsMargins(0, 0, 0, 0);
    root_ = child<QWidget>(this);
    root_->setObjectName("app-root");
    // Lets the style sheet paint the background of this plain widget.
    root_->setAttribute(Qt::WA_StyledBackground, true);
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Older Qt has no colour scheme signal, so eventFilter() below watches for palette changes
    // instead.
    qApp->installEventFilter(this);
#endif
    outer->addWidget(root_);
    // Before the screens exist: a style sheet set afterwards re-styles every widget built so far.
    applyTheme();
    auto* layout = child<QVBoxLayout>(root_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildTopBar();
    layout->addWidget(topBar_);
    stack_ = child<QStackedWidget>(root_);
    layout->addWidget(stack_, 1);
    buildScreens();
    // The flow creates its own pages and hands them over through this callback. A page must be
    // both in the stack and in screens_: an id missing from the map makes renderScreen() fall back
    // to the dashboard. Registering an id again redirects it to the new page but leaves the old
    // one in the stack.
    exercises_ = std::make_unique<ExerciseFlow>(data_, clock, navigator_, speech_, toast_, stack_,
                                                [this](const std::string& id, QWidget* page) {
                                                    stack_->addWidget(page);
                                                    screens_[id] = page;
                                                });
    // The dashboard's start callback emits this signal, so a request made there and one emitted
    // elsewhere take the same guarded path.
    connect(this, &AppWindow::exerciseRequested, this,
            [this](const QString& type) { run([&] { exercises_->start(type.toStdString()); }); });
    baseline_ = std::make_unique<BaselineFlow>(profile_, clock, navigator_, toast_, stack_,
                                               [this](const std::string& id, QWidget* page) {
                                                   stack_->addWidget(page);
                                                   screens_[id] = page;
                                               });
    connect(this, &AppWindow::baselineRequested, this, [this] { run([&] { baseline_->start(); }); });
    // Loader and toast are children of root_, outside its layout, so placeOverlays() has to give
    // them their geometry in root_ coordinates.
    loader_ = child<LoaderOverlay>(root_);
    toastStrip_ = child<ToastStrip>(root_);
    disclaimer_ = child<DisclaimerDialog>(this);
    connect(disclaimer_, &DisclaimerDialog::checkToggled, this,
            [this](bool on) { run([&] { startup_.setDisclaimerChecked(on); }); });
    connect(disclaimer_, &DisclaimerDialog::acceptPressed, this, [this] { run([&] { startup_.acceptDisclaimer(); }); });

    // The profile is read at each call, so the navigator sees later changes without being told.
    // "standard-guided" is the default passed for a profile without the field.
    navigator_.accessProfile = [this] { return jsonString(profile_.get(), "accessProfile", "standard-guided"); };
    navigator_.stopSpeech = [this] { speech_.stopSpeech(); };
    // The exercise flow hears of the screen before the page is switched and focused. Passing true
    // moves the focus even when the page was already current, as with a new step on the same page.
    navigator_.onScreenShown = [this](const std::string& id) {
        exercises_->screenShown(id);
        renderScreen(id, true);
    };
    startup_.onChanged = [this] { render(); };
    wireDashboard();
    wireExportPanel();
    wireMenu();
    toast_.onChanged = [this] { renderToast(); };

    renderScreen(navigator_.currentScreen(), true);
}

// Defined here because the unique_ptr members need the complete flow and dialog types, which this
// file includes, when they are destroyed.
AppWindow::~AppWindow() = default;

bool AppWindow::systemDark() const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // An unknown scheme is not equal to Dark, so it counts as light.
    return QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
#else
    // Qt 6.4 has no colour-scheme query: a dark system palette has light text on a dark window.
    const QPalette palette = QGuiApplication::palette();
    // A window lightness of 40 with text at 220 counts as dark, 240 with 20 as light. Equal values
    // count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
#endif
}

// The callback is set before start(), so a theme reported during that call is already applied. The
// theme property is set ahead of the style sheet, so selectors that test it see the new value when
// the sheet is evaluated.
void AppWindow::applyTheme()
{
    menu_.onThemeChanged = [this] {
        const MenuView& v = menu_.view();
        root_->setProperty("theme", q(v.resolvedTheme));
        setProperty("themeColour", q(v.colourHint));
        setStyleSheet(buildStyleSheet(v.resolvedTheme));
    };
    menu_.start(systemDark());
}

// Needs the menu button and the stack, because the panel takes both.
void AppWindow::wireMenu()
{
    menu_.buildBundle = [this] { return getExportBundle(data_); };
    menu_.openReport = [this](const Json& bundle) { openReport(bundle); };
    // Opens without blocking the caller. The box deletes itself on closing, so no pointer to it is
    // kept.
    menu_.showError = [this](const std::string& message) {
        auto* box = child<QMessageBox>(this);
        box->setObjectName("report-error");
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle("Nomeva");
        box->setText(q(message));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    menu_.focusToggle = [this] { menuToggle_->setFocus(Qt::OtherFocusReason); };
    // Created before onChanged is assigned below, since that callback uses menuPanel_ without a
    // null check.
    menuPanel_ = child<MenuPanel>(this, menu_, menuToggle_, stack_);
    connect(menuPanel_, &MenuPanel::failed, this, [this](const std::string& text) { toast_.showToast(text, "error"); });
    menu_.onChanged = [this] { menuPanel_->render(); };
    dashboard_.onPrintCaregiverGuide = [this] { openReport(getExportBundle(data_)); };
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
            [this] { run([&] { menu_.systemSchemeChanged(systemDark()); }); });
#endif
}

// An empty status means success; any other is the text to show the user.
void AppWindow::openLink(const std::string& url)
{
    const std::string status = openUrl(url);
    if (!status.empty())
        toast_.showToast(status, "error");
}

void AppWindow::buildTopBar()
{
    topBar_ = child<QWidget>(root_);
    topBar_->setObjectName("top-bar");
    topBar_->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = child<QHBoxLayout>(topBar_);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    auto* logo = child<QLabel>(topBar_);
    logo->setObjectName("brand-logo");
    const QPixmap icon = assetPixmap("icons/128x128.png");
    // If the picture cannot be loaded the label stays blank but keeps its accessible name. Scaling
    // keeps the proportions, so 128 by 128 becomes 40 by 40, and a 128 by 64 picture would become
    // 40 by 20.
    if (!icon.isNull())
        logo->setPixmap(icon.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAccessibleName("Logo Nomeva");
    row->addWidget(logo);

    auto* brand = nestedLayout<QVBoxLayout>();
    brand->setSpacing(0);
    auto* title = label(topBar_, "Nomeva");
    title->setObjectName("brand-title");
    auto* subtitle = label(topBar_, "Pratica linguistica autonoma");
    subtitle->setObjectName("brand-subtitle");
    subtitle->setWordWrap(false);
    brand->addWidget(title);
    brand->addWidget(subtitle);
    row->addLayout(brand);
    // Pushes the badge and the menu button to the right edge; the brand stays at the left.
    row->addStretch(1);

    auto* badge = label(topBar_, "ⓘ Strumento di pratica. Non è un dispositivo medico");
    badge->setObjectName("notice-badge");
    badge->setWordWrap(false);
    // Replaces the visible text for screen readers, so the leading symbol is not read out.
    badge->setAccessibleName("Avvertenza: Nomeva è uno strumento di pratica e non un dispositivo medico");
    row->addWidget(badge);

    menuToggle_ = button(topBar_, "☰", "menu-toggle");
    menuToggle_->setAccessibleName("Menu");
    menuToggle_->setProperty("ariaExpanded", "false");
    row->addWidget(menuToggle_);
}

// The legal page is made first because the about page takes a reference to it for its links. Both
// belong to the stack, so they share its lifetime.
void AppWindow::buildScreens()
{
    auto* legal = child<LegalPage>(stack_, navigator_);
    auto* about = child<AboutPage>(stack_, navigator_, *legal);
    connect(legal, &LegalPage::failed, this, [this](const std::string& text) { toast_.showToast(text, "error"); });
    connect(about, &AboutPage::failed, this, [this](const std::string& text) { toast_.showToast(text, "error"); });
    auto* motivation = child<StartChoiceScreen>(
        stack_, "motivation-select", "Cosa ti porta qui?",
        "Scegli il percorso più vicino a te. Potrai cambiarlo in qualsiasi momento.", motivationChoices());
    connect(motivation, &StartChoiceScreen::chosen, this,
            [this](const std::string& value) { run([&] { startup_.chooseMotivation(value); }); });
    auto* support = child<StartChoiceScreen>(
        stack_, "support-select", "Chi usa Nomeva?",
        "Così adattiamo le istruzioni. In ogni caso fai pratica con i tuoi tempi.", supportChoices());
    connect(support, &StartChoiceScreen::chosen, this,
            [this](const std::string& value) { run([&] { startup_.chooseSupport(value); }); });
    // The list also assigns dashboardScreen_ and guidePage_, which later wiring and renderScreen()
    // use unchecked. The dashboard entry is required: renderScreen() fetches it with at(), which
    // throws if it is missing. Coming first, it is also the page the stack shows until another is
    // chosen.
    const std::pair<const char*, QWidget*> pages[] = {
        {"dashboard", dashboardScreen_ = child<DashboardScreen>(stack_, dashboard_)},
        {"motivation-select", motivation},
        {"support-select", support},
        {"caregiver-guide", guidePage_ = child<CaregiverGuidePage>(stack_, guide_, navigator_,
                                                                     [this](const std::function<void()>& event) {
                                                                         run(event);
                                                                     })},
        {"about-page", about},
        {"legal-page", legal},
    };
    for (const auto& [id, page] : pages) {
        stack_->addWidget(page);
        screens_[id] = page;
    }
}

// The data sources and onChanged are set before the first render at the end. The start callbacks
// only emit signals, which the constructor has connected to the flows.
void AppWindow::wireDashboard()
{
    dashboard_.fetchStats = [this] { return getDashboardStats(data_); };
    dashboard_.fetchSessions = [this] { return data_.getSessionsForStatistics(); };
    dashboard_.speak = [this](const std::string& text) { speech_.speak(text); };
    dashboard_.onChanged = [this] { dashboardScreen_->render(); };
    dashboard_.onStartExercise = [this](const std::string& type) { emit exerciseRequested(q(type)); };
    dashboard_.onStartBaseline = [this] { emit baselineRequested(); };
    navigator_.renderDashboard = [this] {
        // The screen was focused before its figures came in; when they move its entry (the
        // first-run banner now leads), the focus follows.
        QWidget* entry = screenEntry(dashboardScreen_);
        QWidget* focused = QApplication::focusWidget();
        // True when the focus may be moved: the entry holds it, nothing does, or it lies outside
        // the dashboard. It is false when the user is on another control of the dashboard, so a
        // refresh does not pull them away.
        const bool entryFocused = entry && (entry->hasFocus() || !focused || !dashboardScreen_->isAncestorOf(focused));
        // A failure leaves the dashboard as it was.
        guarded([this] { dashboard_.renderDashboard(); }, nullptr);
        // Compares the entry found now with the one from before the refresh. If it is the same
        // widget, the focus stays put and nothing is announced twice.
        if (entryFocused && screenEntry(dashboardScreen_) != entry)
            focusScreen(dashboardScreen_);
    };
    // Until start-up has read the profile, the screen shows its texts for an empty history.
    dashboard_.render(Json::object());
}

void AppWindow::wireExportPanel()
{
    dialogs_ = std::make_unique<DialogExchangeFiles>(this);
    // A plain pointer to the object dialogs_ owns. The export panel and the report overlay share
    // it, so dialogs_ must live as long as they do.
    exchangeFiles_ = dialogs_.get();
    exportPanel_.setFiles(exchangeFiles_);
    exportPanelWidget_ = child<ExportPanelWidget>(dashboardScreen_, exportPanel_);
    dashboardScreen_->addDetailPanel(exportPanelWidget_);
    exportPanel_.onChanged = [this] { exportPanelWidget_->render(); };
    exportPanel_.openReport = [this](const Json& bundle) { openReport(bundle); };
    // Drawn once by hand, because onChanged fires for later changes and the panel needs its
    // initial state.
    exportPanelWidget_->render();
    // Imported data alters the figures, so the dashboard is redrawn by the navigator's callback,
    // which also looks after the focus. Calling an empty std::function would throw, hence the
    // test.
    exportPanel_.onImported = [this] {
        if (navigator_.renderDashboard)
            navigator_.renderDashboard();
    };
}

// Keeps at most one report on screen: a new request replaces the old overlay, so its content
// matches the bundle just passed in.
void AppWindow::openReport(const Json& bundle)
{
    if (reportOverlay_) {
        // Out of the window at once; Qt frees it when control is back in the event loop.
        reportOverlay_->hide();
        reportOverlay_->setParent(nullptr);
        reportOverlay_->deleteLater();
    }
    reportOverlay_ = child<ReportOverlay>(this, bundle, data_.clock().nowMs(), exchangeFiles_);
    // The overlay is a child of the window and not of root_, so it uses the window's own
    // rectangle, here and in placeOverlays(). Raising it puts it above its siblings, and taking
    // the focus directs the keys to it.
    reportOverlay_->setGeometry(rect());
    reportOverlay_->show();
    reportOverlay_->raise();
    reportOverlay_->setFocus();
}

// A second call does nothing, so start-up is queued once. The flag is set before render(), and the
// timer is tied to this window, so nothing runs if the window is destroyed first.
void AppWindow::start()
{
    if (started_)
        return;
    started_ = true;
    render();
    // Let the loader paint before the corpus check runs.
    QTimer::singleShot(0, this, [this] { run([&] { startup_.begin(); }); });
}

// The common wrapper for user events. A failure marked as coming from the store shows its own
// message; any other shows a general sentence.
void AppWindow::run(const std::function<void()>& event)
{
    guarded(event, [this](const EventFailure& failure) {
        toast_.showToast(failure.store ? failure.message : "Qualcosa non ha funzionato. Riprova.", "error");
    });
}

void AppWindow::showToast(const QString& text, const QString& kind)
{
    toast_.showToast(text.toStdString(), kind.toStdString());
}

// Brings loader, disclaimer, recovery question and current screen in line with the start-up state.
// It runs on each change reported by startup_, so it must tolerate being repeated.
void AppWindow::render()
{
    const StartupView& v = startup_.view();
    loader_->setVisible(v.loaderVisible);
    if (v.loaderVisible)
        loader_->raise();
    disclaimer_->render(v.disclaimerVisible, v.acceptEnabled);

    // The question stays in the view while the user thinks, and render() may run again meanwhile.
    // Testing recoveryBox_ prevents a second box on top of the first.
    if (v.recoveryQuestion && !recoveryBox_) {
        auto* box = child<QMessageBox>(this);
        box->setObjectName("recovery-confirm");
        box->setIcon(QMessageBox::Question);
        box->setWindowTitle("Nomeva");
        box->setText(q(*v.recoveryQuestion));
        auto* yes = box->addButton("Sì", QMessageBox::YesRole);
        yes->setObjectName("recovery-yes");
        box->addButton("No", QMessageBox::NoRole)->setObjectName("recovery-no");
        // The question mark is the one picture of the box: it gets a name like every other.
        if (auto* icon = box->findChild<QLabel*>("qt_msgboxex_icon_label"))
            icon->setAccessibleName("Domanda");
        box->setAttribute(Qt::WA_DeleteOnClose);
        // finished also fires when the box is closed without pressing a button. Comparing with the
        // yes button makes every other way out count as a no.
        connect(box, &QMessageBox::finished, this, [this, box, yes](int) {
            const bool save = box->clickedButton() == yes;
            run([&] { startup_.answerRecovery(save); });
        });
        recoveryBox_ = box;
        box->open();
    }
    // Passing false keeps the user's focus during a refresh, unless the page itself changes.
    renderScreen(navigator_.currentScreen(), false);
    placeOverlays();
}

// shown tells a navigation from a refresh. For a refresh of the current page both shown and
// changed are false and the focus stays; if the page differs, changed is true and the focus moves.
void AppWindow::renderScreen(const std::string& id, bool shown)
{
    const auto it = screens_.find(id);
    QWidget* page = it != screens_.end() ? it->second : screens_.at("dashboard");
    // Must be computed before the switch, after which the comparison would find no difference.
    const bool changed = stack_->currentWidget() != page;
    if (changed)
        stack_->setCurrentWidget(page);
    // Rendered before focusScreen() below, so the search for an entry works on the current
    // content.
    if (id == "caregiver-guide")
        guidePage_->render();
    const bool focus = navigator_.focusMode();
    topBar_->setVisible(!focus);
    root_->setProperty("focusMode", focus);
    root_->setProperty("augmentativeMode", navigator_.augmentativeMode());
    // Changing a dynamic property does not make Qt evaluate the style sheet again, so the widget
    // is repolished once both properties are set.
    repolish(root_);
    // A refresh of the same screen leaves the focus where the user put it. Under a modal
    // panel this only picks the widget that gets the focus back when the panel closes.
    if (shown || changed)
        focusScreen(page);
}

void AppWindow::renderToast()
{
    toastStrip_->render(q(toast_.text()), toast_.infoLook(), toast_.visible());
}

// The overlays lie outside the layouts, so Qt does not resize them with the window. This runs
// after each resize and each full render.
void AppWindow::placeOverlays()
{
    loader_->setGeometry(root_->rect());
    // The panel is created late in construction, so it can still be null here; a closed one needs
    // no position.
    if (menuPanel_ && menu_.view().open)
        menuPanel_->place();
    if (reportOverlay_)
        reportOverlay_->setGeometry(rect());
    toastStrip_->place(root_->rect());
}

void AppWindow::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, before the overlays are measured against root_.
    QWidget::resizeEvent(event);
    placeOverlays();
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // The application hears of every system palette change, shown windows or not.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        run([&] { menu_.systemSchemeChanged(systemDark()); });
#endif
    // The event is passed on and not consumed, so other receivers still get the palette change.
    return QWidget::eventFilter(watched, event);
}

} // namespace nomeva::shell
