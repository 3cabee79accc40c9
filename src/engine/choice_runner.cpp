/*
 * Runs the multiple-choice exercises with one class that branches on the exercise type read at
 * construction. Laying out an item puts the options, and outside scenarios a prompt, into the
 * session's run state and fills the view; the header, cues, speech and taps later read that state
 * back. A tap is looked up among the options and marked. Wrong choices collect in the state as
 * mistakes and error patterns, and a response is recorded when the right option is tapped or the
 * item is skipped, carrying what was collected.
 */
#include "engine/exercise_runner.h"

#include "content/assisted_reading.h"
#include "content/curriculum.h"
#include "content/scenarios.h"
#include "content/text_case.h"
#include "engine/answer_evaluation.h"
#include "engine/caregiver_panel.h"
#include "engine/distractor_options.h"
#include "engine/item_prompts.h"

#include <algorithm>

namespace nomeva {

namespace {

// Looks at the item alone. The session-wide switch is state.assistedReadingActive, and the two can
// differ: an assisted item may come up while the switch is off. The private assisted() accepts
// either one.
bool isAssistedItem(const Json& item)
{
    return jsonString(item, "reading_mode") == "assisted";
}

// Comprehension (the picture for a word), reading (the picture or the useful sentence for a
// written text) and functional communication (the useful sentence in a scenario): one option
// is right, the wrong ones are classified and stay marked.
class ChoiceRunner final : public ExerciseRunner {
public:
    // The type is copied here once, so every later branch on type_ sees the same value for the
    // life of the runner.
    explicit ChoiceRunner(ItemSession& session) : ExerciseRunner(session), type_(session.type()) {}

    void layOutItem() override
    {
        ItemView& view = session_.view();
        // Answers here are taps on options, so typed input is switched off and the options
        // switched on for each item.
        view.answerEnabled = false;
        view.optionsEnabled = true;
        if (type_ == ExerciseType::Functional)
            layOutScenario();
        else
            layOutPrompt();
    }

    // Fills the header in two passes: a branch per kind of item assigns levelContext and the
    // stimulus or scenario texts, then the shared lines append to them. The appending lines must
    // stay after the branches, or the assignments would overwrite them.
    void renderHeader(ItemHeader& h) override
    {
        const Json& it = session_.item();
        const ExerciseRunState& state = session_.state();
        const int total = static_cast<int>(state.items.size());
        if (type_ == ExerciseType::Functional) {
            // itemIndex counts from zero: index 0 of 5 items reads "Scenario 1 di 5".
            h.itemCounter = "Scenario " + std::to_string(state.itemIndex + 1) + " di " + std::to_string(total);
            h.levelContext = "Richieste brevi e scelte linguistiche utili in contesto quotidiano.";
            // Without a curriculum stage the banner is replaced by the local-practice text, with
            // the active package added if there is one. With a stage, this branch leaves the
            // banner it was handed.
            if (!state.curriculumStage.is_object()) {
                h.stageBanner = "Percorso: pratica funzionale locale.";
                if (state.thematicTrack.is_object())
                    h.stageBanner += " Pacchetto attivo: " + jsonString(state.thematicTrack, "label") + ".";
            }
            h.scenarioTitle = jsonString(it, "title");
            h.scenarioContext = jsonString(it, "context");
            h.scenarioQuestion = jsonString(it, "question");
            h.scenarioModule = getScenarioModuleCaption(jsonString(it, "moduleId"));
        } else if (type_ == ExerciseType::Reading && isAssistedItem(it)) {
            // An assisted item takes both its level text and its chip from its sentence kind, not
            // from the suggested level or the prompt's mode.
            h.levelContext = getSentenceKindTexts(jsonString(it, "sentenceKind")).levelContext;
            h.stimulusMode = getSentenceKindTexts(jsonString(it, "sentenceKind")).chip;
        } else {
            h.levelContext = levelContextText(state.exerciseType, state.suggestedLevel);
            // The mode comes from the prompt that layOutPrompt stored. A mode not named below
            // falls back to the single-word label, or to "Stimolo scritto" for reading.
            const std::string mode = jsonString(state.prompt, "mode");
            if (type_ == ExerciseType::Comprehension)
                h.stimulusMode = mode == "definition" ? "Stimolo descrittivo"
                    : mode == "sentence"              ? "Stimolo contestuale"
                                                      : "Stimolo parola";
            else
                h.stimulusMode = mode == "sentence" ? "Stimolo frase breve" : "Stimolo scritto";
        }
        h.levelContext += supportSettingSuffix(state.supportConfig);
        // Appended with a leading space, so that it follows whatever banner is already in the
        // header.
        if (type_ == ExerciseType::Reading && state.assistedReadingActive)
            h.stageBanner += " Modalità attiva: lettura assistita caregiver-friendly.";
        h.stimulusField = "Area: " + formatFieldName(jsonString(it, "semantic_field"));
        h.imagePath.clear(); // the pictures of a choice are on its options
        // Sets the phrases for augmentative sessions; in other sessions the view's list is left as
        // it was.
        if (session_.augmentative())
            session_.view().quickPhrases = getQuickPhrases(state.exerciseType, "high-support-augmentative");
    }

