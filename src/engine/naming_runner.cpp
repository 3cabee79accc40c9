/*
 * Runs a picture-naming item: fills in its header, gives cues and judges typed, spoken or pointed
 * answers. The runner has no fields of its own: attempts, used cues and guided options live in the
 * session's run state, while feedback and spoken lines go to its view. On the augmentative path
 * renderHeader lays out the guided options, so it has to run before tapOption can find one.
 * Tapping the target continues through answer() like a typed word, while a distractor tap counts
 * as a miss without evaluation. An accepted answer closes the item and is recorded; a wrong one
 * leaves it open.
 */
#include "engine/exercise_runner.h"

#include "content/curriculum.h"
#include "content/normalize.h"
#include "content/text_case.h"
#include "engine/answer_evaluation.h"

#include <algorithm>

namespace nomeva {

namespace {

// tapGuided tells the options apart by these ids alone: help by the whole id, the target by its
// prefix, and whatever is left is taken as the distractor.
const char* const kGuidedHelp = "guided-help";
const char* const kGuidedTarget = "guided-target-";

// Accepts ids stored as text or as numbers: "a1" stays a1 and the integer 7 becomes "7". An item
// that is no object or has no id gives an empty string.
std::string idText(const Json& item)
{
    const auto id = item.is_object() ? item.find("id") : item.end();
    if (id == item.end())
        return "";
    if (id->is_string())
        return id->get<std::string>();
    return id->is_number_integer() ? std::to_string(id->get<long long>()) : id->dump();
}

// The prefix carries the option's role, so the item with id 7 becomes "guided-target-7" as the
// target. Picture and emoji keys are left out when empty, so their presence means there is
// something to draw.
Json guidedOption(const char* prefix, const Json& word)
{
    Json option = {{"id", prefix + idText(word)}, {"word", jsonString(word, "word")}};
    if (const std::string path = jsonString(word, "image_path"); !path.empty())
        option["image_path"] = path;
    if (const std::string emoji = jsonString(word, "emoji"); !emoji.empty())
        option["emoji"] = emoji;
    return option;
}

// Naming a picture, typed or spoken; on the augmentative path also by pointing at its symbol.
class NamingRunner final : public ExerciseRunner {
public:
    using ExerciseRunner::ExerciseRunner;

    // Typed and spoken naming has no options; the guided ones are laid out by renderHeader
    // instead.
    void layOutItem() override {}

    void renderHeader(ItemHeader& h) override
    {
        const Json& it = session_.item();
        const bool augmentative = session_.augmentative();
        h.imageDescription = h.imagePath.empty() ? "" : "Stimolo visivo: " + jsonString(it, "word");
        h.stimulusSource = h.imagePath.empty() ? "Supporto simbolico" : "Illustrazione guidata";
        h.stimulusSourceVariant = h.imagePath.empty() ? "symbol" : "visual";
        h.stimulusField = "Area: " + formatFieldName(jsonString(it, "semantic_field"));
        const std::string preferred = jsonString(session_.profile(), "preferredInputMode");
        // The augmentative wording wins over a stored voice preference.
        h.answerPlaceholder = augmentative ? "Puoi scrivere una parola, una parte o usare la scelta guidata"
            : preferred == "voice"         ? "Se la voce non aiuta, puoi comunque scrivere qui"
                                           : "Scrivi la parola qui";
        h.augmentativePanel = augmentative;
        h.answerLabel = augmentative ? "Se la parola esce, puoi anche scriverla qui" : "Oppure scrivi la parola";
        h.supportCopy = augmentative
            ? "In questo percorso la via principale è indicare, scegliere o chiedere aiuto. La scrittura resta possibile "
              "solo se utile."
            : "La voce resta un supporto secondario. Se crea fatica o frustrazione, la pratica continua senza problemi "
              "con la risposta scritta.";
        if (augmentative) {
            h.guidedCopy = "Se la parola non esce, puoi indicare " + toUpperText(jsonString(it, "word"))
                + " o chiedere un aiuto guidato.";
            session_.view().quickPhrases = getQuickPhrases("naming", "high-support-augmentative");
            layOutGuidedChoice();
        }
    }

    void giveStartCues() override { session_.giveStartCues(cues(), true); }

    bool submitAnswer(const std::string& text, const std::string& inputMode) override
    {
        // An empty mode is recorded as "manual". The call reports true even when answer() turns
        // the text down as empty.
        answer(text, inputMode.empty() ? "manual" : inputMode);
        return true;
    }

    bool tapOption(const std::string& key) override
    {
        tapGuided(key);
        return true;
    }

