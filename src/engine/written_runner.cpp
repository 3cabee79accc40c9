/*
 * Runs the exercises answered by typing a word, in two modes told apart by sfa_. layOutItem
 * prepares the view; in semantic feature analysis revealFeature and nextFeature then alternate
 * through the cards until showFeature opens the answer phase. submitAnswer passes the text to
 * answer, which classifies it, counts the attempt, records a closing response and hands over to
 * the feedback method of the mode. Progress lives in the session's view and run state, not in the
 * runner, which keeps only the mode.
 */
#include "engine/exercise_runner.h"

#include "common/text.h"
#include "content/features.h"
#include "content/normalize.h"
#include "content/text_case.h"
#include "engine/answer_evaluation.h"
#include "engine/caregiver_panel.h"

#include <algorithm>

namespace nomeva {

namespace {

// Writing the word of a picture, and semantic feature analysis, which asks for the word once the
// six features of the picture are shown. Both take three typed attempts.
class WrittenRunner final : public ExerciseRunner {
public:
    explicit WrittenRunner(ItemSession& session) : ExerciseRunner(session), sfa_(session.type() == ExerciseType::Sfa) {}

    void layOutItem() override
    {
        ItemView& view = session_.view();
        if (!sfa_) {
            view.status = {"Guarda lo stimolo e scrivi la parola corrispondente.", "info"};
            return;
        }
        view.status = {"", "info"};
        const Json& it = session_.item();
        const Json& features = getFeatureSet(jsonString(it, "word"), jsonString(it, "semantic_field"));
        for (const auto& d : getSfaDimensions()) {
            // A feature with no text for this word falls back to the dimension's prompt, so its
            // card is never built from an empty answer.
            std::string answer = jsonString(features, d.id);
            view.sfa.cards.push_back({d.icon, d.label, answer.empty() ? d.prompt : answer, false, false});
        }
        // Typing is locked until showFeature has run past the last dimension.
        view.answerEnabled = false;
        view.medicationNote = medicationNote(it, jsonString(it, "semantic_field") == "cura_persona");
        showFeature();
    }

    void renderHeader(ItemHeader& h) override
    {
        // Without a picture the description stays empty, so no image is announced that isn't
        // there.
        h.imageDescription = h.imagePath.empty() ? "" : "Stimolo visivo";
        if (!sfa_)
            h.answerPlaceholder = "Scrivi qui la parola";
    }

    bool submitAnswer(const std::string& text, const std::string& /*inputMode*/) override
    {
        // Semantic feature analysis takes the word only once all six features are shown.
        if (sfa_ && !session_.view().sfa.answerPhase)
            return false;
        // Text that normalises to nothing is dropped inside answer, yet the submission still
        // counts as taken and returns true.
        answer(text);
        return true;
    }

    // Gives the next cue in the session's order. cuesUsed is both the count and the index: with
    // three cues, presses one to three show them and the fourth gives the word itself. Feature
    // analysis refuses, since its cards are the help.
    bool help() override
    {
        if (sfa_ || session_.state().itemClosed)
            return false;
        ItemView& view = session_.view();
        ExerciseRunState& state = session_.state();
        const auto cues = session_.orderCues(buildNamingCues(session_.item()));
        // The clamp keeps a negative count from turning into a huge unsigned index.
        const auto next = static_cast<std::size_t>(std::max(0, state.cuesUsed));
        const std::string text = next < cues.size() ? cues[next].text
                                                    : "La parola è: " + toUpperText(jsonString(session_.item(), "word")) + ".";
        view.cueArea = {"Aiuto: " + text, "active"};
        view.spoken.push_back(text);
        // Keeps rising past the end of the list, so further presses repeat the whole word and
        // still count as help.
        state.cuesUsed += 1;
        return true;
    }

    void skip(const std::string& /*typed*/) override
    {
        ResponseInput in;
        in.answer = kSkippedAnswer;
        in.inputMode = sfa_ ? "sfa" : "manual";
        session_.recordSkip(std::move(in));
        ItemView& view = session_.view();
        const std::string word = jsonString(session_.item(), "word");
        if (sfa_) {
            // Hides both card buttons, so revealFeature and nextFeature refuse from here on.
            view.sfa.revealVisible = false;
            view.sfa.nextDimensionVisible = false;
            view.feedback = {"La parola era: " + word, "warning"};
        } else {
            view.feedback = {"La parola era \"" + word + "\".", "warning"};
        }
        view.spoken.push_back("La parola era: " + word);
        view.answerEnabled = false;
    }

    bool revealFeature() override
    {
        SfaView& sfa = session_.view().sfa;
        // revealVisible is cleared by a reveal, so pressing twice on one card cannot count it
        // twice.
        if (!sfa_ || session_.state().itemClosed || !sfa.revealVisible)
            return false;
        if (sfa.featureIndex < 0 || sfa.featureIndex >= static_cast<int>(sfa.cards.size()))
            return false;
        auto& card = sfa.cards[static_cast<std::size_t>(sfa.featureIndex)];
        card.revealed = true;
        card.active = false;
        // Each revealed card counts as one cue, so going through six cards adds 6.
        session_.state().cuesUsed += 1;
        sfa.revealVisible = false;
        sfa.nextDimensionVisible = true;
        return true;
    }

