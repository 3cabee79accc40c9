/*
 * Builds the home page once and afterwards refreshes it in place from the presenter's view. The
 * build methods file widgets in shared maps: texts_ for labels by id, lists_ for containers of
 * chips and rows, sections_ for scroll targets, cards_ and kickers_ by exercise type. render()
 * works through these maps, so a new label or list has to be filed there to be filled. Apart from
 * one inner panel that opens by itself, clicks go to the presenter, and the page changes when
 * render() is next called.
 */
#include "shell/dashboard_screen.h"

#include "shell/access.h"
#include "shell/flow_layout.h"
#include "shell/scroll_column.h"
#include "shell/week_chart.h"
#include "shell/widgets.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace nomeva::shell {

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Every text that can come from stored or imported data is shown as plain text.
QLabel* plain(QWidget* parent, const QString& text, const char* role = nullptr)
{
    auto* l = label(parent, text, role);
    // With QLabel's default format, text that looks like markup is drawn as rich text, so a stored
    // word wrapped in bold tags would lose the tags and turn bold.
    l->setTextFormat(Qt::PlainText);
    return l;
}

void setClass(QWidget* w, const QString& cls)
{
    w->setProperty("cls", cls);
}

// Replaces the children of a list only when what it shows has changed, so a refresh keeps
// the focus on a button of the list.
bool needsRebuild(QWidget* list, const QString& signature)
{
    // Both properties live on the list itself. An unset signature reads as an empty string, the
    // same as that of a list with no entries, so "built" tells a list never filled from one filled
    // with nothing.
    if (list->property("signature").toString() == signature && list->property("built").toBool())
        return false;
    list->setProperty("signature", signature);
    list->setProperty("built", true);
    // Direct children take their own contents with them, and the layout stays, as it is not a
    // widget. The old widgets are hidden at once but deleted later, since a click on one of them
    // may be what led to this refresh.
    for (QWidget* old : list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    return true;
}

void fillChips(QWidget* list, const std::vector<DashboardChip>& chips, const char* cls)
{
    // The signature has one line per chip, made of what the chip shows: text A, recommended, with
    // band b gives A+rb. The class is left out, because a given list is filled with the same class
    // each time.
    QString signature;
    for (const auto& chip : chips)
        signature += q(chip.text) + (chip.recommended ? "+r" : "") + (chip.latest ? "+l" : "") + q(chip.band) + "\n";
    if (!needsRebuild(list, signature))
        return;
    for (const auto& chip : chips) {
        auto* c = plain(list, q(chip.text), "chip");
        c->setWordWrap(false);
        setClass(c, cls);
        c->setProperty("recommended", chip.recommended);
        c->setProperty("latest", chip.latest);
        if (!chip.band.empty())
            c->setProperty("band", q(chip.band));
        list->layout()->addWidget(c);
        // A child created under a parent already on screen starts hidden.
        c->show();
    }
}

} // namespace