    // Reading shows the assist panel instead of the caregiver panel.
    void renderCaregiverPanel() override
    {
        if (type_ == ExerciseType::Reading)
            return;
        // Has to run before the medication note, which depends on view.caregiver.visible. With the
        // panel hidden the note is cleared, so a scenario does not inherit the one from the item
        // before.
        session_.renderCaregiverPanel();
        ItemView& view = session_.view();
        if (type_ == ExerciseType::Functional)
            view.medicationNote = view.caregiver.visible ? medicationNote(session_.item(), false) : "";
    }

    // Start cues are taken from the same ordered list that help() walks through.
    void giveStartCues() override { session_.giveStartCues(cues(), false); }

    bool tapOption(const std::string& key) override
    {
        // The result is true even when tapChoice ignores the key because it is unknown or its
        // option is already marked.
        tapChoice(key);
        return true;
    }

    // Gives one cue per call, using cuesUsed as the index of the next one, and the solution once
    // the list has run out. With 3 cues, calls at cuesUsed 0, 1 and 2 show cues, and calls at 3 or
    // more show the solution. Returns false, changing nothing, when the item is closed.
    bool help() override
    {
        ExerciseRunState& state = session_.state();
        if (state.itemClosed)
            return false;
        ItemView& view = session_.view();
        const auto ordered = cues();
        // The clamp comes before the cast: a negative count turned straight into size_t would be
        // huge and would jump to the solution.
        const auto next = static_cast<std::size_t>(std::max(0, state.cuesUsed));
        if (next < ordered.size()) {
            view.cueArea = {"Aiuto " + ordered[next].stage + ": " + ordered[next].text, "active"};
            view.spoken.push_back(ordered[next].text);
        } else {
            const std::string solution = solutionText();
            view.cueArea = {"Soluzione: " + solution, "active"};
            view.spoken.push_back(solution);
        }
        // Counted for the solution as well, so the total can exceed the number of cues.
        state.cuesUsed += 1;
        return true;
    }

    void skip(const std::string& /*typed*/) override
    {
        ExerciseRunState& state = session_.state();
        // A skip with no tap before it counts as one attempt; after two wrong taps the count stays
        // at 2. This is set before recordSkip, so the skip is recorded with the adjusted count in
        // the state.
        if (state.attempts == 0)
            state.attempts = 1;
        // response() also carries the wrong options chosen before the skip, with their error
        // patterns.
        session_.recordSkip(response(kSkippedAnswer));
        ItemView& view = session_.view();
        const Json& it = session_.item();
        // Null when no option is found to be right. The sentence branch then says "non
        // disponibile" and marks nothing.
        const Json* right = findCorrectOption(it);
        if (answersWithWords()) {
            view.feedback = {"Passiamo oltre. La risposta corretta era " + toUpperText(jsonString(it, "word")) + ".",
                             "info"};
            // For word answers the right option is the item itself, so its own key is the one to
            // mark.
            session_.mark(optionKey(it), OptionMark::Correct);
        } else {
            view.feedback = {"Passiamo oltre. La risposta più utile era: "
                                 + (right ? jsonString(*right, "text") : std::string("non disponibile")) + ".",
                             "info"};
            if (right)
                session_.mark(optionKey(*right), OptionMark::Correct);
        }
    }

