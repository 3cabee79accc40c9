#include "engine/item_presenter.h"

#include "common/text.h"
#include "common/time.h"
#include "content/board.h"
#include "content/curriculum.h"
#include "content/normalize.h"
#include "content/scenarios.h"
#include "content/text_case.h"
#include "content/assisted_reading.h"
#include "content/features.h"
#include "engine/answer_evaluation.h"
#include "engine/distractor_options.h"
#include "records/session_records.h"
#include "records/store_error.h"

#include <algorithm>
#include <array>

namespace nomeva {

namespace {

enum class Family { Naming, Choice, Writing, Sfa };

// What differs between the six runners; everything else is shared.
struct TypeTraits {
    const char* type;
    Family family;
    const char* screen;
    const char* idleCueText;
    const char* nextLabel;
};

// Table order is the canonical type order; an unknown type reads as the first entry.
constexpr TypeTraits kTraits[] = {
    {"naming", Family::Naming, "exercise-naming", "Gli aiuti appariranno qui quando servono.", "Prossima ▶"},
    {"comprehension", Family::Choice, "exercise-comprehension", "Gli aiuti contestuali appariranno qui se necessario.",
     "Prossima ▶"},
    {"reading", Family::Choice, "exercise-reading", "Gli aiuti appariranno qui se la lettura richiede supporto.",
     "Prossima ▶"},
    {"functional", Family::Choice, "exercise-functional", "Gli aiuti funzionali appariranno qui se servono.",
     "Prossimo ▶"},
    {"writing", Family::Writing, "exercise-writing", "Gli aiuti appariranno qui se servono.", "Continua ▶"},
    {"sfa", Family::Sfa, "exercise-sfa", "", "Continua ▶"},
};

const TypeTraits& traitsOf(std::string_view type)
{
    for (const auto& t : kTraits)
        if (type == t.type)
            return t;
    return kTraits[0];
}

const char* kPauseLabel = "Fai una piccola pausa, poi continua ▶";
const char* kSkipPlaceholder = "[saltato]";

std::string upper(const std::string& word)
{
    return toUpperText(word);
}

const Json* findOption(const Json& options, const std::string& key)
{
    if (!options.is_array())
        return nullptr;
    const std::string folded = normalizeAnswer(key);
    for (const auto& option : options) {
        if (!option.is_object())
            continue;
        const auto id = option.find("id");
        if (id != option.end() && ((id->is_string() && id->get_ref<const std::string&>() == key)
                                   || (id->is_number_integer() && std::to_string(id->get<long long>()) == key)))
            return &option;
    }
    for (const auto& option : options)
        if (option.is_object() && !folded.empty()
            && (normalizeAnswer(jsonString(option, "text")) == folded || normalizeAnswer(jsonString(option, "word")) == folded))
            return &option;
    return nullptr;
}

std::string optionKey(const Json& option)
{
    const auto id = option.is_object() ? option.find("id") : option.end();
    if (option.is_object() && id != option.end()) {
        if (id->is_string())
            return id->get<std::string>();
        if (id->is_number_integer())
            return std::to_string(id->get<long long>());
    }
    const std::string text = jsonString(option, "text");
    return text.empty() ? jsonString(option, "word") : text;
}

bool isAssistedItem(const Json& item)
{
    return jsonString(item, "reading_mode") == "assisted";
}

// Percent of correct responses, halves upwards, in whole numbers so that no binary fraction
// can make it fall short.
long long accuracyPercent(long long correct, long long total)
{
    return total > 0 ? (200 * correct + total) / (2 * total) : 0;
}

} // namespace

ItemPresenter::ItemPresenter(ExerciseRunState& state, DataService& data, const Clock& clock, Random* random)
    : state_(state), data_(data), clock_(clock), ownRandom_(random ? nullptr : std::make_unique<SystemRandom>()),
      random_(random ? random : ownRandom_.get())
{
}

const Json& ItemPresenter::item() const
{
    return state_.items[static_cast<std::size_t>(state_.itemIndex)];
}

Json ItemPresenter::profile() const
{
    try {
        auto stored = data_.getUserProfile();
        return stored && stored->is_object() ? *stored : Json::object();
    } catch (const StoreError&) {
        return Json::object();
    }
}

std::string ItemPresenter::band() const
{
    const std::string b = jsonString(state_.supportConfig, "band");
    return b.empty() ? "medio" : b;
}

bool ItemPresenter::caregiverGuided() const
{
    const Json p = profile();
    std::string access = jsonString(state_.supportConfig, "accessProfileId");
    if (access.empty())
        access = jsonString(p, "accessProfile");
    return jsonString(p, "supportLevel") == "caregiver" || access == "oral-output-limited"
        || access == "high-support-augmentative";
}

void ItemPresenter::startEvent()
{
    view_.stopSpeech = false;
    view_.readAlong.clear();
    ++eventsRun_;
    view_.spoken.clear();
    view_.response = nullptr;
    writeFailure_.reset();
}

std::optional<Json> storeEarlierPendingSession(DataService& data, TimeMs now)
{
    auto pending = data.getPendingSession();
    if (!pending || !pending->is_object())
        return std::nullopt;
    const auto responses = pending->find("responses");
    if (responses == pending->end() || !responses->is_array() || responses->empty())
        return std::nullopt;
    closeRecoveredSession(*pending, now);
    return data.saveSessionAndClearPending(*pending);
}

bool ItemPresenter::begin(ExerciseRunState planned)
{
    startEvent();
    if (!isExerciseType(planned.exerciseType))
        return false;
    try {
        storeEarlierPendingSession(data_, clock_.nowMs());
    } catch (const StoreError& e) {
        view_.status = {std::string("Non è stato possibile avviare la sessione: ") + e.what(), "error"};
        return false;
    }
    const bool keepLoadReduction = state_.loadReductionPending;
    state_ = std::move(planned);
    ++sessionsBegun_;
    state_.loadReductionPending = state_.loadReductionPending || keepLoadReduction;
    state_.itemIndex = 0;
    state_.previousAnswer.reset();
    view_ = ItemView{};
    view_.exerciseType = state_.exerciseType;
    view_.screen = traitsOf(state_.exerciseType).screen;
    generalizationAnswered_ = false;
    if (state_.exerciseType == "naming" && namingChannels_)
        namingChannels_();
    if (!state_.hasItem(state_.exerciseType)) {
        finishSession();
        return true;
    }
    renderItem();
    return true;
}

std::vector<Cue> ItemPresenter::orderedCues() const
{
    const Json& it = item();
    std::vector<Cue> cues;
    const std::string& type = state_.exerciseType;
    if (type == "naming" || type == "writing")
        cues = buildNamingCues(it);
    else if (type == "comprehension") {
        std::optional<std::string> prompt;
        if (state_.prompt.is_object()) {
            prompt = jsonString(state_.prompt, "speechText");
            if (prompt->empty())
                prompt = jsonString(state_.prompt, "visibleText");
        }
        cues = buildComprehensionCues(it, prompt ? std::optional<std::string_view>(*prompt) : std::nullopt);
    } else if (type == "reading")
        cues = buildReadingCues(it);
    else if (type == "functional")
        cues = buildFunctionalCues(it);
    else
        return {};
    return orderCuesByBand(type, std::move(cues), band());
}

void ItemPresenter::renderItem()
{
    const auto& traits = traitsOf(state_.exerciseType);
    state_.cuesUsed = 0;
    state_.attempts = 0;
    state_.itemClosed = false;
    state_.itemStartedAt = clock_.nowMs();
    state_.inputMode = traits.family == Family::Choice ? "choice" : traits.family == Family::Sfa ? "sfa" : "manual";
    state_.pauseCounted = false;
    state_.prompt = nullptr;
    state_.options = nullptr;
    state_.mistakes = Json::array();
    state_.errorPatterns = Json::array();

    view_.screen = traits.screen;
    view_.exerciseType = state_.exerciseType;
    view_.feedback = {"", "idle"};
    view_.cueArea = {traits.idleCueText, "idle"};
    // A naming item leaves the status line to what was said last (the answer channels, the
    // microphone, the previous outcome) unless a cue is given at once.
    if (traits.family == Family::Writing)
        view_.status = {"Guarda lo stimolo e scrivi la parola corrispondente.", "info"};
    else if (traits.family != Family::Naming)
        view_.status = {"", "info"};
    view_.nextVisible = false;
    view_.nextLabel = traits.nextLabel;
    view_.skipEnabled = true;
    view_.answerEnabled = traits.family != Family::Choice;
    view_.optionMarks = Json::object();
    view_.optionsEnabled = traits.family == Family::Choice;
    view_.guidedOptions = nullptr;
    view_.summary.reset();

    layOutItem();
    renderHeader();
    renderCaregiverPanel();
    if (traits.family == Family::Naming || traits.family == Family::Choice) {
        const auto cues = orderedCues();
        if (state_.loadReductionPending) {
            state_.loadReductionPending = false;
            state_.cuesUsed = 1;
            if (traits.family == Family::Naming && !cues.empty()) {
                view_.cueArea = {"Aiuto automatico: " + cues.front().text, "active"};
                view_.status = {"Carico ridotto per questo item. Un aiuto è già stato fornito.", "info"};
            }
        }
        if (jsonInt(state_.supportConfig, "autoCueOnLoad", 0) > 0 && !cues.empty()) {
            view_.cueArea = {"Aiuto iniziale " + cues.front().stage + ": " + cues.front().text, "active"};
            state_.cuesUsed = std::max(state_.cuesUsed, 1);
            view_.status = {"Partenza protetta: trovi già un primo aiuto " + cues.front().stage
                                + " per ridurre il carico iniziale.",
                            "info"};
        }
    }
    refreshCounters();
}

bool ItemPresenter::augmentative() const
{
    return jsonString(state_.supportConfig, "accessProfileId") == "high-support-augmentative";
}

void ItemPresenter::renderHeader()
{
    const Json& it = item();
    const int total = static_cast<int>(state_.items.size());
    ItemHeader h;
    h.progressPercent = total > 0 ? state_.itemIndex * 100 / total : 0;
    h.itemCounter = "Elemento " + std::to_string(state_.itemIndex + 1) + " di " + std::to_string(total);
    h.levelBadge = "Livello: " + getLevelName(state_.suggestedLevel);
    h.levelContext = levelContextText(state_.exerciseType, state_.suggestedLevel, state_.supportConfig);
    h.stageBanner = state_.curriculumStage.is_object()
        ? "Percorso: " + jsonString(state_.curriculumStage, "label") + ". "
            + jsonString(state_.curriculumStage, "description")
        : "Percorso: pratica libera locale.";
    if (state_.thematicTrack.is_object())
        h.stageBanner += " Pacchetto attivo: " + jsonString(state_.thematicTrack, "label") + ".";
    h.imagePath = jsonString(it, "image_path");
    const std::string emoji = jsonString(it, "emoji");
    h.fallback = emoji.empty() ? "❓" : emoji;
    const std::string& type = state_.exerciseType;
    view_.quickPhrases.clear();
    if (type == "naming") {
        h.imageDescription = h.imagePath.empty() ? "" : "Stimolo visivo: " + jsonString(it, "word");
        h.stimulusSource = h.imagePath.empty() ? "Supporto simbolico" : "Illustrazione guidata";
        h.stimulusSourceVariant = h.imagePath.empty() ? "symbol" : "visual";
        h.stimulusField = "Area: " + formatFieldName(jsonString(it, "semantic_field"));
        const std::string preferred = jsonString(profile(), "preferredInputMode");
        h.answerPlaceholder = augmentative() ? "Puoi scrivere una parola, una parte o usare la scelta guidata"
            : preferred == "voice"           ? "Se la voce non aiuta, puoi comunque scrivere qui"
                                             : "Scrivi la parola qui";
        h.augmentativePanel = augmentative();
        h.answerLabel = augmentative() ? "Se la parola esce, puoi anche scriverla qui" : "Oppure scrivi la parola";
        h.supportCopy = augmentative()
            ? "In questo percorso la via principale è indicare, scegliere o chiedere aiuto. La scrittura resta possibile "
              "solo se utile."
            : "La voce resta un supporto secondario. Se crea fatica o frustrazione, la pratica continua senza problemi "
              "con la risposta scritta.";
        if (augmentative()) {
            h.guidedCopy = "Se la parola non esce, puoi indicare " + upper(jsonString(it, "word"))
                + " o chiedere un aiuto guidato.";
            view_.quickPhrases = getQuickPhrases(type, "high-support-augmentative");
            layOutGuidedChoice();
        }
    } else if (type == "writing") {
        h.imageDescription = h.imagePath.empty() ? "" : "Stimolo visivo";
        h.answerPlaceholder = "Scrivi qui la parola";
    } else if (type == "sfa") {
        h.imageDescription = h.imagePath.empty() ? "" : "Stimolo visivo";
    } else {
        renderChoiceHeader(h);
    }
    view_.header = std::move(h);
}

namespace {

// Level context by type and level (1, 2, any other); types without one are left out.
struct LevelContexts {
    const char* type;
    const char* texts[3];
};

constexpr LevelContexts kLevelContexts[] = {
    {"naming",
     {"Parole ad alta familiarità e recupero più diretto.", "Parole quotidiane con più interferenza o lunghezza moderata.",
      "Parole meno immediate o con recupero lessicale più esigente."}},
    {"comprehension",
     {"Distrattori concreti e molto distinti.", "Distrattori più vicini per categoria o forma.",
      "Descrizioni brevi e alternative più competitive."}},
    {"reading",
     {"Parole scritte molto familiari e associazioni visive chiare.",
      "Parole e frasi brevi con più interferenza tra alternative vicine.", "Stimoli scritti più ricchi con contrasti meno ovvi."}},
};

std::string levelContextText(std::string_view type, int level)
{
    for (const auto& c : kLevelContexts)
        if (type == c.type)
            return c.texts[level == 1 ? 0 : level == 2 ? 1 : 2];
    return {};
}

} // namespace

void ItemPresenter::renderChoiceHeader(ItemHeader& h)
{
    const Json& it = item();
    const std::string& type = state_.exerciseType;
    const int total = static_cast<int>(state_.items.size());
    const bool assisted = type == "reading" && isAssistedItem(it);
    if (type == "functional") {
        h.itemCounter = "Scenario " + std::to_string(state_.itemIndex + 1) + " di " + std::to_string(total);
        h.levelContext = "Richieste brevi e scelte linguistiche utili in contesto quotidiano.";
        if (!state_.curriculumStage.is_object()) {
            h.stageBanner = "Percorso: pratica funzionale locale.";
            if (state_.thematicTrack.is_object())
                h.stageBanner += " Pacchetto attivo: " + jsonString(state_.thematicTrack, "label") + ".";
        }
        h.scenarioTitle = jsonString(it, "title");
        h.scenarioContext = jsonString(it, "context");
        h.scenarioQuestion = jsonString(it, "question");
        h.scenarioModule = getScenarioModuleCaption(jsonString(it, "moduleId"));
    } else if (assisted) {
        h.levelContext = getSentenceKindTexts(jsonString(it, "sentenceKind")).levelContext;
        h.stimulusMode = getSentenceKindTexts(jsonString(it, "sentenceKind")).chip;
    } else {
        h.levelContext = levelContextText(type, state_.suggestedLevel);
        const std::string mode = jsonString(state_.prompt, "mode");
        if (type == "comprehension")
            h.stimulusMode = mode == "definition" ? "Stimolo descrittivo"
                : mode == "sentence"              ? "Stimolo contestuale"
                                                  : "Stimolo parola";
        else
            h.stimulusMode = mode == "sentence" ? "Stimolo frase breve" : "Stimolo scritto";
    }
    if (!jsonString(state_.supportConfig, "band").empty())
        h.levelContext += " Assetto corrente: " + jsonString(state_.supportConfig, "supportLabel") + ".";
    if (type == "reading" && state_.assistedReadingActive)
        h.stageBanner += " Modalità attiva: lettura assistita caregiver-friendly.";
    h.stimulusField = "Area: " + formatFieldName(jsonString(it, "semantic_field"));
    h.imagePath.clear(); // the pictures of a choice are on its options
    if (augmentative())
        view_.quickPhrases = getQuickPhrases(type, "high-support-augmentative");
}

void ItemPresenter::layOutItem()
{
    const std::string& type = state_.exerciseType;
    const Json& it = item();
    const bool aug = augmentative();
    view_.options = Json::array();
    view_.optionsGridAugmentative = false;
    view_.errorLog.clear();
    view_.prompt = PromptView{};
    view_.audioLabel.clear();
    view_.assist = AssistPanel{};
    view_.medicationNote.clear();
    view_.sfa = SfaView{};
    if (type == "comprehension" || type == "reading") {
        const bool reading = type == "reading";
        const Prompt prompt = reading ? chooseReadingPrompt(it, state_.suggestedLevel, state_.supportConfig, *random_)
                                      : chooseComprehensionPrompt(it, state_.suggestedLevel, state_.supportConfig, *random_);
        state_.prompt = toJson(prompt);
        if (reading && isAssistedItem(it)) {
            state_.options = chooseAssistedOptions(it, *random_);
        } else {
            const long long configured = jsonInt(state_.supportConfig, "optionCount", 0);
            const int count = configured > 0 ? static_cast<int>(std::min<long long>(configured, 12)) : kDefaultOptionCount;
            const auto words = data_.getAllWords();
            static const Json kNoWords = Json::array();
            state_.options = Json(selectDistractorOptions(it, words ? *words : kNoWords, state_.suggestedLevel,
                                                          prompt.mode, count, *random_));
        }
        PromptView& pv = view_.prompt;
        pv.mode = prompt.mode;
        pv.label = prompt.label;
        pv.text = prompt.visibleText;
        pv.assisted = prompt.mode == "assisted";
        if (reading) {
            pv.state = prompt.mode == "sentence" || prompt.mode == "assisted" ? "sentence-mode" : "";
            pv.words = splitReadingWords(prompt.visibleText);
            view_.stopSpeech = true;
            view_.audioLabel = state_.assistedReadingActive ? "🔊 Leggi con evidenziazione" : "🔊 Ascolta lo stimolo";
            view_.optionsGridAugmentative = aug && !state_.assistedReadingActive;
            view_.assist = buildAssistPanel(it, state_.assistedReadingActive, caregiverGuided(), band(), prompt.visibleText);
            std::string status;
            if (pv.assisted)
                status = getSentenceKindTexts(jsonString(it, "sentenceKind")).status;
            else if (aug)
                status = "Guarda la parola o la frase breve e tocca l'immagine più giusta. Se serve, usa un aiuto.";
            else if (prompt.mode == "sentence")
                status = "Leggi la frase breve e cerca l'immagine più coerente con il contenuto scritto.";
            else
                status = "Leggi la parola scritta e collegala all'immagine corretta.";
            view_.status = {status, "info"};
        } else {
            pv.state = prompt.mode == "definition" ? "definition-mode" : prompt.mode == "sentence" ? "sentence-mode" : "";
            view_.audioLabel = "🔊 Ascolta stimolo";
            view_.optionsGridAugmentative = aug;
            view_.status = {aug ? "Tocca l'immagine giusta. Se non è chiaro, ascolta lo stimolo o usa un aiuto."
                                : prompt.mode == "definition"
                                ? "Leggi la descrizione e scegli l'immagine corretta. Se vuoi, puoi ascoltare lo stimolo."
                                : prompt.mode == "sentence"
                                ? "Usa il contesto della frase breve per orientarti verso l'immagine giusta."
                                : "Puoi leggere la parola, ascoltarla o scegliere direttamente l'opzione corretta.",
                            "info"};
        }
        view_.errorLog = "Errori: 0";
        view_.options = state_.options;
    } else if (type == "functional") {
        state_.options = chooseFunctionalOptions(it, state_.supportConfig, *random_);
        view_.options = state_.options;
        view_.optionsGridAugmentative = aug;
        view_.audioLabel = aug ? "🔁 Ripeti con calma" : "🔁 Ripeti scenario";
        view_.status = {aug ? "Tocca la frase che ti aiuta di più. Se serve, ripeti lo scenario o usa un aiuto."
                            : "Scegli la frase più utile per il contesto descritto.",
                        "info"};
    } else if (type == "sfa") {
        const Json& features = getFeatureSet(jsonString(it, "word"), jsonString(it, "semantic_field"));
        for (const auto& d : getSfaDimensions()) {
            std::string answer = jsonString(features, d.id);
            view_.sfa.cards.push_back({d.icon, d.label, answer.empty() ? d.prompt : answer, false, false});
        }
        view_.answerEnabled = false;
        view_.medicationNote = medicationNote(it, jsonString(it, "semantic_field") == "cura_persona");
        showSfaFeature();
    }
}

void ItemPresenter::showSfaFeature()
{
    SfaView& sfa = view_.sfa;
    const auto& dimensions = getSfaDimensions();
    if (sfa.featureIndex >= static_cast<int>(dimensions.size())) {
        sfa.nextDimensionVisible = false;
        sfa.revealVisible = false;
        sfa.answerPhase = true;
        sfa.dimensionLabel = "Tutte le caratteristiche mostrate";
        sfa.dimensionPrompt = "Ora prova a dire o scrivere la parola.";
        view_.answerEnabled = !state_.itemClosed;
        return;
    }
    const auto& d = dimensions[static_cast<std::size_t>(sfa.featureIndex)];
    sfa.dimensionLabel = d.label;
    sfa.dimensionPrompt = d.prompt;
    sfa.revealVisible = true;
    sfa.nextDimensionVisible = false;
    if (sfa.featureIndex < static_cast<int>(sfa.cards.size()))
        sfa.cards[static_cast<std::size_t>(sfa.featureIndex)].active = true;
}

void ItemPresenter::revealFeature()
{
    startEvent();
    if (!state_.hasItem("sfa") || state_.itemClosed || !view_.sfa.revealVisible)
        return;
    SfaView& sfa = view_.sfa;
    if (sfa.featureIndex < 0 || sfa.featureIndex >= static_cast<int>(sfa.cards.size()))
        return;
    auto& card = sfa.cards[static_cast<std::size_t>(sfa.featureIndex)];
    card.revealed = true;
    card.active = false;
    state_.cuesUsed += 1;
    sfa.revealVisible = false;
    sfa.nextDimensionVisible = true;
    refreshCounters();
}

void ItemPresenter::nextFeature()
{
    startEvent();
    if (!state_.hasItem("sfa") || state_.itemClosed || !view_.sfa.nextDimensionVisible)
        return;
    view_.sfa.featureIndex += 1;
    showSfaFeature();
    refreshCounters();
}

void ItemPresenter::renderCaregiverPanel()
{
    const std::string& type = state_.exerciseType;
    if (type == "reading")
        return;
    CaregiverContext context{type, band(), caregiverGuided(), augmentative(), jsonString(state_.prompt, "mode")};
    CaregiverPanel panel = buildCaregiverPanel(context, item());
    if (!panel.visible) {
        // A hidden panel keeps what it showed; only its visibility changes.
        view_.caregiver.visible = false;
        if (view_.caregiver.title.empty())
            view_.caregiver = initialCaregiverPanel(type);
    } else {
        view_.caregiver = std::move(panel);
    }
    if (type == "functional")
        view_.medicationNote = view_.caregiver.visible ? medicationNote(item(), false) : "";
}

void ItemPresenter::showCaregiverHint(const std::string& event)
{
    if (!view_.caregiver.visible)
        return;
    if (const auto hint = caregiverHint(state_.exerciseType, event))
        view_.caregiver.intro = *hint;
}

void ItemPresenter::playStimulus(const std::string& type)
{
    startEvent();
    if (!state_.hasItem(type))
        return;
    const Json& it = item();
    const std::string speech = jsonString(state_.prompt, "speechText");
    if (type == "comprehension") {
        view_.spoken.push_back(speech.empty() ? jsonString(it, "word") : speech);
    } else if (type == "reading") {
        if (!state_.assistedReadingActive || speech.empty()) {
            std::string text = speech.empty() ? jsonString(state_.prompt, "visibleText") : speech;
            view_.spoken.push_back(text.empty() ? jsonString(it, "word") : text);
            return;
        }
        state_.session["readingAssistAudioUses"] = jsonInt(state_.session, "readingAssistAudioUses", 0) + 1;
        // Kept at once, like a quick-phrase signal: leaving before the answer keeps the count.
        if (const auto failure = savePending())
            view_.status = {"Progressi non salvati: " + *failure, "error"};
        view_.stopSpeech = true;
        view_.prompt.highlight = -1;
        view_.readAlong = readAlongSteps(speech);
        view_.spoken.push_back(speech);
    } else if (type == "functional") {
        view_.spoken.push_back(jsonString(it, "title") + ". " + jsonString(it, "context") + ". "
                               + jsonString(it, "question"));
        view_.status = {augmentative() ? "Scenario ripetuto. Ora puoi toccare la frase più utile o chiedere un aiuto."
                                       : "Scenario ripetuto. Scegli la frase più utile nel contesto.",
                        "info"};
    }
}

void ItemPresenter::highlightReadingWord(int index)
{
    startEvent();
    if (!state_.hasItem("reading"))
        return;
    view_.prompt.highlight = index >= 0 && index < static_cast<int>(view_.prompt.words.size()) ? index : -1;
}

void ItemPresenter::refreshCounters()
{
    const auto& traits = traitsOf(state_.exerciseType);
    view_.itemIndex = state_.itemIndex;
    const bool onItem = state_.hasItem(state_.exerciseType);
    const Json* id = onItem && item().is_object() && item().contains("id") ? &item()["id"] : nullptr;
    view_.itemId = id ? *id : Json(nullptr);
    view_.attempts = state_.attempts;
    view_.cuesUsed = state_.cuesUsed;
    view_.itemClosed = state_.itemClosed;
    view_.attemptCounter = traits.family == Family::Sfa ? "" : "Tentativo " + std::to_string(state_.attempts);
    if (state_.itemClosed) {
        view_.nextVisible = true;
        view_.skipEnabled = false;
        view_.optionsEnabled = false;
    }
}

void ItemPresenter::showWriteFailure()
{
    if (writeFailure_)
        view_.status = {"Progressi non salvati: " + *writeFailure_, "error"};
}

void ItemPresenter::recordResponse(const std::string& answer, const std::string& inputMode, bool isCorrect,
                                   bool skipped, bool nearMatch, std::optional<std::string> lexicalOutcome)
{
    if (!state_.running() || !state_.session.is_object())
        return;
    const auto family = traitsOf(state_.exerciseType).family;
    ResponseInput in;
    in.item = item();
    in.exerciseType = state_.exerciseType;
    in.answer = answer;
    in.inputMode = inputMode;
    in.isCorrect = isCorrect;
    in.skipped = skipped;
    in.nearMatch = nearMatch;
    in.lexicalOutcome = std::move(lexicalOutcome);
    if (family == Family::Choice) {
        in.mistakes = state_.mistakes;
        in.errorPatterns = state_.errorPatterns;
    }
    const TimeMs now = clock_.nowMs();
    in.responseLatencyMs = now - state_.itemStartedAt;
    if (state_.exerciseType == "comprehension" || state_.exerciseType == "reading") {
        std::string mode = jsonString(state_.prompt, "mode");
        if (mode.empty())
            mode = state_.exerciseType == "reading" && (state_.assistedReadingActive || isAssistedItem(item()))
                ? "assisted"
                : "word";
        in.promptMode = mode;
    } else if (state_.exerciseType == "functional") {
        in.promptMode = "scenario";
    }
    in.attempts = state_.attempts;
    in.cuesUsed = state_.cuesUsed;
    // A skip is not an answer: it neither compares with the one before nor is compared later.
    if (!skipped)
        in.previousAnswer = state_.previousAnswer;
    Json& session = state_.session;
    const Json events = session.contains("quickPhraseEvents") ? session["quickPhraseEvents"] : Json::array();
    Json record = buildResponseRecord(in, events, now);

    if (skipped)
        state_.previousAnswer.reset();
    else
        state_.previousAnswer = answer;
    if (!session.contains("responses") || !session["responses"].is_array())
        session["responses"] = Json::array();
    session["responses"].push_back(record);
    view_.response = std::move(record);
    writeFailure_ = savePending();
    offerAdaptiveStop();
}

void ItemPresenter::offerAdaptiveStop()
{
    const Json& responses = state_.session["responses"];
    const auto count = static_cast<long long>(responses.size());
    if (state_.itemIndex < 2 || count < 3 || state_.itemIndex + 1 >= static_cast<int>(state_.items.size()))
        return;
    int correct = 0;
    for (long long i = count - 3; i < count; ++i)
        correct += jsonBool(responses[static_cast<std::size_t>(i)], "isCorrect") ? 1 : 0;
    if (correct > 1)
        return;
    view_.adaptiveStopVisible = true;
    // The reassurance that progress is saved is true only when the last write went through.
    if (!writeFailure_)
        view_.status = {"La pratica sembra più faticosa del previsto. Puoi chiudere qui: i progressi sono già salvati. "
                        "Oppure continua con calma.",
                        "warning"};
}

void ItemPresenter::suggestPause(const std::string& message)
{
    const bool lastItem = state_.itemIndex + 1 >= static_cast<int>(state_.items.size());
    const bool suggested = (caregiverGuided() || band() == "elevato") && !lastItem
        && ((state_.itemIndex + 1) % 2 == 0 || state_.cuesUsed >= 2 || state_.attempts >= 2);
    if (!suggested) {
        view_.nextLabel = traitsOf(state_.exerciseType).nextLabel;
        view_.status = {message, "info"};
        return;
    }
    view_.nextLabel = kPauseLabel;
    if (!state_.pauseCounted) {
        state_.pauseCounted = true;
        state_.session["pauseSuggestions"] = jsonInt(state_.session, "pauseSuggestions", 0) + 1;
    }
    std::string path = jsonString(profile(), "userPath");
    view_.status = {message + " " + getPathMessage(path.empty() ? "general" : path, "pauseSuggested"), "info"};
}

void ItemPresenter::submitAnswer(const std::string& type, const std::string& text, const std::string& inputMode)
{
    startEvent();
    if (!state_.hasItem(type) || state_.itemClosed)
        return;
    const auto family = traitsOf(type).family;
    if (family == Family::Choice)
        return;
    // Semantic feature analysis takes the word only once all six features are shown.
    if (family == Family::Sfa && !view_.sfa.answerPhase)
        return;
    if (family == Family::Naming)
        answerNaming(text, inputMode.empty() ? "manual" : inputMode);
    else
        answerWritten(text);
    refreshCounters();
    showWriteFailure();
}

void ItemPresenter::answerNaming(const std::string& text, const std::string& inputMode)
{
    const std::string answer = normalizeAnswer(text);
    if (answer.empty()) {
        view_.status = {"Inserisci o pronuncia una risposta per continuare.", "warning"};
        return;
    }
    state_.inputMode = inputMode;
    state_.attempts += 1;
    const std::string outcome = evaluateNamingAnswer(answer, item(), inputMode);
    const std::string word = jsonString(item(), "word");
    if (outcome == "incorrect") {
        showNamingIncorrect();
        return;
    }
    state_.itemClosed = true;
    const bool near = outcome == "near";
    recordResponse(answer, inputMode, true, false, near, outcome);
    if (near) {
        view_.feedback = {"Quasi corretto: la risposta è utile, ma la forma obiettivo era " + upper(word) + ".", "near"};
        view_.spoken.push_back("Molto vicino. La parola obiettivo è " + word);
        suggestPause("La risposta era vicina al target \"" + word + "\".");
    } else if (state_.cuesUsed == 0 && state_.attempts == 1) {
        view_.feedback = {"✅ Corretto. Recupero diretto della parola.", "success"};
        view_.spoken.push_back("Corretto. " + word);
        suggestPause("La parola \"" + word + "\" è stata recuperata in modo diretto.");
    } else {
        view_.feedback = {"✅ Corretto con supporto. Il recupero della parola è arrivato.", "success"};
        view_.spoken.push_back(state_.cuesUsed > 0 ? "Corretto. La parola è: " + word : "Corretto. " + word);
        suggestPause("La parola \"" + word + "\" e arrivata con supporto utile.");
    }
}

void ItemPresenter::showNamingIncorrect()
{
    view_.feedback = {state_.attempts == 1 ? "Risposta non ancora centrata. Riprova con calma."
                                           : "Il recupero non è ancora stabile. Usa un aiuto o salta l'elemento.",
                      "error"};
    view_.spoken.push_back("Riprova");
}

void ItemPresenter::answerWritten(const std::string& text)
{
    const std::string answer = trim(text);
    if (normalizeAnswer(answer).empty())
        return;
    const bool sfa = state_.exerciseType == "sfa";
    state_.attempts += 1;
    const std::string word = jsonString(item(), "word");
    const std::string outcome
        = classifyWrittenAnswer(answer, word, item().is_object() ? item().value("accepted_variants", Json()) : Json());
    const bool accepted = outcome == "exact" || outcome == "near";
    const bool exhausted = state_.attempts >= 3 && (sfa ? !accepted : outcome == "wrong");
    if (accepted || exhausted) {
        state_.itemClosed = true;
        view_.answerEnabled = false;
        recordResponse(answer, sfa ? "sfa" : "manual", accepted, false, outcome == "near", std::nullopt);
    }
    if (sfa) {
        if (outcome == "exact")
            view_.feedback = {"Corretto: " + word, "success"};
        else if (outcome == "near")
            view_.feedback = {"Forma corretta: " + word, "near"};
        else if (!exhausted)
            view_.feedback = {"Non ancora. Riprova guardando le caratteristiche.", "error"};
        else {
            view_.feedback = {"La parola era: " + word, "error"};
            view_.spoken.push_back("La parola era: " + word);
        }
        if (accepted)
            view_.spoken.push_back(word);
        return;
    }
    if (outcome == "exact") {
        view_.feedback = {"Corretto! La parola è \"" + word + "\".", "success"};
        view_.spoken.push_back("Corretto. " + word);
    } else if (outcome == "near") {
        view_.feedback = {"Forma corretta: \"" + word + "\".", "near"};
        view_.spoken.push_back("La forma corretta è: " + word);
    } else if (outcome == "partial") {
        view_.feedback = {"Buon inizio. Prova a completare la parola.", "warning"};
    } else if (!exhausted) {
        view_.feedback = {"Non è la parola giusta. Guarda lo stimolo e riprova.", "error"};
    } else {
        view_.feedback = {"La parola corretta era \"" + word + "\".", "error"};
        view_.spoken.push_back("La parola era: " + word);
    }
}

void ItemPresenter::tapOption(const std::string& type, const std::string& option)
{
    startEvent();
    if (!state_.hasItem(type) || state_.itemClosed)
        return;
    const auto family = traitsOf(type).family;
    if (family == Family::Naming) {
        tapGuided(option);
    } else if (family == Family::Choice) {
        tapChoice(option);
    } else {
        return;
    }
    refreshCounters();
    showWriteFailure();
}

namespace {
const char* const kGuidedHelp = "guided-help";
const char* const kGuidedTarget = "guided-target-";

std::string idText(const Json& item)
{
    const auto id = item.is_object() ? item.find("id") : item.end();
    if (id == item.end())
        return "";
    if (id->is_string())
        return id->get<std::string>();
    return id->is_number_integer() ? std::to_string(id->get<long long>()) : id->dump();
}

Json guidedOption(const char* prefix, const Json& word)
{
    Json option = {{"id", prefix + idText(word)}, {"word", jsonString(word, "word")}};
    if (const std::string path = jsonString(word, "image_path"); !path.empty())
        option["image_path"] = path;
    if (const std::string emoji = jsonString(word, "emoji"); !emoji.empty())
        option["emoji"] = emoji;
    return option;
}
} // namespace

Json buildGuidedChoice(const Json& target, const Json& sessionItems)
{
    const Json targetId = target.is_object() ? target.value("id", Json()) : Json();
    const std::string field = jsonString(target, "semantic_field");
    const Json* distractor = nullptr;
    const Json* otherId = nullptr;
    if (sessionItems.is_array())
        for (const auto& candidate : sessionItems) {
            if (!candidate.is_object() || candidate.value("id", Json()) == targetId)
                continue;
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

void ItemPresenter::layOutGuidedChoice()
{
    Json built = buildGuidedChoice(item(), state_.items);
    std::vector<Json> options(built.begin(), built.end());
    if (random_)
        shuffleInPlace(options, *random_);
    state_.options = Json(options);
    view_.guidedOptions = state_.options;
    view_.optionsEnabled = true;
}

void ItemPresenter::tapGuided(const std::string& key)
{
    // Only the symbols laid out for this item can be tapped.
    if (!view_.guidedOptions.is_array())
        return;
    const Json* chosen = findOption(view_.guidedOptions, key);
    if (!chosen)
        return;
    const std::string id = optionKey(*chosen);
    if (view_.optionMarks.contains(id))
        return;
    if (id == kGuidedHelp) {
        help("naming");
        view_.status = {"Supporto aumentativo attivo: puoi indicare il simbolo giusto oppure usare un aiuto passo dopo "
                        "passo.",
                        "info"};
        return;
    }
    state_.inputMode = "guided-choice";
    if (id.starts_with(kGuidedTarget)) {
        // Pointing at the symbol is a supported retrieval, whatever was asked before.
        state_.cuesUsed = std::max(state_.cuesUsed, 1);
        view_.optionMarks[id] = "correct";
        answerNaming(jsonString(*chosen, "word"), "guided-choice");
        return;
    }
    // The distractor is wrong whatever its word would score when typed.
    view_.optionMarks[id] = "wrong";
    state_.attempts += 1;
    showNamingIncorrect();
    view_.status = {"Scelta non ancora centrata. Se la parola non esce, usa aiuto o indica il simbolo giusto.",
                    "warning"};
}

std::string levelContextText(const std::string& type, int level, const Json& supportConfig)
{
    std::string text = levelContextText(std::string_view(type), level);
    if (!text.empty() && !jsonString(supportConfig, "band").empty())
        text += " Assetto corrente: " + jsonString(supportConfig, "supportLabel") + ".";
    return text;
}

void ItemPresenter::tapChoice(const std::string& key)
{
    const Json& target = item();
    const std::string& type = state_.exerciseType;
    const bool assisted = type == "reading" && (state_.assistedReadingActive || isAssistedItem(target));
    const bool fromItemOptions = type == "functional" || assisted;

    // The lists are held here: `chosen` points into one of them.
    const Json itemOptions = target.is_object() ? target.value("options", Json()) : Json();
    const Json targetOnly = Json::array({target});
    const auto words = data_.getAllWords();
    const Json* chosen = nullptr;
    if (fromItemOptions)
        chosen = findOption(state_.options.is_array() ? state_.options : itemOptions, key);
    else {
        // Until a runner lays the options out, any corpus word may be named.
        chosen = findOption(state_.options.is_array() ? state_.options : *words, key);
        if (!chosen && !state_.options.is_array())
            chosen = findOption(targetOnly, key);
    }
    if (!chosen)
        return;
    const std::string markKey = optionKey(*chosen);
    if (view_.optionMarks.contains(markKey))
        return; // a marked option is disabled
    const bool correct = fromItemOptions ? jsonBool(*chosen, "isCorrect") : chosen->value("id", Json()) == target.value("id", Json());
    const std::string shown = fromItemOptions ? jsonString(*chosen, "text") : jsonString(*chosen, "word");
    state_.attempts += 1;

    if (!correct) {
        view_.optionMarks[markKey] = "wrong";
        if (std::find(state_.mistakes.begin(), state_.mistakes.end(), Json(shown)) == state_.mistakes.end())
            state_.mistakes.push_back(shown);
        Json pattern;
        if (type == "functional") {
            pattern = classifyFunctionalChoice(target, *chosen);
            const auto outcome = describeFunctionalChoice(target, *chosen);
            view_.feedback = {outcome.feedback, "error"};
            view_.status = {outcome.status, "warning"};
        } else if (assisted) {
            pattern = classifyAssistedReadingChoice(target, shown);
            view_.feedback = {"Rileggi con calma la frase, guarda il supporto visivo e poi scegli di nuovo.", "error"};
            view_.status = {"Va bene se serve più tempo. Il caregiver può ripetere la frase lentamente o usare il "
                            "supporto visivo.",
                            "warning"};
        } else {
            pattern = classifyDistractorChoice(target, *chosen);
            const bool semantic = jsonString(pattern, "primary") == "stesso campo semantico";
            view_.feedback = {choiceErrorMessage(pattern, state_.attempts), "error"};
            if (type == "comprehension")
                view_.status = {semantic ? "Il distrattore scelto era vicino per significato. Ascolta di nuovo o usa un "
                                           "aiuto più specifico."
                                         : "Continua a esplorare le opzioni oppure ascolta di nuovo la parola.",
                                "warning"};
            else
                view_.status = {semantic ? "Il distrattore era vicino per significato. Rileggi lo stimolo scritto o "
                                           "usa un aiuto."
                                         : "Rileggi con calma lo stimolo e confrontalo con le immagini rimaste.",
                                "warning"};
        }
        state_.errorPatterns.push_back(std::move(pattern));
        if (type != "functional")
            view_.errorLog = "Errori: " + std::to_string(state_.mistakes.size());
        showCaregiverHint("after-error");
        return;
    }

    view_.optionMarks[markKey] = "correct";
    state_.itemClosed = true;
    recordResponse(shown, "choice", true, false, false, std::nullopt);
    showCaregiverHint("after-success");
    const std::string word = jsonString(target, "word");
    if (type == "comprehension") {
        view_.feedback = {"✅ Corretto!", "success"};
        view_.spoken.push_back("Corretto");
        suggestPause("Hai associato correttamente la parola \"" + word + "\".");
    } else if (type == "functional") {
        const auto outcome = describeFunctionalChoice(target, *chosen);
        view_.feedback = {outcome.feedback, "success"};
        suggestPause(outcome.status);
    } else if (assisted) {
        std::string note = jsonString(target, "successNote");
        view_.feedback = {"✅ Corretto. " + (note.empty() ? "Il significato della frase è stato colto." : note), "success"};
        suggestPause("Hai colto il messaggio \"" + jsonString(target, "sentence")
                     + "\". Ora puoi passare oltre o ripeterlo insieme al caregiver.");
    } else {
        view_.feedback = {"✅ Corretto!", "success"};
        suggestPause("Hai collegato correttamente lo stimolo scritto alla parola \"" + word + "\".");
    }
}

void ItemPresenter::help(const std::string& type)
{
    startEvent();
    if (!state_.hasItem(type))
        return;
    const auto family = traitsOf(type).family;
    if (family == Family::Sfa || (family != Family::Naming && state_.itemClosed))
        return;
    const auto cues = orderedCues();
    const auto next = static_cast<std::size_t>(std::max(0, state_.cuesUsed));
    const std::string word = jsonString(item(), "word");
    if (family == Family::Naming) {
        if (next < cues.size()) {
            view_.cueArea = {"Aiuto " + cues[next].stage + ": " + cues[next].text, "active"};
            view_.spoken.push_back(cues[next].text);
            state_.cuesUsed += 1;
        } else {
            view_.cueArea = {"È la parola: " + upper(word), "active"};
            view_.spoken.push_back("È la parola " + word);
        }
    } else if (family == Family::Writing) {
        const std::string text = next < cues.size() ? cues[next].text : "La parola è: " + upper(word) + ".";
        view_.cueArea = {"Aiuto: " + text, "active"};
        view_.spoken.push_back(text);
        state_.cuesUsed += 1;
    } else {
        if (next < cues.size()) {
            view_.cueArea = {"Aiuto " + cues[next].stage + ": " + cues[next].text, "active"};
            view_.spoken.push_back(cues[next].text);
        } else {
            std::string solution;
            const Json& it = item();
            const Json* right = findCorrectOption(it);
            if (type == "comprehension")
                solution = "La risposta corretta è " + upper(word) + ".";
            else if (type == "functional")
                solution = "La risposta più utile era: " + (right ? jsonString(*right, "text") : "non disponibile") + ".";
            else if (state_.assistedReadingActive || isAssistedItem(it))
                solution = "La risposta più utile è: " + (right ? jsonString(*right, "text") : word) + ".";
            else
                solution = "La parola obiettivo è " + upper(word) + ".";
            view_.cueArea = {"Soluzione: " + solution, "active"};
            view_.spoken.push_back(solution);
        }
        state_.cuesUsed += 1;
    }
    showCaregiverHint("after-cue");
    refreshCounters();
}

void ItemPresenter::skip(const std::string& type, const std::string& typed)
{
    startEvent();
    if (!state_.hasItem(type) || state_.itemClosed)
        return;
    const auto family = traitsOf(type).family;
    if ((family == Family::Naming || family == Family::Choice) && state_.attempts == 0)
        state_.attempts = 1;
    state_.itemClosed = true;
    const Json& it = item();
    const std::string word = jsonString(it, "word");
    std::string answer = kSkipPlaceholder;
    std::string mode = state_.inputMode;
    if (family == Family::Naming) {
        if (auto folded = normalizeAnswer(typed); !folded.empty())
            answer = std::move(folded);
    } else if (family == Family::Writing) {
        mode = "manual";
    } else if (family == Family::Sfa) {
        mode = "sfa";
    } else {
        mode = "choice";
    }
    recordResponse(answer, mode, false, true, false, family == Family::Naming ? std::optional<std::string>("incorrect") : std::nullopt);

    switch (family) {
    case Family::Naming:
        view_.feedback = {"Passiamo oltre. La parola era " + upper(word) + ".", "info"};
        view_.spoken.push_back("La parola era: " + word);
        break;
    case Family::Writing:
        view_.feedback = {"La parola era \"" + word + "\".", "warning"};
        view_.spoken.push_back("La parola era: " + word);
        view_.answerEnabled = false;
        break;
    case Family::Sfa:
        view_.sfa.revealVisible = false;
        view_.sfa.nextDimensionVisible = false;
        view_.answerEnabled = false;
        view_.feedback = {"La parola era: " + word, "warning"};
        view_.spoken.push_back("La parola era: " + word);
        break;
    case Family::Choice: {
        const Json* right = findCorrectOption(it);
        if (type == "comprehension")
            view_.feedback = {"Passiamo oltre. La risposta corretta era " + upper(word) + ".", "info"};
        else if (type == "reading" && !(state_.assistedReadingActive || isAssistedItem(it)))
            view_.feedback = {"Passiamo oltre. La risposta corretta era " + upper(word) + ".", "info"};
        else
            view_.feedback = {"Passiamo oltre. La risposta più utile era: "
                                  + (right ? jsonString(*right, "text") : std::string("non disponibile")) + ".",
                              "info"};
        if (type == "comprehension" || (type == "reading" && !(state_.assistedReadingActive || isAssistedItem(it))))
            view_.optionMarks[optionKey(it)] = "correct";
        else if (right)
            view_.optionMarks[optionKey(*right)] = "correct";
        break;
    }
    }
    view_.nextLabel = traitsOf(type).nextLabel;
    refreshCounters();
    showWriteFailure();
}

void ItemPresenter::next(const std::string& type)
{
    startEvent();
    if (!state_.hasItem(type) || !state_.itemClosed)
        return;
    state_.itemIndex += 1;
    if (!state_.hasItem(type)) {
        finishSession();
        return;
    }
    renderItem();
}

void ItemPresenter::quickPhrase(const std::string& type, const std::string& phraseId)
{
    startEvent();
    if (!state_.hasItem(type))
        return;
    const QuickPhrase* phrase = findQuickPhrase(phraseId);
    if (!phrase)
        return;
    const Json& it = item();
    const auto label = itemLabel(it);
    Json& events = state_.session["quickPhraseEvents"];
    if (!events.is_array())
        events = Json::array();
    events.push_back({
        {"phraseId", phrase->id},
        {"label", phrase->label},
        {"contextType", type},
        {"targetId", it.is_object() && it.contains("id") ? it["id"] : Json(nullptr)},
        {"targetLabel", label ? Json(*label) : Json(nullptr)},
        {"timestamp", toIsoTime(clock_.nowMs())},
    });
    const bool choice = traitsOf(type).family == Family::Choice;
    const std::string& id = phrase->id;
    if (id == "help") {
        // The signal is kept at once, so that leaving before the next answer does not lose it.
        const auto failure = savePending();
        help(type);
        if (failure)
            view_.status = {"Progressi non salvati: " + *failure, "error"};
        return;
    }
    if (id == "repeat") {
        if (type == "comprehension") {
            std::string text = jsonString(state_.prompt, "speechText");
            view_.spoken.push_back(text.empty() ? jsonString(it, "word") : text);
            view_.status = {"Stimolo ripetuto. Ora puoi toccare l'immagine giusta o usare un aiuto.", "info"};
        } else if (type == "reading") {
            std::string text = jsonString(state_.prompt, "speechText");
            if (text.empty())
                text = jsonString(state_.prompt, "visibleText");
            view_.spoken.push_back(text.empty() ? jsonString(it, "word") : text);
            view_.status = {"Stimolo ripetuto. Ora puoi guardare con calma e scegliere l'immagine più giusta.", "info"};
        } else if (type == "functional") {
            view_.spoken.push_back(jsonString(it, "title") + ". " + jsonString(it, "context") + ". "
                                   + jsonString(it, "question"));
            const bool augmentative = jsonString(state_.supportConfig, "accessProfileId") == "high-support-augmentative";
            view_.status = {augmentative ? "Scenario ripetuto. Ora puoi toccare la frase più utile o chiedere un aiuto."
                                         : "Scenario ripetuto. Scegli la frase più utile nel contesto.",
                            "info"};
        } else if (type == "naming") {
            view_.spoken.push_back("Guarda lo stimolo e prova a indicare il simbolo giusto.");
            view_.status = {"Stimolo richiamato. Se la parola non esce, puoi indicare il simbolo giusto o usare un aiuto.",
                            "info"};
        }
    } else if (id == "not-clear") {
        if (choice)
            view_.status = {"Va bene se non è chiaro subito. Possiamo ripetere lo stimolo o usare un aiuto più guidato.",
                            "warning"};
        view_.spoken.push_back("Va bene. Possiamo ripetere o usare un aiuto.");
    } else if (id == "word-wont-come") {
        if (type == "naming") {
            view_.status = {"Va bene se la parola non esce subito. Usa la scelta guidata o chiedi un aiuto passo dopo passo.",
                            "warning"};
            view_.spoken.push_back("Va bene. Possiamo usare la scelta guidata.");
        }
    } else if (id == "pause") {
        view_.status = {"Puoi fermarti un momento. Quando sei pronto, riprendi con calma dallo stesso punto.", "info"};
        view_.spoken.push_back("Facciamo una pausa.");
    } else if (id == "no" || id == "stop") {
        view_.status = {"Va bene fermarsi. Puoi riprendere quando vuoi.", "info"};
        view_.spoken.push_back("Va bene.");
    } else if (id == "too-hard") {
        state_.loadReductionPending = true;
        state_.session["loadReductionSignals"] = jsonInt(state_.session, "loadReductionSignals", 0) + 1;
        view_.status = {"Riduciamo il carico. Il prossimo item sarà più guidato.", "info"};
        view_.spoken.push_back("Va bene, con calma.");
    } else if (id == "water" || id == "bathroom" || id == "pain" || id == "tired") {
        view_.status = {"Hai segnalato: " + phrase->label + ". Fai quello che serve, poi riprendi con calma.", "warning"};
        view_.spoken.push_back(phrase->label);
    } else if (id == "yes" && choice) {
        view_.status = {"Bene, continua con la scelta.", "info"};
    }
    writeFailure_ = savePending();
    refreshCounters();
    showWriteFailure();
}

std::optional<std::string> ItemPresenter::savePending()
{
    try {
        data_.savePendingSession(&state_.session);
    } catch (const StoreError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

void ItemPresenter::earlyStop()
{
    startEvent();
    view_.adaptiveStopVisible = false;
    finishSession();
}

void ItemPresenter::finishSession()
{
    if (!state_.running()) {
        view_.screen = "dashboard";
        return;
    }
    Json session = state_.session;
    closeSession(session, clock_.nowMs());
    Json stored;
    try {
        stored = data_.saveSessionAndClearPending(std::move(session));
    } catch (const StoreError& e) {
        // The session stays in progress, with its pending copy, so nothing answered is lost.
        view_.status = {std::string("Sessione non salvata: ") + e.what(), "error"};
        return;
    }
    state_.previousAnswer.reset();
    state_.session = nullptr;
    savedSessionId_ = jsonString(stored, "id");
    savedSession_ = stored;
    view_.adaptiveStopVisible = false;
    showSummary(stored);
}

void ItemPresenter::showSummary(const Json& stored)
{
    generalizationAnswered_ = false;
    view_.summary = buildSessionSummary(stored, profile());
    view_.screen = "session-summary";
    view_.nextVisible = false;
    view_.skipEnabled = false;
    view_.answerEnabled = false;
    view_.optionsEnabled = false;
}

SummaryView buildSessionSummary(const Json& session, const Json& profile)
{
    SummaryView summary;
    const std::string type = jsonString(session, "type");
    summary.heading = findExerciseTypeLabel(type).value_or("Denominazione") + " completata";
    long long total = 0;
    long long correct = 0;
    if (const auto it = session.find("responses"); it != session.end() && it->is_array())
        for (const auto& r : *it) {
            ++total;
            correct += jsonBool(r, "isCorrect") ? 1 : 0;
        }
    const long long p = accuracyPercent(correct, total);
    const long long cues = jsonInt(session, "totalCues", 0);
    summary.accuracy = std::to_string(p) + "%";
    summary.correct = std::to_string(correct) + "/" + std::to_string(total);
    summary.cues = std::to_string(cues);
    summary.duration = formatDuration(jsonInt(session, "durationSeconds", 0));

    std::string note = p >= 80 && cues <= 2 ? "Sessione solida e ben controllata. Mantieni questa cadenza di pratica."
        : p >= 60 ? "Buona continuità. C'e margine per consolidare precisione e recupero spontaneo."
                  : "Sessione utile soprattutto come allenamento guidato. Procedere con calma e costanza conta più della "
                    "velocità.";
    const auto events = session.find("quickPhraseEvents");
    if (events != session.end() && events->is_array() && !events->empty())
        note += " Segnali rapidi usati: " + std::to_string(events->size()) + ".";
    if (type == "reading" && jsonString(session, "readingMode") == "assisted")
        note += " Lettura assistita usata con " + std::to_string(jsonInt(session, "readingAssistAudioUses", 0))
            + " riletture accompagnate.";
    if (const long long pauses = jsonInt(session, "pauseSuggestions", 0); pauses > 0)
        note += " Pause suggerite: " + std::to_string(pauses) + ".";
    const std::string path = jsonString(profile, "userPath");
    note += " " + getPathMessage(path.empty() ? "general" : path, "sessionComplete");
    summary.note = std::move(note);
    return summary;
}

void ItemPresenter::answerGeneralization(const std::string& value)
{
    startEvent();
    if (!view_.summary || generalizationAnswered_ || savedSessionId_.empty())
        return;
    static const std::pair<const char*, const char*> kReplies[] = {
        {"yes", "Ottimo. Usare le parole nella giornata è il modo migliore per consolidarle."},
        {"partly", "Bene averci provato. Anche un tentativo parziale aiuta a ritrovare la parola."},
        {"no", "Va bene. Nella prossima giornata prova a riprendere anche una sola parola in un contesto reale."},
    };
    const char* reply = nullptr;
    for (const auto& [key, text] : kReplies)
        if (value == key)
            reply = text;
    if (!reply)
        return;
    generalizationAnswered_ = true;
    view_.summary->generalizationSelected = value;
    view_.summary->generalizationEnabled = false;
    view_.summary->generalizationFeedback = reply;
    try {
        const bool found = data_.updateSessionById(savedSessionId_, [&](Json& s) { s["generalizationSignal"] = value; });
        if (found)
            savedSession_["generalizationSignal"] = value;
        else
            view_.status = {"Risposta non salvata: la sessione non si trova più nell'archivio.", "error"};
    } catch (const StoreError& e) {
        view_.status = {std::string("Risposta non salvata: ") + e.what(), "error"};
    }
}

} // namespace nomeva