    bool nextFeature() override
    {
        SfaView& sfa = session_.view().sfa;
        // The next button appears only after a reveal, so no card can be passed over unseen.
        if (!sfa_ || session_.state().itemClosed || !sfa.nextDimensionVisible)
            return false;
        // May step one past the last card; showFeature takes that index as the signal to ask for
        // the word.
        sfa.featureIndex += 1;
        showFeature();
        return true;
    }

private:
    // Brings the view in line with featureIndex. With six dimensions, indexes 0 to 5 each present
    // one and offer its reveal, while 6 hides the card buttons and opens the answer phase.
    void showFeature()
    {
        ItemView& view = session_.view();
        SfaView& sfa = view.sfa;
        const auto& dimensions = getSfaDimensions();
        if (sfa.featureIndex >= static_cast<int>(dimensions.size())) {
            sfa.nextDimensionVisible = false;
            sfa.revealVisible = false;
            sfa.answerPhase = true;
            sfa.dimensionLabel = "Tutte le caratteristiche mostrate";
            sfa.dimensionPrompt = "Ora prova a dire o scrivere la parola.";
            view.answerEnabled = !session_.state().itemClosed;
            return;
        }
        const auto& d = dimensions[static_cast<std::size_t>(sfa.featureIndex)];
        sfa.dimensionLabel = d.label;
        sfa.dimensionPrompt = d.prompt;
        sfa.revealVisible = true;
        sfa.nextDimensionVisible = false;
        // Checked against the cards as well, because they are a separate list held in the view.
        if (sfa.featureIndex < static_cast<int>(sfa.cards.size()))
            sfa.cards[static_cast<std::size_t>(sfa.featureIndex)].active = true;
    }

    // Handles one typed attempt. The item closes on an accepted answer or when the attempts run
    // out; otherwise only the count and the feedback change.
    void answer(const std::string& text)
    {
        ItemView& view = session_.view();
        ExerciseRunState& state = session_.state();
        const std::string answer = trim(text);
        // Returns before the count goes up, so blank input costs no attempt.
        if (normalizeAnswer(answer).empty())
            return;
        state.attempts += 1;
        const Json& it = session_.item();
        const std::string word = jsonString(it, "word");
        // The value lookup throws on JSON that is not an object, hence the check; such an item
        // passes null variants.
        const std::string outcome
            = classifyWrittenAnswer(answer, word, it.is_object() ? it.value("accepted_variants", Json()) : Json());
        const bool accepted = outcome == "exact" || outcome == "near";
        // From the third attempt on, feature analysis closes on any answer not accepted, but
        // writing closes only on "wrong". After wrong, wrong, partial, a writing item stays open
        // at 3 attempts, and a wrong fourth answer closes it.
        const bool exhausted = state.attempts >= 3 && (sfa_ ? !accepted : outcome == "wrong");
        if (accepted || exhausted) {
            state.itemClosed = true;
            view.answerEnabled = false;
            // Only the closing answer is recorded here; earlier tries leave their trace in the
            // attempt count. A near match counts as correct and carries its own flag.
            ResponseInput in;
            in.answer = answer;
            in.inputMode = sfa_ ? "sfa" : "manual";
            in.isCorrect = accepted;
            in.nearMatch = outcome == "near";
            session_.recordResponse(std::move(in));
        }
        if (sfa_)
            showSfaOutcome(outcome, accepted, exhausted, word);
        else
            showWritingOutcome(outcome, exhausted, word);
    }

    // A partial answer has no message of its own here: it reads as "not yet", or reveals the word
    // once attempts are exhausted.
    void showSfaOutcome(const std::string& outcome, bool accepted, bool exhausted, const std::string& word)
    {
        ItemView& view = session_.view();
        if (outcome == "exact")
            view.feedback = {"Corretto: " + word, "success"};
        else if (outcome == "near")
            view.feedback = {"Forma corretta: " + word, "near"};
        else if (!exhausted)
            view.feedback = {"Non ancora. Riprova guardando le caratteristiche.", "error"};
        else {
            view.feedback = {"La parola era: " + word, "error"};
            view.spoken.push_back("La parola era: " + word);
        }
        // Spoken for exact and near answers, so the user hears the proper form even after a small
        // slip.
        if (accepted)
            view.spoken.push_back(word);
    }

    // "partial" is tested before exhaustion, matching answer, which never closes a writing item on
    // a partial word.
    void showWritingOutcome(const std::string& outcome, bool exhausted, const std::string& word)
    {
        ItemView& view = session_.view();
        if (outcome == "exact") {
            view.feedback = {"Corretto! La parola è \"" + word + "\".", "success"};
            view.spoken.push_back("Corretto. " + word);
        } else if (outcome == "near") {
            view.feedback = {"Forma corretta: \"" + word + "\".", "near"};
            view.spoken.push_back("La forma corretta è: " + word);
        } else if (outcome == "partial") {
            view.feedback = {"Buon inizio. Prova a completare la parola.", "warning"};
        } else if (!exhausted) {
            view.feedback = {"Non è la parola giusta. Guarda lo stimolo e riprova.", "error"};
        } else {
            view.feedback = {"La parola corretta era \"" + word + "\".", "error"};
            view.spoken.push_back("La parola era: " + word);
        }
    }

    const bool sfa_;
};

} // namespace

std::unique_ptr<ExerciseRunner> makeWrittenRunner(ItemSession& session)
{
    return std::make_unique<WrittenRunner>(session);
}

} // namespace nomeva