    // Speaks the stimulus. In an assisted session a reading prompt with speech text goes through
    // readAlong, which counts the use and prepares the highlighting; everything else is spoken
    // plainly.
    void playStimulus() override
    {
        ItemView& view = session_.view();
        ExerciseRunState& state = session_.state();
        const std::string speech = jsonString(state.prompt, "speechText");
        if (type_ == ExerciseType::Reading && state.assistedReadingActive && !speech.empty()) {
            readAlong(speech);
            return;
        }
        view.spoken.push_back(stimulusText());
        if (type_ == ExerciseType::Functional)
            view.status = scenarioRepeated();
    }

    // Answers the phrase ids "repeat", "not-clear" and "yes"; other ids change nothing here.
    // "repeat" speaks the plain stimulus without readAlong, so it does not raise the assisted
    // audio count.
    void quickPhrase(const QuickPhrase& phrase) override
    {
        ItemView& view = session_.view();
        if (phrase.id == "repeat") {
            view.spoken.push_back(stimulusText());
            view.status = type_ == ExerciseType::Comprehension
                ? MessageLine{"Stimolo ripetuto. Ora puoi toccare l'immagine giusta o usare un aiuto.", "info"}
                : type_ == ExerciseType::Reading
                ? MessageLine{"Stimolo ripetuto. Ora puoi guardare con calma e scegliere l'immagine più giusta.", "info"}
                : scenarioRepeated();
        } else if (phrase.id == "not-clear") {
            view.status = {"Va bene se non è chiaro subito. Possiamo ripetere lo stimolo o usare un aiuto più guidato.",
                           "warning"};
        } else if (phrase.id == "yes") {
            view.status = {"Bene, continua con la scelta.", "info"};
        }
    }

    void highlightWord(int index) override
    {
        PromptView& prompt = session_.view().prompt;
        // Valid positions run from 0 to the word count minus one; anything else becomes -1, which
        // highlights no word. With 4 words, 3 is kept and 4 gives -1. The size is cast to int so
        // the comparison stays signed.
        prompt.highlight = index >= 0 && index < static_cast<int>(prompt.words.size()) ? index : -1;
    }

private:
    // Reading of an assisted item, or in an assisted session.
    bool assisted() const
    {
        return type_ == ExerciseType::Reading
            && (session_.state().assistedReadingActive || isAssistedItem(session_.item()));
    }

    // Comprehension and plain reading choose among corpus words; functional and assisted reading
    // among the item's own sentences.
    bool answersWithWords() const { return type_ == ExerciseType::Comprehension || (type_ == ExerciseType::Reading && !assisted()); }

    // Rebuilds the cues on each call from the item and, for comprehension, the stored prompt;
    // nothing is cached. help() relies on the order staying the same between calls, since it keeps
    // just an index.
    std::vector<Cue> cues() const
    {
        const Json& it = session_.item();
        const ExerciseRunState& state = session_.state();
        std::vector<Cue> built;
        if (type_ == ExerciseType::Comprehension) {
            // Left without a value when no prompt has been laid out, which is passed on as nullopt
            // and so differs from an empty prompt. Speech text is preferred, with the visible text
            // as the fallback.
            std::optional<std::string> prompt;
            if (state.prompt.is_object()) {
                prompt = jsonString(state.prompt, "speechText");
                if (prompt->empty())
                    prompt = jsonString(state.prompt, "visibleText");
            }
            // The string_view points into the local string, which stays alive until the cues are
            // built.
            built = buildComprehensionCues(it, prompt ? std::optional<std::string_view>(*prompt) : std::nullopt);
        } else if (type_ == ExerciseType::Reading) {
            built = buildReadingCues(it);
        } else {
            built = buildFunctionalCues(it);
        }
        return session_.orderCues(std::move(built));
    }