// Where placeBanner() and renderLists() do not set the Tab order, it follows the order of
// creation, so moving a build call also changes keyboard navigation.
DashboardScreen::DashboardScreen(DashboardPresenter& presenter, QWidget* parent)
    : QWidget(parent), presenter_(presenter)
{
    setObjectName("dashboard");
    prepareScreen(this, "Pagina iniziale");
    const ScrollColumn page = addScrollColumn(this, 1100);
    scroll_ = page.scroll;
    scroll_->setObjectName("dashboard-scroll");
    auto* content = page.content;
    column_ = page.column;

    // A short greeting tells a screen-reader user that the home page has been reached.
    auto* greeting = label(content, "Bentornato", "heading");
    greeting->setObjectName("dashboard-greeting");
    column_->addWidget(greeting);

    firstRunCaption_ = label(content, "oppure, se preferisci, parti direttamente con un esercizio", "muted");
    firstRunCaption_->setObjectName("first-run-caption");
    column_->addWidget(firstRunCaption_);
    buildActionZone(content, column_);
    buildCards(content, column_);

    // No body pointer is asked for, so the layout is taken from the frame below; the cast relies
    // on card() giving its frame a QVBoxLayout.
    chartCard_ = card(content, "Le ultime 12 settimane", nullptr, "week-history");
    {
        auto* body = static_cast<QVBoxLayout*>(chartCard_->layout());
        chart_ = child<WeekChart>(chartCard_);
        body->addWidget(chart_);
        body->addWidget(label(chartCard_,
                              "Ogni barra è una settimana: sopra trovi sessioni · minuti. La linea tratteggiata è il tuo "
                              "obiettivo; le barre verdi lo hanno raggiunto.",
                              "muted"));
    }
    column_->addWidget(chartCard_);
    // Created after the cards and the chart, so the Tab order follows the usual layout.
    firstBanner_ = child<QFrame>(content);
    firstBanner_->setObjectName("first-baseline-banner");
    firstBanner_->setProperty("banner", true);
    firstBanner_->setAttribute(Qt::WA_StyledBackground, true);
    {
        auto* body = child<QVBoxLayout>(firstBanner_);
        body->addWidget(label(firstBanner_, "Primo passo consigliato", "kicker"));
        body->addWidget(label(firstBanner_, "Quattro brevi domande ci aiutano a capire il tuo punto di partenza. Bastano "
                                            "3 minuti. Potrai rifarle in futuro."));
        // Kept as a member because placeBanner() moves this button within the Tab order and may
        // make it the screen's entry.
        auto* go = bannerStart_ = button(firstBanner_, "Iniziamo →", "first-baseline-start-btn", true);
        go->setAccessibleName("Iniziamo l'osservazione guidata");
        body->addWidget(go, 0, Qt::AlignLeft);
        connect(go, &QPushButton::clicked, this, [this] { presenter_.startFirstBaseline(); });
    }
    firstBanner_->hide();
    column_->addWidget(firstBanner_);

    detailsToggle_ = button(content, "▸ Il tuo percorso: progressi, profilo e supporti", "dashboard-details-toggle");
    detailsToggle_->setAccessibleName("Il tuo percorso: progressi, profilo e supporti");
    // The expanded state is held as text and rewritten by render() together with the arrow, so
    // both follow the view's detailsOpen.
    detailsToggle_->setProperty("ariaExpanded", "false");
    detailsToggle_->setProperty("disclosure", true);
    connect(detailsToggle_, &QPushButton::clicked, this, [this] { presenter_.toggleDetails(); });
    column_->addWidget(detailsToggle_);

    details_ = child<QWidget>(content);
    details_->setObjectName("dashboard-details");
    auto* detailColumn = child<QVBoxLayout>(details_);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(16);
    buildDetails(details_, detailColumn);
    details_->hide();
    column_->addWidget(details_);
    column_->addStretch(1);

    // Runs last, since render() uses the widgets built above without null checks. The presenter
    // must therefore have a view to give when this screen is constructed.
    render();
}

// The panel joins the end of the details column, so it shows and hides with that area. In the
// page's own column it would stay in view while the details are closed and in the first-run
// layout.
void DashboardScreen::addDetailPanel(QWidget* panel)
{
    details_->layout()->addWidget(panel);
}

// Makes an empty label and files it under its id; render() later asks the view for the text of the
// same id. A second label with an id already in use would replace the first in the map, and the
// first would stay empty.
QLabel* DashboardScreen::text(QWidget* parent, const char* id, const char* role)
{
    auto* l = plain(parent, QString(), role);
    l->setObjectName(id);
    texts_[id] = l;
    return l;
}

// Makes a frame with a column layout and hands that column back through body when the caller
// passes a pointer. An empty title leaves out both the heading and the accessible name, as in the
// action zone; a null id leaves the frame unnamed.
QWidget* DashboardScreen::card(QWidget* parent, const QString& title, QVBoxLayout** body, const char* id)
{
    auto* frame = child<QFrame>(parent);
    frame->setProperty("card", true);
    if (id)
        frame->setObjectName(id);
    auto* column = child<QVBoxLayout>(frame);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(8);
    if (!title.isEmpty()) {
        auto* heading = label(frame, title, "cardTitle");
        column->addWidget(heading);
        frame->setAccessibleName(title);
    }
    if (body)
        *body = column;
    return frame;
}

// Values are percentages. QProgressBar ignores a value outside its range, so 120 would leave the
// old length in place; the view's figures have to lie between 0 and 100. The number is not drawn,
// so render() supplies it as the accessible description.
QProgressBar* DashboardScreen::bar(QWidget* parent, const char* id, const QString& name)
{
    auto* b = child<QProgressBar>(parent);
    b->setObjectName(id);
    b->setRange(0, 100);
    b->setTextVisible(false);
    b->setFixedHeight(12);
    b->setAccessibleName(name);
    return b;
}

void DashboardScreen::buildActionZone(QWidget* content, QVBoxLayout* column)
{
    QVBoxLayout* body = nullptr;
    actionZone_ = card(content, QString(), &body, "dashboard-action-zone");
    actionZone_->setProperty("hero", true);
    body->addWidget(text(actionZone_, "next-step-title", "title"));
    body->addWidget(text(actionZone_, "next-step-reason", "lead"));
    // The caption is empty until render() sets it. Being a button it is not in texts_, which holds
    // labels, so render() asks for its text by name.
    start_ = button(actionZone_, "", "start-recommended-btn", true);
    connect(start_, &QPushButton::clicked, this, [this] { presenter_.startRecommended(); });
    body->addWidget(start_, 0, Qt::AlignLeft);
    body->addWidget(text(actionZone_, "next-step-time", "muted"));
    body->addWidget(text(actionZone_, "next-step-focus", "muted"));
    column->addWidget(actionZone_);
}

