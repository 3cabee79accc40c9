/*
 * Lays out the semantic feature exercise and repaints it from an ItemView. The constructor builds
 * the widgets once and turns clicks into signals; nothing here decides what comes next. render()
 * then copies the view into those widgets, and its flags show the reveal button, the next-feature
 * button or the answer phase. Much of render() is about keyboard focus, which has to follow the
 * buttons as they appear and vanish.
 */
#include "shell/sfa_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nomeva::shell {

SfaScreen::SfaScreen(QWidget* parent) : ExerciseScreen("exercise-sfa", "Analisi Semantica", parent)
{
    QVBoxLayout* column = this->column();
    header_ = child<ItemHeaderCard>(this, HeaderIds{"sfa-progress", "sfa-item-counter", "", nullptr, "sfa-stage-banner"});
    column->addWidget(header_);
    medication_ = plainLabel(this, "sfa-medication-disclaimer");
    // Stays hidden until a render brings a note that is not empty.
    medication_->hide();
    column->addWidget(medication_);

    auto* body = nestedLayout<QHBoxLayout>();
    auto* stimulus = nestedLayout<QVBoxLayout>();
    picture_ = child<StimulusPicture>(this, "sfa-target-image", "sfa-target-emoji");
    stimulus->addWidget(picture_);
    caregiver_ = child<CaregiverPanelCard>(this, std::string("sfa"));
    // Gives the panel its starting content, as the first item has not been rendered yet.
    caregiver_->render(initialCaregiverPanel("sfa"));
    stimulus->addWidget(caregiver_);
    stimulus->addStretch(1);
    body->addLayout(stimulus, 1);

    auto* work = nestedLayout<QVBoxLayout>();
    dimensionLabel_ = plainLabel(this, "sfa-dimension-label", "Osserva l'immagine");
    dimensionLabel_->setProperty("role", "subtitle");
    dimensionPrompt_ = plainLabel(this, "sfa-dimension-prompt",
                                  "Osserva l'immagine e prova a rispondere. Quando sei pronto, premi il pulsante sotto.");
    work->addWidget(dimensionLabel_);
    work->addWidget(dimensionPrompt_);
    cardList_ = child<QWidget>(this);
    cardList_->setObjectName("sfa-features-list");
    cardList_->setAccessibleName("Caratteristiche");
    auto* cards = child<QVBoxLayout>(cardList_);
    cards->setContentsMargins(0, 0, 0, 0);
    // The six cards are made once and reused for each item, with ids from sfa-feature-card-0 to
    // sfa-feature-card-5. render() fills or hides them by index.
    for (int i = 0; i < 6; ++i) {
        auto* card = plainLabel(cardList_, ("sfa-feature-card-" + std::to_string(i)).c_str());
        card->setProperty("role", "sfa-feature-card");
        cards->addWidget(card);
        cards_.push_back(card);
    }
    work->addWidget(cardList_);
    reveal_ = button(this, "Mostra risposta", "sfa-reveal-btn", true);
    nextFeature_ = button(this, "Prossima caratteristica →", "sfa-next-dimension-btn", true);
    // The spoken name leaves out the arrow that the visible text carries.
    nextFeature_->setAccessibleName("Prossima caratteristica");
    nextFeature_->hide();
    work->addLayout(leftRow({reveal_, nextFeature_}));

    answerPhase_ = child<QWidget>(this);
    answerPhase_->setObjectName("sfa-answer-phase");
    auto* phase = child<QVBoxLayout>(answerPhase_);
    phase->setContentsMargins(0, 0, 0, 0);
    auto* heading = label(answerPhase_, "Ora prova a dire la parola", "subtitle");
    // The shell:: prefix is needed: inside this class the plain name finds the member
    // answerField(), which hides the free function.
    answer_ = shell::answerField(answerPhase_, "sfa-answer-input", "Scrivi la parola da analizzare", "Scrivi la parola");
    heading->setBuddy(answer_);
    submit_ = button(answerPhase_, "Conferma ✓", "sfa-submit-btn", true);
    submit_->setAccessibleName("Conferma");
    feedback_ = child<MessageLineLabel>(answerPhase_, "sfa-feedback", "Esito");
    phase->addWidget(heading);
    phase->addLayout(answerRow(answer_, submit_));
    phase->addWidget(feedback_);
    answerPhase_->hide();
    work->addWidget(answerPhase_);
    // The work column has stretch 2 against 1 for the picture side, so it takes about two thirds
    // of the spare width.
    body->addLayout(work, 2);
    column->addLayout(body, 1);

    status_ = child<MessageLineLabel>(this, "sfa-status", "Stato");
    column->addWidget(status_);
    skip_ = skipButton(this, "sfa-skip-btn");
    next_ = nextButton(this, "Prossimo elemento ▶", "sfa-next-item-btn");
    column->addLayout(leftRow({skip_, next_}));
    earlyStop_ = earlyStopButton(this);
    column->addWidget(earlyStop_);
    setScreenEntry(this, reveal_);

    connect(reveal_, &QPushButton::clicked, this, &SfaScreen::revealRequested);
    connect(nextFeature_, &QPushButton::clicked, this, &SfaScreen::nextFeatureRequested);
    connectAnswer(answer_, submit_);
    // The click has no value to hand over for the signal's argument, so the lambda supplies an
    // empty one.
    connect(skip_, &QPushButton::clicked, this, [this] { emit skipRequested({}); });
    connect(next_, &QPushButton::clicked, this, &ExerciseScreen::nextRequested);
    connect(earlyStop_, &QPushButton::clicked, this, &ExerciseScreen::earlyStopRequested);
}