    // Naming keeps giving the word once the cues are used up, also on a closed item.
    bool help() override
    {
        ItemView& view = session_.view();
        ExerciseRunState& state = session_.state();
        const auto ordered = cues();
        // cuesUsed doubles as the index of the next cue: with three cues and cuesUsed at 1, the
        // second is shown and the count becomes 2. A negative count starts from the first cue.
        const auto next = static_cast<std::size_t>(std::max(0, state.cuesUsed));
        const std::string word = jsonString(session_.item(), "word");
        if (next < ordered.size()) {
            view.cueArea = {"Aiuto " + ordered[next].stage + ": " + ordered[next].text, "active"};
            view.spoken.push_back(ordered[next].text);
            state.cuesUsed += 1;
        } else {
            // cuesUsed stays as it is here, so it never counts more cues than the list holds
            // through repeated requests.
            view.cueArea = {"È la parola: " + toUpperText(word), "active"};
            view.spoken.push_back("È la parola " + word);
        }
        return true;
    }

    void skip(const std::string& typed) override
    {
        ExerciseRunState& state = session_.state();
        // An item skipped untouched still counts as one attempt.
        if (state.attempts == 0)
            state.attempts = 1;
        ResponseInput in;
        in.answer = kSkippedAnswer;
        // Text typed but not submitted is kept as the answer; the skip marker stands only when
        // nothing is left after normalizing.
        if (auto folded = normalizeAnswer(typed); !folded.empty())
            in.answer = std::move(folded);
        in.inputMode = state.inputMode;
        in.lexicalOutcome = "incorrect";
        session_.recordSkip(std::move(in));
        const std::string word = jsonString(session_.item(), "word");
        session_.view().feedback = {"Passiamo oltre. La parola era " + toUpperText(word) + ".", "info"};
        session_.view().spoken.push_back("La parola era: " + word);
    }

    // These phrases change only the status line and the speech: they use up no cue and count no
    // attempt. Other ids are ignored.
    void quickPhrase(const QuickPhrase& phrase) override
    {
        ItemView& view = session_.view();
        if (phrase.id == "repeat") {
            view.spoken.push_back("Guarda lo stimolo e prova a indicare il simbolo giusto.");
            view.status = {"Stimolo richiamato. Se la parola non esce, puoi indicare il simbolo giusto o usare un aiuto.",
                           "info"};
        } else if (phrase.id == "word-wont-come") {
            view.status = {"Va bene se la parola non esce subito. Usa la scelta guidata o chiedi un aiuto passo dopo passo.",
                           "warning"};
            view.spoken.push_back("Va bene. Possiamo usare la scelta guidata.");
        }
    }

private:
    // The list is rebuilt on each call, while help() picks from it by position. Its order
    // therefore has to stay the same within an item, or a cue would be repeated or passed over.
    std::vector<Cue> cues() const { return session_.orderCues(buildNamingCues(session_.item())); }

    void answer(const std::string& text, const std::string& inputMode)
    {
        ItemView& view = session_.view();
        ExerciseRunState& state = session_.state();
        const std::string answer = normalizeAnswer(text);
        // Leaves before the attempt is counted, so an empty submission costs the user nothing.
        if (answer.empty()) {
            view.status = {"Inserisci o pronuncia una risposta per continuare.", "warning"};
            return;
        }
        // Kept in the run state as well, because a later skip records the mode of the last
        // attempt.
        state.inputMode = inputMode;
        state.attempts += 1;
        const std::string outcome = evaluateNamingAnswer(answer, session_.item(), inputMode);
        const std::string word = jsonString(session_.item(), "word");
        if (outcome == "incorrect") {
            showIncorrect();
            return;
        }
        state.itemClosed = true;
        const bool near = outcome == "near";
        ResponseInput in;
        in.answer = answer;
        in.inputMode = inputMode;
        // A near match is stored as correct too; nearMatch and the outcome text keep the two
        // apart.
        in.isCorrect = true;
        in.nearMatch = near;
        in.lexicalOutcome = outcome;
        session_.recordResponse(std::move(in));
        if (near) {
            view.feedback = {"Quasi corretto: la risposta è utile, ma la forma obiettivo era " + toUpperText(word) + ".",
                             "near"};
            view.spoken.push_back("Molto vicino. La parola obiettivo è " + word);
            session_.suggestPause("La risposta era vicina al target \"" + word + "\".");
        } else if (state.cuesUsed == 0 && state.attempts == 1) {
            // Direct retrieval needs both no cue and a first attempt: one wrong try before the
            // right word makes attempts 2 and leads to the supported wording below. A tapped
            // target also lands there, since tapGuided raises cuesUsed to at least 1.
            view.feedback = {"✅ Corretto. Recupero diretto della parola.", "success"};
            view.spoken.push_back("Corretto. " + word);
            session_.suggestPause("La parola \"" + word + "\" è stata recuperata in modo diretto.");
        } else {
            view.feedback = {"✅ Corretto con supporto. Il recupero della parola è arrivato.", "success"};
            view.spoken.push_back(state.cuesUsed > 0 ? "Corretto. La parola è: " + word : "Corretto. " + word);
            session_.suggestPause("La parola \"" + word + "\" e arrivata con supporto utile.");
        }
    }