// Makes one large button per entry of dashboardCards(), with its lines as labels inside. Of these
// lines the kicker and the summary change later: render() finds the first through kickers_ and the
// second through texts_. The others are written once.
void DashboardScreen::buildCards(QWidget* content, QVBoxLayout* column)
{
    cardsHeading_ = label(content, "Oppure scegli tu", "heading");
    column->addWidget(cardsHeading_);
    cardGrid_ = child<QWidget>(content);
    cardGrid_->setObjectName("dashboard-card-grid");
    auto* grid = child<QGridLayout>(cardGrid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    int index = 0;
    for (const DashboardCard& c : dashboardCards()) {
        auto* b = button(cardGrid_, QString());
        b->setObjectName(q(c.cardClass));
        setClass(b, q(c.cardClass));
        b->setProperty("startCard", true);
        b->setProperty("type", q(c.type));
        // The button has no text of its own, as the labels inside carry it, so its accessible name
        // has to be given.
        b->setAccessibleName(q(c.title));
        auto* lines = child<QVBoxLayout>(b);
        lines->setContentsMargins(16, 14, 16, 14);
        lines->setSpacing(4);
        const auto line = [b, lines](const QString& s, const char* role) {
            auto* l = plain(b, s, role);
            // The pointer acts on the button beneath, so the card answers as one control wherever
            // it is touched.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(l);
            return l;
        };
        line(q(c.emoji + "  " + c.sceneTag), "sceneTag");
        auto* kicker = line(q(c.kicker), "kicker");
        setClass(kicker, "card-kicker");
        kickers_[c.type] = kicker;
        line(q(c.title), "cardTitle");
        line(q(c.description), nullptr);
        auto* summary = line(QString(), "muted");
        summary->setObjectName(q(c.summaryId));
        // Filed by hand under the summary id, since this label comes from line() and not from
        // text().
        texts_[c.summaryId] = summary;
        line(q(c.action), "cardAction");
        lines->addStretch(1);
        // The slot outlives this loop, so it holds its own copy of the type.
        const std::string type = c.type;
        connect(b, &QPushButton::clicked, this, [this, type] { presenter_.startCard(type); });
        // Three cards to a row: index 4 lands in row 1, column 1.
        grid->addWidget(b, index / 3, index % 3);
        // render() and placeBanner() look cards up by type and use the result unchecked, so a type
        // that appears in the view needs its card here.
        cards_[c.type] = b;
        ++index;
    }
    column->addWidget(cardGrid_);
}

void DashboardScreen::buildDetails(QWidget* details, QVBoxLayout* column)
{
    // One pointer serves the whole method: a card() call that is given it redirects body to the
    // new card's column. Moving a line across such a call therefore puts its widget in another
    // card.
    QVBoxLayout* body = nullptr;
    reassessBanner_ = child<QFrame>(details);
    reassessBanner_->setObjectName("reassessment-banner");
    reassessBanner_->setProperty("banner", true);
    {
        auto* b = child<QVBoxLayout>(reassessBanner_);
        b->addWidget(label(reassessBanner_, "Riosservazione consigliata", "kicker"));
        b->addWidget(text(reassessBanner_, "reassessment-message"));
        auto* again = button(reassessBanner_, "Ripeti l'osservazione guidata", "reassessment-start-btn");
        connect(again, &QPushButton::clicked, this, [this] { presenter_.startReassessment(); });
        b->addWidget(again, 0, Qt::AlignLeft);
    }
    reassessBanner_->hide();
    column->addWidget(reassessBanner_);

    auto* profile = card(details, "Profilo e orientamento", &body, "section-profilo");
    // The key is the name that the view's scrollTarget gives to bring this card into view.
    sections_["section-profilo"] = profile;
    body->addWidget(text(profile, "profile-summary"));
    body->addWidget(text(profile, "baseline-profile-summary", "muted"));
    body->addWidget(text(profile, "next-step-path"));
    body->addWidget(text(profile, "severity-overall", "strong"));
    auto* severity = child<QWidget>(profile);
    severity->setObjectName("severity-chip-list");
    // fillChips() adds its chips through the container's layout, so the layout must exist before
    // the first render.
    child<FlowLayout>(severity);
    lists_["severity-chip-list"] = severity;
    body->addWidget(severity);
    body->addWidget(text(profile, "severity-note", "muted"));
    voiceToggle_ = button(profile, "", "toggle-voice-btn");
    voiceToggle_->setProperty("ariaPressed", "false");
    connect(voiceToggle_, &QPushButton::clicked, this, [this] { presenter_.toggleVoice(); });
    body->addWidget(voiceToggle_, 0, Qt::AlignLeft);
    auto* voiceNote = label(profile, kVoiceSwitchNote, "muted");
    voiceNote->setObjectName("voice-toggle-note");
    // The visible note is a separate label, which a screen reader need not read along with the
    // button, so the button carries the same text as its description.
    voiceToggle_->setAccessibleDescription(kVoiceSwitchNote);
    body->addWidget(voiceNote);
    column->addWidget(profile);

    buildWeek(details, column);

    auto* path = card(details, "Micro-percorso", &body);
    body->addWidget(text(path, "module-path-title", "strong"));
    body->addWidget(text(path, "module-path-detail"));
    auto* pathChips = child<QWidget>(path);
    pathChips->setObjectName("module-path-chips");
    child<FlowLayout>(pathChips);
    lists_["module-path-chips"] = pathChips;
    body->addWidget(pathChips);
    column->addWidget(path);

    buildProgress(details, column);
    buildSupport(details, column);
    buildPlan(details, column);
}

void DashboardScreen::buildWeek(QWidget* details, QVBoxLayout* column)
{
    column->addWidget(label(details, "Settimana in corso", "heading"));
    column->addWidget(label(details, "Una plancia breve per capire ritmo, continuità e carico utile senza uscire dal "
                                     "flusso.",
                            "muted"));
    auto* row = nestedLayout<QHBoxLayout>();
    row->setSpacing(12);
    QVBoxLayout* body = nullptr;
    auto* sessions = card(details, "Sessioni", &body);
    body->addWidget(text(sessions, "stat-weekly-sessions", "figure"));
    body->addWidget(text(sessions, "stat-weekly-status"));
    sessionBar_ = bar(sessions, "weekly-session-fill", "Sessioni della settimana rispetto all'obiettivo");
    body->addWidget(sessionBar_);
    body->addWidget(text(sessions, "weekly-session-caption", "muted"));
    // The three cards of this row have the same stretch factor, so none of them is favoured when
    // spare width is shared out.
    row->addWidget(sessions, 1);

    auto* minutes = card(details, "Minuti", &body);
    body->addWidget(text(minutes, "stat-weekly-minutes", "figure"));
    body->addWidget(text(minutes, "stat-weekly-minutes-status"));
    minuteBar_ = bar(minutes, "weekly-minute-fill", "Minuti della settimana rispetto all'obiettivo");
    body->addWidget(minuteBar_);
    body->addWidget(text(minutes, "weekly-minute-caption", "muted"));
    row->addWidget(minutes, 1);

    auto* streak = card(details, "Continuità", &body);
    body->addWidget(text(streak, "stat-streak-days", "figure"));
    body->addWidget(text(streak, "stat-active-days"));
    weekTrack_ = child<QWidget>(streak);
    weekTrack_->setObjectName("week-activity-track");
    auto* dots = child<QHBoxLayout>(weekTrack_);
    dots->setContentsMargins(0, 4, 0, 4);
    // Seven dots, marked from the left by render(). They show how many days were active, not which
    // ones.
    for (int i = 0; i < 7; ++i) {
        auto* dot = child<QLabel>(weekTrack_);
        setClass(dot, "week-day-dot");
        dot->setProperty("dot", true);
        dot->setFixedSize(18, 18);
        dots->addWidget(dot);
    }
    dots->addStretch(1);
    body->addWidget(weekTrack_);
    body->addWidget(label(streak, "Ogni giorno attivo alimenta il ritmo della settimana.", "muted"));
    row->addWidget(streak, 1);
    column->addLayout(row);
}

void DashboardScreen::buildProgress(QWidget* details, QVBoxLayout* column)
{
    // A plain widget and not a card, because it holds several cards; being one widget, it can
    // serve as a single scroll target.
    auto* section = child<QWidget>(details);
    section->setObjectName("section-progressi");
    sections_["section-progressi"] = section;
    auto* sectionColumn = child<QVBoxLayout>(section);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(12);
    sectionColumn->addWidget(label(section, "Andamento locale", "heading"));
    sectionColumn->addWidget(
        label(section, "Le metriche restano nel dispositivo e servono a dare continuità alla pratica.", "muted"));

    auto* stats = child<QWidget>(section);
    auto* grid = child<QGridLayout>(stats);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    QVBoxLayout* body = nullptr;
    // Each entry is a card title followed by the id and style of its labels: first the figure,
    // then, for two of the cards, a muted detail.
    const std::pair<const char*, std::vector<std::pair<const char*, const char*>>> statCards[] = {
        {"Sessioni", {{"stat-total-sessions", "figure"}}},
        {"Accuratezza media", {{"stat-average-accuracy", "figure"}}},
        {"Elementi completati", {{"stat-total-items", "figure"}}},
        {"Lessico locale", {{"stat-total-words", "figure"}, {"stat-semantic-fields", "muted"}}},
        {"Moduli editoriali", {{"stat-total-modules", "figure"}, {"stat-recommended-module", "muted"}}},
    };
    // The counter runs on through both loops: the five figure cards take places 0 to 4 and the
    // four focus cards 5 to 8, which fills three rows of three. Focus Naming, at 5, sits in row 1,
    // column 2.
    int index = 0;
    for (const auto& [title, ids] : statCards) {
        auto* c = card(stats, title, &body);
        for (const auto& [id, role] : ids)
            body->addWidget(text(c, id, role));
        grid->addWidget(c, index / 3, index % 3);
        ++index;
    }
    const std::pair<const char*, const char*> focusCards[] = {
        {"Focus Naming", "naming"}, {"Focus Comprensione", "comprehension"},
        {"Focus Lettura", "reading"}, {"Focus Routine", "functional"}};
    for (const auto& [title, type] : focusCards) {
        auto* c = card(stats, title, &body);
        // The ids are built from the type: naming gives focus-naming and focus-naming-stage. They
        // have to match the ids under which the view keeps these texts.
        const std::string id = std::string("focus-") + type;
        body->addWidget(text(c, id.c_str()));
        body->addWidget(text(c, (id + "-stage").c_str(), "muted"));
        grid->addWidget(c, index / 3, index % 3);
        ++index;
    }
    sectionColumn->addWidget(stats);

    auto* last = card(section, "Ultima sessione", &body);
    body->addWidget(text(last, "last-session-summary"));
    sectionColumn->addWidget(last);

    auto* modules = card(section, "Moduli Locali", &body);
    body->addWidget(text(modules, "content-module-summary"));
    auto* moduleChips = child<QWidget>(modules);
    moduleChips->setObjectName("module-chip-list");
    child<FlowLayout>(moduleChips);
    lists_["module-chip-list"] = moduleChips;
    body->addWidget(moduleChips);
    sectionColumn->addWidget(modules);

    auto* patterns = card(section, "Pattern Locali", &body);
    body->addWidget(text(patterns, "pattern-headline", "strong"));
    body->addWidget(text(patterns, "pattern-detail"));
    sectionColumn->addWidget(patterns);

    auto* diary = card(section, "Diario Osservato", &body);
    body->addWidget(text(diary, "error-diary-headline", "strong"));
    body->addWidget(text(diary, "error-diary-detail"));
    auto* diaryList = child<QWidget>(diary);
    diaryList->setObjectName("error-diary-list");
    // A column instead of a flow, as renderLists() adds one full row per diary entry.
    auto* diaryRows = child<QVBoxLayout>(diaryList);
    diaryRows->setContentsMargins(0, 0, 0, 0);
    lists_["error-diary-list"] = diaryList;
    body->addWidget(diaryList);
    sectionColumn->addWidget(diary);
    column->addWidget(section);
}

void DashboardScreen::buildSupport(QWidget* details, QVBoxLayout* column)
{
    QVBoxLayout* body = nullptr;
    auto* caregiver = card(details, "Centro Caregiver", &body, "section-supporti");
    sections_["section-supporti"] = caregiver;
    body->addWidget(text(caregiver, "caregiver-headline", "strong"));
    body->addWidget(text(caregiver, "caregiver-intro"));
    auto* tips = child<QWidget>(caregiver);
    tips->setObjectName("caregiver-tips");
    auto* tipRows = child<QVBoxLayout>(tips);
    tipRows->setContentsMargins(0, 0, 0, 0);
    lists_["caregiver-tips"] = tips;
    body->addWidget(tips);
    signalsToggle_ = button(caregiver, "▸ Segnali comunicativi e diario", "caregiver-signals-toggle");
    signalsToggle_->setAccessibleName("Segnali comunicativi e diario");
    signalsToggle_->setProperty("ariaExpanded", "false");
    signalsToggle_->setProperty("disclosure", true);
    body->addWidget(signalsToggle_, 0, Qt::AlignLeft);
    signalsToggleBody_ = child<QWidget>(caregiver);
    auto* signalsColumn = child<QVBoxLayout>(signalsToggleBody_);
    signalsColumn->setContentsMargins(0, 0, 0, 0);
    signalsColumn->addWidget(text(signalsToggleBody_, "caregiver-comm-signals"));
    signalsColumn->addWidget(text(signalsToggleBody_, "caregiver-diary-summary"));
    signalsToggleBody_->hide();
    body->addWidget(signalsToggleBody_);
    // Opening this inner panel is presentation only: nothing in the figures depends on it.
    connect(signalsToggle_, &QPushButton::clicked, this, [this] {
        // The state is read from the widget, as render() leaves this panel alone and a refresh
        // must not close it. The toggle sits in the same card, so whenever it can be clicked,
        // isVisible() tells whether the body is open.
        const bool open = !signalsToggleBody_->isVisible();
        signalsToggleBody_->setVisible(open);
        signalsToggle_->setText(open ? "▾ Segnali comunicativi e diario" : "▸ Segnali comunicativi e diario");
        signalsToggle_->setProperty("ariaExpanded", open ? "true" : "false");
    });
    body->addWidget(text(caregiver, "caregiver-share-note", "muted"));
    // Also kept as the anchor after which renderLists() chains the quick phrase buttons in the Tab
    // order.
    auto* pdf = pdf_ = button(caregiver, "Stampa guida PDF", "caregiver-pdf-btn");
    connect(pdf, &QPushButton::clicked, this, [this] { presenter_.printCaregiverGuide(); });
    body->addWidget(pdf, 0, Qt::AlignLeft);
    column->addWidget(caregiver);

    aacPanel_ = card(details, "Comunicazione rapida", &body, "dashboard-aac-panel");
    body->addWidget(label(aacPanel_, "Frasi essenziali sempre disponibili. Tocca per comunicare un bisogno.", "muted"));
    auto* actions = child<QWidget>(aacPanel_);
    actions->setObjectName("dashboard-aac-actions");
    child<FlowLayout>(actions, 10);
    lists_["dashboard-aac-actions"] = actions;
    body->addWidget(actions);
    // Stays hidden until a view with quickPanelVisible set is rendered.
    aacPanel_->hide();
    column->addWidget(aacPanel_);

    auto* assisted = card(details, "Lettura Assistita", &body);
    body->addWidget(text(assisted, "assisted-reading-headline", "strong"));
    body->addWidget(text(assisted, "assisted-reading-detail"));
    body->addWidget(text(assisted, "assisted-reading-caregiver", "muted"));
    column->addWidget(assisted);

    auto* milestones = card(details, "Tappe della pratica", &body, "milestone-panel");
    body->addWidget(text(milestones, "milestone-headline", "strong"));
    auto* chips = child<QWidget>(milestones);
    chips->setObjectName("milestone-chips");
    child<FlowLayout>(chips);
    lists_["milestone-chips"] = chips;
    body->addWidget(chips);
    column->addWidget(milestones);

    auto* dosage = card(details, "Dosaggio e Continuità", &body);
    body->addWidget(text(dosage, "dosage-headline", "strong"));
    body->addWidget(text(dosage, "dosage-detail"));
    dosageBar_ = bar(dosage, "dosage-cumulative-fill", "Ore di pratica cumulative rispetto a 20 ore");
    body->addWidget(dosageBar_);
    body->addWidget(text(dosage, "dosage-cumulative-label", "muted"));
    column->addWidget(dosage);
}

void DashboardScreen::buildPlan(QWidget* details, QVBoxLayout* column)
{
    QVBoxLayout* body = nullptr;
    auto* plan = card(details, "Piano settimanale", &body, "dashboard-plan");
    body->addWidget(label(plan, "Puoi regolare il ritmo di pratica in qualsiasi momento.", "muted"));
    // One row per plan value. The step is kept positive here and the minus button sends it
    // negated, so a click in the minutes row asks for 5 less or 5 more, and in the sessions row
    // for 1.
    const struct {
        const char* title;
        const char* id;
        const char* field;
        int step;
        const char* less;
        const char* more;
    } steppers[] = {
        {"Sessioni a settimana", "plan-weekly-sessions", kWeeklyGoalField, 1, "Una sessione in meno a settimana",
         "Una sessione in più a settimana"},
        {"Minuti per sessione", "plan-session-minutes", kSessionMinutesField, 5, "Cinque minuti in meno per sessione",
         "Cinque minuti in più per sessione"},
    };
    for (const auto& s : steppers) {
        auto* row = nestedLayout<QHBoxLayout>();
        row->setSpacing(10);
        row->addWidget(label(plan, s.title), 1);
        auto* minus = button(plan, "−", "plan-adjust-btn");
        minus->setAccessibleName(s.less);
        // The stepper buttons are created with the same id, so field and signed step are what tell
        // them apart.
        minus->setProperty("field", s.field);
        minus->setProperty("step", -s.step);
        auto* value = text(plan, s.id, "figure");
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumWidth(48);
        value->setAccessibleName(s.title);
        auto* plus = button(plan, "+", "plan-adjust-btn");
        plus->setAccessibleName(s.more);
        plus->setProperty("field", s.field);
        plus->setProperty("step", s.step);
        const std::string field = s.field;
        const int step = s.step;
        // A click leaves the number on screen as it is; the new value arrives with the next
        // render. No limit is applied here: the request goes to adjustPlan() as it stands.
        connect(minus, &QPushButton::clicked, this, [this, field, step] { presenter_.adjustPlan(field, -step); });
        connect(plus, &QPushButton::clicked, this, [this, field, step] { presenter_.adjustPlan(field, step); });
        row->addWidget(minus);
        row->addWidget(value);
        row->addWidget(plus);
        body->addLayout(row);
    }
    body->addWidget(text(plan, "plan-dosage-hint", "muted"));
    column->addWidget(plan);
}

void DashboardScreen::placeBanner(bool first)
{
    // In the first-run layout the banner leads; otherwise it follows the chart. Tab follows.
    column_->removeWidget(firstBanner_);
    // The chart's position is looked up after the banner has been taken out, since a banner above
    // it shifts it by one. With the banner at 0 and the chart at 6, the removal brings the chart
    // to 5 and the banner goes back in at 6, directly below it.
    column_->insertWidget(first ? 0 : column_->indexOf(chartCard_) + 1, firstBanner_);
    // Tab follows the layout: in first-run the banner's button comes before the start button.
    if (first) {
        setTabOrder(bannerStart_, start_);
    } else {
        // setTabOrder() puts its second widget right after its first, so the order is built as a
        // chain: start button, the cards in their listed order, then the banner's button.
        QWidget* previous = start_;
        for (const DashboardCard& c : dashboardCards()) {
            setTabOrder(previous, cards_[c.type]);
            previous = cards_[c.type];
        }
        setTabOrder(previous, bannerStart_);
    }
    // The banner's button is the entry just when the banner leads and is shown. isVisibleTo()
    // leaves aside whether the page itself is on screen, so the choice is right even when the page
    // is rendered while hidden.
    setScreenEntry(this, first && firstBanner_->isVisibleTo(this) ? bannerStart_ : start_);
}

void DashboardScreen::renderLists(const DashboardView& v)
{
    fillChips(lists_["module-path-chips"], v.modulePathChips, "module-chip");
    fillChips(lists_["severity-chip-list"], v.severityChips, "severity-chip");
    fillChips(lists_["module-chip-list"], v.moduleChips, "module-chip");
    fillChips(lists_["milestone-chips"], v.milestoneChips, "milestone-chip");

    QWidget* diary = lists_["error-diary-list"];
    QString signature;
    // A row is keyed by tag, count and trend class joined with bars; while these stay the same the
    // rows are kept.
    for (const auto& e : v.diary)
        signature += q(e.tag + "|" + e.count + "|" + e.trendClass + "\n");
    if (needsRebuild(diary, signature)) {
        for (const auto& e : v.diary) {
            auto* row = child<QWidget>(diary);
            setClass(row, "diary-item");
            auto* cells = child<QHBoxLayout>(row);
            cells->setContentsMargins(0, 2, 0, 2);
            auto* tag = plain(row, q(e.tag));
            setClass(tag, e.placeholder ? "diary-empty" : "diary-tag");
            cells->addWidget(tag, 1);
            // A placeholder row is its text alone, without count or trend.
            if (!e.placeholder) {
                auto* count = plain(row, q(e.count), "strong");
                setClass(count, "diary-count");
                auto* trend = plain(row, q(e.mark));
                setClass(trend, q("diary-trend " + e.trendClass));
                trend->setProperty("trend", q(e.trendClass));
                trend->setToolTip(q(e.trendLabel));
                trend->setAccessibleName(q(e.trendLabel));
                cells->addWidget(count);
                cells->addWidget(trend);
            }
            diary->layout()->addWidget(row);
            row->show();
        }
    }

    QWidget* tips = lists_["caregiver-tips"];
    // The string is shared by the lists below, so it is emptied first; otherwise a change in the
    // diary would also rebuild the tips.
    signature.clear();
    for (const auto& tip : v.caregiverTips)
        signature += q(tip) + "\n";
    if (needsRebuild(tips, signature)) {
        for (const auto& tip : v.caregiverTips) {
            auto* l = plain(tips, "• " + q(tip));
            tips->layout()->addWidget(l);
            l->show();
        }
    }

    QWidget* actions = lists_["dashboard-aac-actions"];
    signature.clear();
    // The ids and their order decide a rebuild, so a refresh after a tap keeps the buttons and the
    // focus on the one just used.
    for (const auto& phrase : v.quickPhrases)
        signature += q(phrase.id) + "\n";
    if (needsRebuild(actions, signature)) {
        // New buttons join the Tab order where the panel sits, after the caregiver centre.
        QWidget* previous = pdf_;
        for (const auto& phrase : v.quickPhrases) {
            auto* b = button(actions, q(phrase.icon + "  " + phrase.label));
            setClass(b, "quick-phrase-btn");
            b->setProperty("phrase", q(phrase.id));
            b->setAccessibleName(q(phrase.label));
            // Copied, because the phrase belongs to the view, which may have changed by the time
            // of the tap.
            const std::string id = phrase.id;
            connect(b, &QPushButton::clicked, this, [this, id] { presenter_.tapQuickPhrase(id); });
            actions->layout()->addWidget(b);
            b->show();
            // Qt puts a new widget at the end of the Tab order. Chaining from the PDF button gives
            // PDF, first phrase, second phrase and so on.
            setTabOrder(previous, b);
            previous = b;
        }
    }
}

// Brings the page in line with the presenter's current view without asking what has changed.
// Labels and flags are simply set again, while the lists are compared by signature first, so
// repeated calls do not disturb the focus inside them.
void DashboardScreen::render()
{
    const DashboardView& v = presenter_.view();
    for (const auto& [id, l] : texts_)
        if (l)
            l->setText(q(v.text(id)));

    // Style sheet rules are not evaluated again when a dynamic property changes, so the repolish
    // is needed for the new state to show.
    setProperty("state", v.firstRun ? "first-run" : "");
    repolish(this);
    firstRunCaption_->setVisible(v.firstRun);
    cardsHeading_->setVisible(!v.firstRun);
    cardGrid_->setVisible(!v.firstRun);
    chartCard_->setVisible(!v.firstRun);
    detailsToggle_->setVisible(!v.firstRun);
    // Both conditions count: in the first-run layout the area stays closed even if the view has it
    // marked as open.
    details_->setVisible(!v.firstRun && v.detailsOpen);
    firstBanner_->setVisible(v.firstBaselineVisible);
    // Must follow the line above, because placeBanner() looks at the banner's visibility to choose
    // the screen's entry.
    placeBanner(v.firstRun);
    reassessBanner_->setVisible(v.reassessmentVisible);

    detailsToggle_->setText(QString(v.detailsOpen ? "▾ " : "▸ ") + "Il tuo percorso: progressi, profilo e supporti");
    detailsToggle_->setProperty("ariaExpanded", v.detailsOpen ? "true" : "false");

    start_->setText(q(v.text("start-recommended-btn")));
    start_->setAccessibleName(start_->text());
    start_->setProperty("type", q(v.startType));

    for (const auto& c : v.cards) {
        kickers_[c.type]->setText(q(c.kicker));
        // The button's inner labels are not its own text, so a screen reader gets them here in one
        // run: kicker, description, then the summary filed under the same card.
        cards_[c.type]->setAccessibleDescription(
            q(c.kicker + ". " + c.description + " " + v.text(c.summaryId) + "."));
    }

    sessionBar_->setValue(v.weeklySessionPercent);
    minuteBar_->setValue(v.weeklyMinutePercent);
    dosageBar_->setValue(v.dosagePercent);
    // The bars draw no number, so each description repeats the figure of the matching label.
    sessionBar_->setAccessibleDescription(q(v.text("stat-weekly-sessions")));
    minuteBar_->setAccessibleDescription(q(v.text("stat-weekly-minutes")));
    dosageBar_->setAccessibleDescription(q(v.text("dosage-cumulative-label")));
    // Direct children come in order of creation, here from left to right. With activeDays at 3,
    // dots 0, 1 and 2 are active; 0 marks none, and 7 or more marks the whole track.
    int dot = 0;
    for (auto* l : weekTrack_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        l->setProperty("active", dot < v.activeDays);
        repolish(l);
        ++dot;
    }
    weekTrack_->setAccessibleName(q(v.text("stat-active-days")));

    voiceToggle_->setText(q(v.voice.text));
    voiceToggle_->setAccessibleName(voiceToggle_->text());
    voiceToggle_->setProperty("ariaPressed", v.voice.on ? "true" : "false");

    aacPanel_->setVisible(v.quickPanelVisible);
    renderLists(v);
    chart_->setWeeks(v.weeks, q(v.weeksText));

    // A target counts just while the details are open, as a hidden section has no place to scroll
    // to. A name not in sections_ is ignored; find() is used because indexing would add an empty
    // entry.
    if (!v.scrollTarget.empty() && v.detailsOpen) {
        const auto it = sections_.find(v.scrollTarget);
        if (it != sections_.end()) {
            QWidget* target = it->second;
            // After the layout has placed the newly shown area.
            QTimer::singleShot(0, this, [this, target] {
                // The section's top at the top of the view.
                auto* bar = scroll_->verticalScrollBar();
                // The section's offset within the scrolled content is the scroll value that brings
                // it to the top. Near the end of the page the bar's maximum limits it: an offset
                // of 1500 with a maximum of 1200 stops at 1200. The timer has this screen as its
                // context, so the call is dropped if the screen is destroyed first.
                bar->setValue(std::clamp(target->mapTo(scroll_->widget(), QPoint(0, 0)).y(), bar->minimum(),
                                         bar->maximum()));
            });
        }
    }
}

} // namespace nomeva::shell
