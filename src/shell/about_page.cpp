/*
 * Builds a fixed information page once, in the constructor: navigation row, notice card,
 * introduction, feature cards, sources, data note and links to two legal texts, stacked top to
 * bottom in one scroll column. Nothing is refreshed later, so the page keeps no pointers to its
 * parts. Button presses pass through run(), which turns a failure into the failed signal for the
 * window to show. The access calls at the end need the notice heading and the back button, so they
 * come after both exist.
 */
#include "shell/about_page.h"

#include "engine/legal_pages.h"
#include "shell/access.h"
#include "shell/guard.h"
#include "shell/legal_page.h"
#include "shell/nav_row.h"
#include "shell/scroll_column.h"
#include "shell/widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <string>
#include <utility>

namespace nomeva::shell {

namespace {

// Fixed texts with a bold part; nothing stored reaches these labels.
QLabel* richText(QWidget* parent, const QString& html, const char* role = nullptr)
{
    // The format is set outright because QLabel's default mode guesses from the content whether a
    // text is markup.
    auto* l = label(parent, html, role);
    l->setTextFormat(Qt::RichText);
    return l;
}

// Shows the text literally: an ampersand or an angle bracket in it appears as typed instead of
// being parsed.
QLabel* plainText(QWidget* parent, const QString& text, const char* role = nullptr)
{
    auto* l = label(parent, text, role);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Returns the frame and hands its layout back through body, which must not be null because it is
// written without a check. Widgets for the card take the frame as parent and go into that layout.
// Without an id the object name stays unset, as for the repeated feature cards.
QFrame* card(QWidget* parent, QVBoxLayout** body, const char* id = nullptr)
{
    auto* frame = child<QFrame>(parent);
    frame->setProperty("card", true);
    if (id)
        frame->setObjectName(id);
    *body = child<QVBoxLayout>(frame);
    (*body)->setContentsMargins(20, 16, 20, 16);
    (*body)->setSpacing(10);
    return frame;
}

// Holds pointers to string literals, so the entries own nothing and need no cleanup.
struct Feature {
    const char* icon;
    const char* title;
    const char* text;
};

// The title, year and text end up in a rich text label, so a markup character in them would be
// interpreted.
struct Source {
    const char* title;
    const char* year; // empty when the source gives none
    const char* text;
};

} // namespace

// The click handlers keep references to navigator and legal, so both must outlive this page. The
// widgets belong to their Qt parents and go with the page.
AboutPage::AboutPage(Navigator& navigator, LegalPage& legal, QWidget* parent) : QWidget(parent)
{
    setObjectName("about-page");
    const ScrollColumn page = addScrollColumn(this, 900);
    auto* content = page.content;
    auto* column = page.column;

    // The back button is used twice: by its own click and, through bindBackKey below, by Escape.
    const auto [back, home] = addNavRow(content, column, "about-back-btn", "about-home-btn");
    connect(back, &QPushButton::clicked, this, [this, &navigator] { run([&] { navigator.goBack(); }); });
    connect(home, &QPushButton::clicked, this, [this, &navigator] { run([&] { navigator.goHome(); }); });

    // Each call to card() points body at the newest card. A card's rows must therefore be added
    // before the next card is made, or they would land in the wrong one.
    QVBoxLayout* body = nullptr;
    auto* notice = card(content, &body, "about-notice");
    notice->setProperty("banner", true);
    auto* noticeHeading = plainText(notice, "Avvertenza importante", "heading");
    // Marks the heading as a focus target that Tab skips. Together with setScreenEntry below, it
    // makes the screen open on the notice and not on the back button, which would otherwise come
    // first in Tab order.
    makeFocusableHeading(noticeHeading);
    body->addWidget(noticeHeading);
    body->addWidget(richText(notice, "<b>Nomeva non è un dispositivo medico ai sensi del Reg. (UE) 2017/745.</b>"));
    body->addWidget(plainText(notice, "Non formula diagnosi. Non prende decisioni sulla salute. Non sostituisce in "
                                      "alcun modo il medico, il logopedista, il neuropsicologo o il percorso "
                                      "professionale. Non promette né garantisce miglioramenti linguistici, cognitivi "
                                      "o di lettura."));
    body->addWidget(richText(notice, "Nomeva è esclusivamente uno strumento di <b>pratica linguistica autonoma</b> "
                                     "che l'utente utilizza sotto la propria responsabilità. Non è uno strumento "
                                     "diagnostico per disturbi specifici dell'apprendimento né uno screening "
                                     "cognitivo."));
    body->addWidget(plainText(notice, "Ogni riferimento a farmaci presente negli esercizi ha finalità esclusivamente "
                                      "linguistica. L'assunzione di medicinali segue sempre e solo la prescrizione del "
                                      "medico curante e il controllo del caregiver."));
    column->addWidget(notice);

    column->addWidget(plainText(content, "Nomeva", "title"));
    column->addWidget(plainText(content, "La tua palestra quotidiana per le parole", "lead"));
    column->addWidget(plainText(content, "Nomeva è uno strumento di pratica linguistica autonoma per chi vuole "
                                         "ritrovare le parole, tenere la mente attiva o esercitarsi nella lettura. "
                                         "Strutturato, rispettoso e coerente con la ricerca scientifica "
                                         "internazionale."));

    const Feature features[] = {
        {"🗣️", "6 domini di esercizio",
         "Denominazione, comprensione, lettura, scrittura e routine quotidiana. Ogni dominio adatta il carico alla "
         "persona."},
        {"👥", "Guida per il caregiver",
         "Istruzioni contestuali passo dopo passo durante ogni esercizio. Non serve esperienza clinica."},
        {"📊", "Dosaggio basato sulla ricerca",
         "Traccia i progressi e orienta il ritmo di pratica secondo le soglie raccomandate dalla letteratura "
         "scientifica."},
        {"📱", "Locale e privato", "I dati di pratica restano sul dispositivo."},
    };
    // In each card the icon stands beside a column holding the title over the text. The widgets
    // get the card as parent at once, so the nested layouts can be filled before they are attached
    // to it.
    for (const auto& f : features) {
        auto* item = card(content, &body);
        item->setProperty("feature", true);
        auto* row = nestedLayout<QHBoxLayout>();
        auto* icon = plainText(item, f.icon, "figure");
        icon->setAccessibleName(QString());
        // Top alignment keeps the icon level with the title when the text wraps over several
        // lines. Its stretch of 0 against 1 for the texts gives all spare width to the texts.
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = nestedLayout<QVBoxLayout>();
        texts->addWidget(plainText(item, f.title, "cardTitle"));
        texts->addWidget(plainText(item, f.text));
        row->addLayout(texts, 1);
        body->addLayout(row);
        column->addWidget(item);
    }

    auto* science = card(content, &body, "about-science");
    body->addWidget(plainText(science, "Fondamenti scientifici", "heading"));
    body->addWidget(plainText(science, "Le scelte di design di Nomeva si basano su:"));
    const Source sources[] = {
        {"Big CACTUS Trial", "2019", "il più ampio studio randomizzato sulla pratica linguistica computerizzata"},
        {"Linee guida ESO 2025", "",
         "raccomandazioni su intensità, continuità e modelli digitali quando appropriati"},
        {"Revisione Cochrane", "2016", "quadro di riferimento sulla terapia del linguaggio dopo ictus"},
        {"Semantic Feature Analysis", "2010", "esplorazione guidata delle caratteristiche semantiche"},
        {"WHO Digital Interventions", "2019",
         "accessibilità, continuità e minimizzazione dei dati negli interventi digitali"},
    };
    for (const auto& s : sources) {
        // Reads the first character, so year must be an empty string and not null when there is
        // none. "2019" becomes " (2019)" with its leading space, while an empty year adds nothing
        // and the title is followed directly by the dash.
        const QString year = *s.year ? QStringLiteral(" (%1)").arg(s.year) : QString();
        // One arg() call with three values fills the markers in a single pass, so a percent sign
        // inside a value is not taken for another marker. The first entry reads "• Big CACTUS
        // Trial (2019) — il più ampio studio…", with the title in bold.
        body->addWidget(richText(science, QStringLiteral("• <b>%1</b>%2 — %3").arg(s.title, year, s.text)));
    }
    body->addWidget(plainText(science, "Nomeva non replica questi strumenti clinici. Ne adotta i principi per "
                                       "orientare una pratica domestica sicura e coerente."));
    column->addWidget(science);

    auto* data = card(content, &body, "about-data");
    body->addWidget(plainText(data, "I tuoi dati", "heading"));
    body->addWidget(richText(data, "Nomeva è un'applicazione <b>local-first</b>: il diario di pratica e i progressi "
                                   "restano sul tuo dispositivo e non vengono sincronizzati automaticamente. Non "
                                   "esiste un account per usare il nucleo di pratica; puoi esportare e importare i "
                                   "progressi in qualsiasi momento tramite file JSON."));
    column->addWidget(data);

    auto* links = nestedLayout<QHBoxLayout>();
    // The first string is the key for both legalText() and legal.open(), so a button's caption and
    // the text it opens come from the same entry. The second is the button's object name.
    const std::pair<const char*, const char*> targets[] = {
        {"terms", "about-terms-link"},
        {"privacy", "about-privacy-link"},
    };
    for (const auto& [textId, buttonId] : targets) {
        auto* link = button(content, QString::fromStdString(legalText(textId).title), buttonId);
        link->setProperty("link", true);
        links->addWidget(link);
        // The handler runs long after the loop has ended, so it captures its own copy of the key.
        // The copy also avoids capturing a structured binding, which C++17 does not allow.
        const std::string id = textId;
        connect(link, &QPushButton::clicked, this, [this, &legal, id] { run([&] { legal.open(id); }); });
    }
    // The stretch keeps the links at the left. The one added to the column below takes up spare
    // height, so a short page stays at the top.
    links->addStretch(1);
    column->addLayout(links);
    column->addStretch(1);

    // The accessible name repeats the notice heading word for word; a change to one needs the same
    // change in the other.
    prepareScreen(this, "Avvertenza importante");
    setScreenEntry(this, noticeHeading);
    bindBackKey(this, back);
}

// Failures are reported by signal because the page has no toast of its own. AppWindow connects
// failed to an error toast.
void AboutPage::run(const std::function<void()>& event)
{
    guarded(event, [this](const EventFailure& failure) { emit failed(failureText("Operazione non riuscita", failure)); });
}

} // namespace nomeva::shell