    // Expects the caller to have counted the attempt already: 1 means a first miss and invites
    // another try, a higher count suggests a cue or a skip. Nothing is recorded.
    void showIncorrect()
    {
        ItemView& view = session_.view();
        view.feedback = {session_.state().attempts == 1
                             ? "Risposta non ancora centrata. Riprova con calma."
                             : "Il recupero non è ancora stabile. Usa un aiuto o salta l'elemento.",
                         "error"};
        view.spoken.push_back("Riprova");
    }

    void layOutGuidedChoice()
    {
        ExerciseRunState& state = session_.state();
        Json built = buildGuidedChoice(session_.item(), state.items);
        std::vector<Json> options(built.begin(), built.end());
        // buildGuidedChoice puts the target first and help last, so without the shuffle the
        // position would give the answer away.
        shuffleInPlace(options, session_.random());
        state.options = Json(options);
        session_.view().optionsEnabled = true;
    }

    void tapGuided(const std::string& key)
    {
        ItemView& view = session_.view();
        ExerciseRunState& state = session_.state();
        // Only the symbols laid out for this item can be tapped.
        const Json* chosen = findOption(state.options, key);
        if (!chosen)
            return;
        const std::string id = optionKey(*chosen);
        // An option already marked right or wrong ignores further taps, so the same distractor
        // cannot add a second attempt.
        if (session_.marked(id))
            return;
        // Help is not marked here, so it can be tapped again and moves on to the next cue each
        // time.
        if (id == kGuidedHelp) {
            help();
            session_.showCaregiverHint("after-cue");
            view.status = {"Supporto aumentativo attivo: puoi indicare il simbolo giusto oppure usare un aiuto passo "
                           "dopo passo.",
                           "info"};
            return;
        }
        // Set before the branch because a distractor tap does not pass through answer(), which
        // would otherwise store the mode.
        state.inputMode = "guided-choice";
        if (id.starts_with(kGuidedTarget)) {
            // Pointing at the symbol is a supported retrieval, whatever was asked before.
            state.cuesUsed = std::max(state.cuesUsed, 1);
            session_.mark(id, OptionMark::Correct);
            answer(jsonString(*chosen, "word"), "guided-choice");
            return;
        }
        // The distractor is wrong whatever its word would score when typed.
        session_.mark(id, OptionMark::Wrong);
        state.attempts += 1;
        showIncorrect();
        view.status = {"Scelta non ancora centrata. Se la parola non esce, usa aiuto o indica il simbolo giusto.",
                       "warning"};
    }
};

} // namespace

// Builds the target, at most one distractor and the help option, in that order. The distractor is
// the first other item from a different semantic field; if all others share the field, the first
// of them is used. For an animal target and a session of another animal followed by a tool, the
// tool is chosen. With no other item, only target and help remain.
Json buildGuidedChoice(const Json& target, const Json& sessionItems)
{
    const Json targetId = target.is_object() ? target.value("id", Json()) : Json();
    const std::string field = jsonString(target, "semantic_field");
    const Json* distractor = nullptr;
    const Json* otherId = nullptr;
    if (sessionItems.is_array())
        for (const auto& candidate : sessionItems) {
            // Items are compared by id, so a repeated copy of the target cannot become its own
            // distractor.
            if (!candidate.is_object() || candidate.value("id", Json()) == targetId)
                continue;
            // Remembers the first other item as the fallback while the search goes on for a
            // different field.
            if (!otherId)
                otherId = &candidate;
            if (jsonString(candidate, "semantic_field") != field) {
                distractor = &candidate;
                break;
            }
        }
    if (!distractor)
        distractor = otherId;
    Json options = Json::array({guidedOption(kGuidedTarget, target)});
    if (distractor)
        options.push_back(guidedOption("guided-distractor-", *distractor));
    options.push_back({{"id", kGuidedHelp}, {"word", "Aiutami"}, {"emoji", "💡"}});
    return options;
}

std::unique_ptr<ExerciseRunner> makeNamingRunner(ItemSession& session)
{
    return std::make_unique<NamingRunner>(session);
}

} // namespace nomeva