    // Returns a whole sentence, which help() both speaks and shows after "Soluzione: ".
    std::string solutionText() const
    {
        const Json& it = session_.item();
        const std::string word = jsonString(it, "word");
        const Json* right = findCorrectOption(it);
        if (type_ == ExerciseType::Comprehension)
            return "La risposta corretta è " + toUpperText(word) + ".";
        if (type_ == ExerciseType::Functional)
            return "La risposta più utile era: " + (right ? jsonString(*right, "text") : "non disponibile") + ".";
        // Without a right option, assisted reading falls back to the item's word, where a scenario
        // says "non disponibile".
        if (assisted())
            return "La risposta più utile è: " + (right ? jsonString(*right, "text") : word) + ".";
        return "La parola obiettivo è " + toUpperText(word) + ".";
    }

    // What the stimulus button and the "repeat" phrase speak.
    std::string stimulusText() const
    {
        const Json& it = session_.item();
        const Json& prompt = session_.state().prompt;
        if (type_ == ExerciseType::Functional)
            return jsonString(it, "title") + ". " + jsonString(it, "context") + ". " + jsonString(it, "question");
        // Speech text comes first, then for reading the visible text, and finally the item's word,
        // so a missing prompt still gives something to say. Comprehension skips the visible text.
        std::string text = jsonString(prompt, "speechText");
        if (text.empty() && type_ == ExerciseType::Reading)
            text = jsonString(prompt, "visibleText");
        return text.empty() ? jsonString(it, "word") : text;
    }

    MessageLine scenarioRepeated() const
    {
        return {session_.augmentative() ? "Scenario ripetuto. Ora puoi toccare la frase più utile o chiedere un aiuto."
                                        : "Scenario ripetuto. Scegli la frase più utile nel contesto.",
                "info"};
    }

    // The assisted read-aloud: each use is counted and kept at once, like a quick-phrase signal,
    // so that leaving before the answer keeps the count.
    void readAlong(const std::string& speech)
    {
        ItemView& view = session_.view();
        Json& session = session_.state().session;
        // A missing counter reads as 0, so the first use stores 1. The increment must come before
        // keepPending, or the kept state would lack this use.
        session["readingAssistAudioUses"] = jsonInt(session, "readingAssistAudioUses", 0) + 1;
        session_.keepPending();
        view.stopSpeech = true;
        // Clears any word still lit from an earlier reading before the new steps are set.
        view.prompt.highlight = -1;
        view.readAlong = readAlongSteps(speech);
        view.spoken.push_back(speech);
    }

    // Scenarios get options but no prompt: their text comes from the item through renderHeader and
    // stimulusText.
    void layOutScenario()
    {
        ItemView& view = session_.view();
        ExerciseRunState& state = session_.state();
        const bool aug = session_.augmentative();
        // Stored in the run state because tapChoice looks a tapped key up there before falling
        // back to the item's own list.
        state.options = chooseFunctionalOptions(session_.item(), state.supportConfig, session_.random());
        view.optionsGridAugmentative = aug;
        view.audioLabel = aug ? "🔁 Ripeti con calma" : "🔁 Ripeti scenario";
        view.status = {aug ? "Tocca la frase che ti aiuta di più. Se serve, ripeti lo scenario o usa un aiuto."
                           : "Scegli la frase più utile per il contesto descritto.",
                       "info"};
    }