// Can be called repeatedly for the same item. Only newItem clears the typed answer, so a repaint
// in the middle of an item keeps what the user has written.
void SfaScreen::render(const ItemView& view, bool newItem)
{
    // Read before the button's visibility is updated below, so that focus jumps to it only on the
    // render where it appears and not on later ones.
    const bool nextWasVisible = next_->isVisible();
    header_->render(view);
    medication_->setText(qs(view.medicationNote));
    medication_->setVisible(!view.medicationNote.empty());
    picture_->render(view.header);
    caregiver_->render(view.caregiver);
    const SfaView& sfa = view.sfa;
    dimensionLabel_->setText(qs(sfa.dimensionLabel));
    dimensionPrompt_->setText(qs(sfa.dimensionPrompt));
    // Walks the widgets and not the view's cards, so leftovers of a longer item are hidden. With
    // four cards in the view, widgets 4 and 5 disappear.
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        if (i >= sfa.cards.size()) {
            cards_[i]->hide();
            continue;
        }
        const SfaCard& card = sfa.cards[i];
        QString text = qs(card.icon + " " + card.label);
        // The answer goes on a second line, and only once the card is revealed; before that the
        // card shows just icon and label.
        if (card.revealed)
            text += "\n" + qs(card.answer);
        cards_[i]->setText(text);
        cards_[i]->show();
        // Revealed wins over active when both are set, and a card with neither gets an empty state
        // that clears the one from the previous render.
        setState(cards_[i], "state", card.revealed ? "revealed" : card.active ? "active" : "");
    }
    // Must be read before the buttons change visibility, because Qt moves the focus away from a
    // widget that gets hidden.
    QWidget* focused = focusWidget();
    const bool walkFocused = focused == reveal_ || focused == nextFeature_;
    reveal_->setVisible(sfa.revealVisible);
    nextFeature_->setVisible(sfa.nextDimensionVisible);
    // A skip before the answer phase shows its feedback there while the phase stays hidden.
    answerPhase_->setVisible(sfa.answerPhase);
    answer_->setEnabled(view.answerEnabled);
    // Confirming needs an open item as well: with answers enabled but the item closed, the field
    // stays usable and the button does not.
    submit_->setEnabled(view.answerEnabled && !view.itemClosed);
    feedback_->render(view.feedback);
    status_->render(view.status);
    skip_->setEnabled(view.skipEnabled);
    next_->setVisible(view.nextVisible);
    earlyStop_->setVisible(view.adaptiveStopVisible);
    // The branches are in order of priority. A new item starts at the reveal button, and otherwise
    // a next button that has just appeared takes the focus.
    if (newItem) {
        answer_->clear();
        reveal_->setFocus(Qt::OtherFocusReason);
    } else if (view.nextVisible && !nextWasVisible) {
        next_->setFocus(Qt::OtherFocusReason);
    } else if (walkFocused || !focusWidget() || !focusWidget()->isVisible()) {
        if (sfa.revealVisible)
            reveal_->setFocus(Qt::OtherFocusReason);
        else if (sfa.nextDimensionVisible)
            nextFeature_->setFocus(Qt::OtherFocusReason);
        else if (sfa.answerPhase)
            answer_->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace nomeva::shell
