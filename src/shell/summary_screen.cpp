/*
 * Shows the result of a finished session and asks whether the practised words were used during the
 * day. The constructor builds the fixed layout with empty figures, and render() fills them from a
 * SummaryView whose texts arrive ready to show. Answer buttons only emit generalizationAnswered();
 * the selected look changes when a later render() names that value as selected.
 */
#include "shell/summary_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/nav_row.h"
#include "shell/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace nomeva::shell {

namespace {
// Adds one column to the grid, with the value in row 0 and its caption below in row 1. It returns
// only the value label, because the caption never changes afterwards.
QLabel* figure(QWidget* page, QGridLayout* grid, int column, const char* id, const QString& caption)
{
    auto* value = label(page, "", "figure");
    value->setObjectName(id);
    value->setTextFormat(Qt::PlainText);
    value->setAccessibleName(caption);
    grid->addWidget(value, 0, column);
    grid->addWidget(label(page, caption, "caption"), 1, column);
    return value;
}
} // namespace

SummaryScreen::SummaryScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName("session-summary");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignTop);

    const auto [back, home] = addNavRow(this, column, "session-summary-back", "session-summary-home");

    heading_ = label(this, "Sessione completata", "title");
    heading_->setObjectName("summary-heading");
    heading_->setTextFormat(Qt::PlainText);
    makeFocusableHeading(heading_);
    prepareScreen(this, heading_->text());
    column->addWidget(heading_);
    column->addWidget(label(this, "Un riepilogo semplice per capire continuità, precisione e carico della pratica.", "lead"));

    auto* grid = nestedLayout<QGridLayout>();
    accuracy_ = figure(this, grid, 0, "summary-accuracy", "Accuratezza");
    correct_ = figure(this, grid, 1, "summary-correct", "Elementi corretti");
    cues_ = figure(this, grid, 2, "summary-cues", "Aiuti usati");
    duration_ = figure(this, grid, 3, "summary-duration", "Durata");
    column->addLayout(grid);

    column->addWidget(label(this, "Nota di sessione", "subtitle"));
    note_ = label(this, "");
    note_->setObjectName("summary-note");
    note_->setTextFormat(Qt::PlainText);
    column->addWidget(note_);

    auto* panel = child<QWidget>(this);
    panel->setObjectName("generalization-panel");
    auto* panelColumn = child<QVBoxLayout>(panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->addWidget(label(panel, "Generalizzazione", "subtitle"));
    auto* question = label(panel, "Hai usato nella giornata qualcuna delle parole praticate?");
    panelColumn->addWidget(question);
    auto* row = nestedLayout<QHBoxLayout>();
    const std::pair<const char*, const char*> choices[] = {
        {"yes", "Sì, almeno una"}, {"partly", "Ho provato ma era difficile"}, {"no", "Non ancora"}};
    // Each button keeps its value as a property, which render() reads back to find the selected
    // one. The first pair gives a button named generalization-yes with the value "yes".
    for (const auto& [value, text] : choices) {
        auto* b = button(panel, text);
        b->setObjectName(QString("generalization-") + value);
        b->setProperty("state", "generalization-btn");
        b->setProperty("value", value);
        // Ties the question to each button, so that someone who lands on an answer by keyboard
        // also hears what it answers.
        b->setAccessibleDescription(question->text());
        // A lambda cannot capture a structured binding before C++20, so the value goes through an
        // ordinary variable, already in the type the signal takes.
        const std::string key = value;
        connect(b, &QPushButton::clicked, this, [this, key] { emit generalizationAnswered(key); });
        row->addWidget(b);
        answers_.push_back(b);
    }
    row->addStretch(1);
    panelColumn->addLayout(row);
    feedback_ = label(panel, "");
    feedback_->setObjectName("generalization-feedback");
    feedback_->setTextFormat(Qt::PlainText);
    panelColumn->addWidget(feedback_);
    column->addWidget(panel);

    status_ = child<MessageLineLabel>(this, "summary-status", "Stato");
    column->addWidget(status_);
    auto* done = button(this, "Torna alla dashboard", "summary-home-btn", true);
    column->addWidget(done);
    setScreenEntry(this, heading_);
    // The back key is bound to the back button, so key and click share the connection made below.
    bindBackKey(this, back);

    connect(home, &QPushButton::clicked, this, &SummaryScreen::homeRequested);
    // The button at the bottom and the one in the navigation row lead to the same signal.
    connect(done, &QPushButton::clicked, this, &SummaryScreen::homeRequested);
    connect(back, &QPushButton::clicked, this, &SummaryScreen::backRequested);
}

// Safe to repeat for the same session: each text is replaced whole, and nothing is carried over
// from the previous call except the buttons' selected property.
void SummaryScreen::render(const SummaryView& s, const MessageLine& status)
{
    heading_->setText(qs(s.heading));
    accuracy_->setText(qs(s.accuracy));
    correct_->setText(qs(s.correct));
    cues_->setText(qs(s.cues));
    duration_->setText(qs(s.duration));
    note_->setText(qs(s.note));
    for (auto* b : answers_) {
        const bool selected = b->property("value").toString().toStdString() == s.generalizationSelected;
        // Restyling is done only for buttons whose selection changed. A property that was never
        // set reads as false, so a first render with no answer restyles nothing. Going from "yes"
        // to "partly" restyles those two and leaves "no" alone.
        if (b->property("selected").toBool() != selected) {
            b->setProperty("selected", selected);
            repolish(b);
        }
        b->setEnabled(s.generalizationEnabled);
        // Rebuilt from the visible text each time, so the suffix is spoken for the selected button
        // and never piles up over several renders.
        b->setAccessibleName(b->text() + (selected ? ", scelto" : ""));
    }
    feedback_->setText(qs(s.generalizationFeedback));
    // The visibility rule after this call must stay after it, so that this screen has the last
    // word on whether the line shows.
    status_->render(status);
    // The exercise's last hint has no place here; only a failed save of the answer does.
    status_->setVisible(status.state == "error" && !status.text.empty());
}

} // namespace nomeva::shell