    // Draws the prompt first and the options second. The distractors depend on the prompt's mode,
    // and both draws use the same random generator, so swapping them could change what comes up
    // for a given generator state.
    void layOutPrompt()
    {
        ItemView& view = session_.view();
        ExerciseRunState& state = session_.state();
        const Json& it = session_.item();
        const bool aug = session_.augmentative();
        const bool reading = type_ == ExerciseType::Reading;
        Random& random = session_.random();
        const Prompt prompt = reading ? chooseReadingPrompt(it, state.suggestedLevel, state.supportConfig, random)
                                      : chooseComprehensionPrompt(it, state.suggestedLevel, state.supportConfig, random);
        // Kept as JSON for the later steps: the header and response() read its mode, while the
        // cues and the speech read its texts.
        state.prompt = toJson(prompt);
        // Assisted items choose among their own sentences; other items get distractors picked from
        // the corpus.
        if (reading && isAssistedItem(it)) {
            state.options = chooseAssistedOptions(it, random);
        } else {
            // Zero, a negative number or a missing setting gives the default count, and larger
            // values stop at 12: 4 stays 4, 20 becomes 12. The limit is applied as long long,
            // before the cast, so a very large setting cannot overflow int.
            const long long configured = jsonInt(state.supportConfig, "optionCount", 0);
            const int count = configured > 0 ? static_cast<int>(std::min<long long>(configured, 12)) : kDefaultOptionCount;
            const auto words = session_.data().getAllWords();
            // Stands in for the corpus when getAllWords returns nothing. Being static, it is built
            // once and can be used by reference in the conditional below.
            static const Json kNoWords = Json::array();
            state.options = Json(selectDistractorOptions(it, words ? *words : kNoWords, state.suggestedLevel, prompt.mode,
                                                         count, random));
        }
        PromptView& pv = view.prompt;
        pv.mode = prompt.mode;
        pv.label = prompt.label;
        pv.text = prompt.visibleText;
        pv.assisted = prompt.mode == "assisted";
        if (reading) {
            pv.state = prompt.mode == "sentence" || prompt.mode == "assisted" ? "sentence-mode" : "";
            // Fills the word list that highlightWord checks its index against, so the highlight
            // position counts these pieces.
            pv.words = splitReadingWords(prompt.visibleText);
            view.stopSpeech = true;
            view.audioLabel = state.assistedReadingActive ? "🔊 Leggi con evidenziazione" : "🔊 Ascolta lo stimolo";
            view.optionsGridAugmentative = aug && !state.assistedReadingActive;
            view.assist = buildAssistPanel(it, state.assistedReadingActive, session_.caregiverGuided(), session_.band(),
                                           prompt.visibleText);
            // The order of the tests matters: the sentence-kind text for an assisted prompt wins
            // over the augmentative wording, which wins over the one for a short sentence.
            std::string status;
            if (pv.assisted)
                status = getSentenceKindTexts(jsonString(it, "sentenceKind")).status;
            else if (aug)
                status = "Guarda la parola o la frase breve e tocca l'immagine più giusta. Se serve, usa un aiuto.";
            else if (prompt.mode == "sentence")
                status = "Leggi la frase breve e cerca l'immagine più coerente con il contenuto scritto.";
            else
                status = "Leggi la parola scritta e collegala all'immagine corretta.";
            view.status = {status, "info"};
        } else {
            pv.state = prompt.mode == "definition" ? "definition-mode" : prompt.mode == "sentence" ? "sentence-mode" : "";
            view.audioLabel = "🔊 Ascolta stimolo";
            view.optionsGridAugmentative = aug;
            view.status = {aug ? "Tocca l'immagine giusta. Se non è chiaro, ascolta lo stimolo o usa un aiuto."
                               : prompt.mode == "definition"
                               ? "Leggi la descrizione e scegli l'immagine corretta. Se vuoi, puoi ascoltare lo stimolo."
                               : prompt.mode == "sentence"
                               ? "Usa il contesto della frase breve per orientarti verso l'immagine giusta."
                               : "Puoi leggere la parola, ascoltarla o scegliere direttamente l'opzione corretta.",
                           "info"};
        }
        // Same wording as tapChoice uses when it rewrites the count. Scenarios do not show this
        // line.
        view.errorLog = "Errori: 0";
    }

    // The response of a choice: the wrong options chosen, their patterns and the prompt's mode.
    ResponseInput response(const std::string& answer) const
    {
        // Copies the mistakes and patterns collected so far and leaves isCorrect alone; tapChoice
        // sets it for a right answer.
        const ExerciseRunState& state = session_.state();
        ResponseInput in;
        in.answer = answer;
        in.inputMode = "choice";
        in.mistakes = state.mistakes;
        in.errorPatterns = state.errorPatterns;
        if (type_ == ExerciseType::Functional) {
            in.promptMode = "scenario";
        } else {
            // With no stored mode, the kind of reading decides: "assisted" for assisted reading,
            // otherwise "word".
            std::string mode = jsonString(state.prompt, "mode");
            if (mode.empty())
                mode = assisted() ? "assisted" : "word";
            in.promptMode = mode;
        }
        return in;
    }

    // Handles one tap from lookup to feedback. An unknown key or a marked option returns before
    // anything is counted; a right choice closes and records the item; a wrong one is marked and
    // added to the state, leaving the item open for another try.
    void tapChoice(const std::string& key)
    {
        ItemView& view = session_.view();
        ExerciseRunState& state = session_.state();
        const Json& target = session_.item();
        // This one choice sets the list to search, the test for a right answer and the field shown
        // as the answer, so the three must stay in step.
        const bool fromItemOptions = !answersWithWords();

        // The lists are held here: `chosen` points into one of them.
        const Json itemOptions = target.is_object() ? target.value("options", Json()) : Json();
        // Last resort for a word item whose options are not laid out and whose word is not found
        // in the corpus: the item itself can still be named.
        const Json targetOnly = Json::array({target});
        const auto words = session_.data().getAllWords();
        const Json* chosen = nullptr;
        if (fromItemOptions)
            chosen = findOption(state.options.is_array() ? state.options : itemOptions, key);
        else {
            // Until a runner lays the options out, any corpus word may be named.
            chosen = findOption(state.options.is_array() ? state.options : *words, key);
            if (!chosen && !state.options.is_array())
                chosen = findOption(targetOnly, key);
        }
        if (!chosen)
            return;
        // Built from the option found, with the same function skip() uses, so both set marks under
        // the same keys.
        const std::string markKey = optionKey(*chosen);
        if (session_.marked(markKey))
            return; // a marked option is disabled
        // A sentence is right by its own isCorrect flag, a word by having the item's id. Comparing
        // ids means that another corpus entry with the same spelling but a different id counts as
        // wrong.
        const bool correct
            = fromItemOptions ? jsonBool(*chosen, "isCorrect") : chosen->value("id", Json()) == target.value("id", Json());
        const std::string shown = fromItemOptions ? jsonString(*chosen, "text") : jsonString(*chosen, "word");
        // Raised before the feedback, because choiceErrorMessage receives the count: the first
        // wrong tap passes 1.
        state.attempts += 1;
        if (correct) {
            session_.mark(markKey, OptionMark::Correct);
            // From here on help() returns false for this item.
            state.itemClosed = true;
            ResponseInput in = response(shown);
            in.isCorrect = true;
            session_.recordResponse(std::move(in));
            session_.showCaregiverHint("after-success");
            showRight(*chosen);
            return;
        }
        session_.mark(markKey, OptionMark::Wrong);
        // Mistakes are kept without repeats, by shown text, while errorPatterns gets an entry for
        // every wrong tap. Two different wrong options with the same text give one mistake and two
        // patterns.
        if (std::find(state.mistakes.begin(), state.mistakes.end(), Json(shown)) == state.mistakes.end())
            state.mistakes.push_back(shown);
        state.errorPatterns.push_back(showWrong(*chosen, shown));
        // Counts distinct mistakes, not taps, so it can be lower than the number of wrong
        // attempts.
        if (type_ != ExerciseType::Functional)
            view.errorLog = "Errori: " + std::to_string(state.mistakes.size());
        session_.showCaregiverHint("after-error");
    }

    // Shows a wrong choice's feedback; returns its error pattern.
    Json showWrong(const Json& chosen, const std::string& shown)
    {
        ItemView& view = session_.view();
        const Json& target = session_.item();
        // The feedback and the classification both start from the chosen option, so the pattern
        // returned describes the same choice the message talks about.
        if (type_ == ExerciseType::Functional) {
            const auto outcome = describeFunctionalChoice(target, chosen);
            view.feedback = {outcome.feedback, "error"};
            view.status = {outcome.status, "warning"};
            return classifyFunctionalChoice(target, chosen);
        }
        if (assisted()) {
            view.feedback = {"Rileggi con calma la frase, guarda il supporto visivo e poi scegli di nuovo.", "error"};
            view.status = {"Va bene se serve più tempo. Il caregiver può ripetere la frase lentamente o usare il "
                           "supporto visivo.",
                           "warning"};
            // Classified from the sentence text, unlike the other kinds, which pass the whole
            // option.
            return classifyAssistedReadingChoice(target, shown);
        }
        Json pattern = classifyDistractorChoice(target, chosen);
        // The exact Italian label is compared here, so it must match the one
        // classifyDistractorChoice writes; otherwise the general status is shown.
        const bool semantic = jsonString(pattern, "primary") == "stesso campo semantico";
        view.feedback = {choiceErrorMessage(pattern, session_.state().attempts), "error"};
        if (type_ == ExerciseType::Comprehension)
            view.status = {semantic ? "Il distrattore scelto era vicino per significato. Ascolta di nuovo o usa un "
                                      "aiuto più specifico."
                                    : "Continua a esplorare le opzioni oppure ascolta di nuovo la parola.",
                           "warning"};
        else
            view.status = {semantic ? "Il distrattore era vicino per significato. Rileggi lo stimolo scritto o "
                                      "usa un aiuto."
                                    : "Rileggi con calma lo stimolo e confrontalo con le immagini rimaste.",
                           "warning"};
        return pattern;
    }

    // Sets the success feedback and the pause suggestion for a choice already recorded by
    // tapChoice; it changes no counts or marks itself.
    void showRight(const Json& chosen)
    {
        ItemView& view = session_.view();
        const Json& target = session_.item();
        const std::string word = jsonString(target, "word");
        if (type_ == ExerciseType::Comprehension) {
            view.feedback = {"✅ Corretto!", "success"};
            view.spoken.push_back("Corretto");
            session_.suggestPause("Hai associato correttamente la parola \"" + word + "\".");
        } else if (type_ == ExerciseType::Functional) {
            // The scenario's outcome supplies both texts: its feedback goes to the message line
            // and its status becomes the pause suggestion.
            const auto outcome = describeFunctionalChoice(target, chosen);
            view.feedback = {outcome.feedback, "success"};
            session_.suggestPause(outcome.status);
        } else if (assisted()) {
            std::string note = jsonString(target, "successNote");
            // The item's own note is used when it has one, otherwise a general sentence.
            view.feedback = {"✅ Corretto. " + (note.empty() ? "Il significato della frase è stato colto." : note),
                             "success"};
            session_.suggestPause("Hai colto il messaggio \"" + jsonString(target, "sentence")
                                  + "\". Ora puoi passare oltre o ripeterlo insieme al caregiver.");
        } else {
            view.feedback = {"✅ Corretto!", "success"};
            session_.suggestPause("Hai collegato correttamente lo stimolo scritto alla parola \"" + word + "\".");
        }
    }

    const ExerciseType type_;
};

} // namespace

// The caller owns the runner returned. The exercise type is read from the session during this
// call, so the session must already have its type set.
std::unique_ptr<ExerciseRunner> makeChoiceRunner(ItemSession& session)
{
    return std::make_unique<ChoiceRunner>(session);
}

} // namespace nomeva
