/*
 * Carries one exercise session from its first item to its stored record. After takeOver, startItem
 * resets the counters and the view for an item, outcomes go through recordResponse or recordSkip
 * into the session JSON and its pending copy, and finish stores a closed session and shows the
 * summary. The methods share the run state, which belongs to the caller, and view_, which holds
 * what the screen shows. Store errors in the class are caught and become an empty profile, a kept
 * message or an error status. The free functions further down turn records into header texts,
 * option views and summary figures.
 */
#include "engine/item_session.h"

#include "common/numbers.h"
#include "common/text.h"
#include "common/time.h"
#include "content/curriculum.h"
#include "content/normalize.h"
#include "engine/caregiver_panel.h"
#include "records/store_error.h"

#include <algorithm>

namespace nomeva {

// The initialiser of random_ reads ownRandom_, so ownRandom_ must stay declared before it in the
// class. State, data service and clock are held by reference and have to outlive this object, as
// does a random source passed in.
ItemSession::ItemSession(ExerciseRunState& state, DataService& data, const Clock& clock, Random* random)
    : state_(state), data_(data), clock_(clock), ownRandom_(random ? nullptr : std::make_unique<SystemRandom>()),
      random_(random ? random : ownRandom_.get())
{
}

// itemIndex must lie within items, as it is not checked here. The reference points into state_, so
// it ends when takeOver replaces the state.
const Json& ItemSession::item() const
{
    return state_.items[static_cast<std::size_t>(state_.itemIndex)];
}

// Asks the data service at each call instead of keeping a copy. A failed read looks the same as an
// empty profile, and the exercise goes on with the defaults.
Json ItemSession::profile() const
{
    try {
        auto stored = data_.getUserProfile();
        return stored && stored->is_object() ? *stored : Json::object();
    } catch (const StoreError&) {
        return Json::object();
    }
}

std::string ItemSession::band() const
{
    const std::string b = jsonString(state_.supportConfig, "band");
    return b.empty() ? "medio" : b;
}

bool ItemSession::augmentative() const
{
    return jsonString(state_.supportConfig, "accessProfileId") == "high-support-augmentative";
}

bool ItemSession::caregiverGuided() const
{
    const Json p = profile();
    // The session's own access profile wins; the stored one is used when the configuration names
    // none. A supportLevel of "caregiver" is enough by itself.
    std::string access = jsonString(state_.supportConfig, "accessProfileId");
    if (access.empty())
        access = jsonString(p, "accessProfile");
    return jsonString(p, "supportLevel") == "caregiver" || access == "oral-output-limited"
        || access == "high-support-augmentative";
}

// Call it before handling an event: spoken texts are appended, so without the reset the next event
// would carry the previous one's speech too. The status line is left as it was.
void ItemSession::startEvent()
{
    view_.stopSpeech = false;
    view_.readAlong.clear();
    view_.spoken.clear();
    view_.response = nullptr;
    writeFailure_.reset();
}

void ItemSession::takeOver(ExerciseRunState planned, ExerciseType type)
{
    // Read before the assignment below overwrites it. A "too-hard" signal that no item has used up
    // yet thus still lightens the first item of the new session.
    const bool keepLoadReduction = state_.loadReductionPending;
    state_ = std::move(planned);
    type_ = type;
    state_.loadReductionPending = state_.loadReductionPending || keepLoadReduction;
    state_.itemIndex = 0;
    state_.previousAnswer.reset();
    view_ = ItemView{};
    view_.exerciseType = state_.exerciseType;
    view_.screen = traits().screen;
    generalizationAnswered_ = false;
}

// previousAnswer and loadReductionPending are not reset here, because they carry over from one
// item to the next: the first for comparing answers, the second until giveStartCues uses it.
// itemIndex must already point to the new item.
void ItemSession::startItem()
{
    const auto& t = traits();
    state_.cuesUsed = 0;
    state_.attempts = 0;
    state_.itemClosed = false;
    state_.itemStartedAt = clock_.nowMs();
    state_.inputMode = t.inputMode;
    state_.pauseCounted = false;
    state_.prompt = nullptr;
    state_.options = nullptr;
    state_.mistakes = Json::array();
    state_.errorPatterns = Json::array();

    view_.screen = t.screen;
    view_.exerciseType = state_.exerciseType;
    view_.feedback = {"", "idle"};
    view_.cueArea = {t.idleCueText, "idle"};
    view_.nextVisible = false;
    view_.nextLabel = t.nextLabel;
    view_.skipEnabled = true;
    view_.answerEnabled = true;
    // Marks are looked up by option key, so leftovers would show on a later item whose options
    // share a key.
    marks_.clear();
    view_.optionsEnabled = false;
    view_.guidedOptions.clear();
    view_.summary.reset();
    view_.options.clear();
    view_.optionsGridAugmentative = false;
    view_.errorLog.clear();
    view_.prompt = PromptView{};
    view_.audioLabel.clear();
    view_.assist = AssistPanel{};
    view_.medicationNote.clear();
    view_.sfa = SfaView{};
    view_.quickPhrases.clear();
}

// Rebuilds the list from state_.options and marks_, so a mark set afterwards appears at the next
// call. Options with the same key share one mark.
void ItemSession::showOptions()
{
    std::vector<OptionView> shown;
    if (state_.options.is_array())
        for (const auto& option : state_.options)
            if (option.is_object()) {
                const auto it = marks_.find(optionKey(option));
                shown.push_back(optionView(option, it == marks_.end() ? OptionMark::None : it->second));
            }
    (type_ == ExerciseType::Naming ? view_.guidedOptions : view_.options) = std::move(shown);
}

ItemHeader ItemSession::header() const
{
    const Json& it = item();
    const int total = static_cast<int>(state_.items.size());
    ItemHeader h;
    // Counts the items before the current one, in whole percent: the fourth of 10 (index 3) shows
    // 30, and the last shows 90.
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
    return h;
}

std::vector<Cue> ItemSession::orderCues(std::vector<Cue> cues) const
{
    return orderCuesByBand(state_.exerciseType, std::move(cues), band());
}

void ItemSession::giveStartCues(const std::vector<Cue>& cues, bool announceLightened)
{
    // The request is used up by the first item that reaches this point, whether or not the cue is
    // announced. Setting cuesUsed to 1 makes the help count in the response record.
    if (state_.loadReductionPending) {
        state_.loadReductionPending = false;
        state_.cuesUsed = 1;
        if (announceLightened && !cues.empty()) {
            view_.cueArea = {"Aiuto automatico: " + cues.front().text, "active"};
            view_.status = {"Carico ridotto per questo item. Un aiuto è già stato fornito.", "info"};
        }
    }
    // Both kinds of help can meet on one item. This one then replaces the cue text and the status,
    // and std::max leaves cuesUsed at 1 because it is the same first cue.
    if (jsonInt(state_.supportConfig, "autoCueOnLoad", 0) > 0 && !cues.empty()) {
        view_.cueArea = {"Aiuto iniziale " + cues.front().stage + ": " + cues.front().text, "active"};
        state_.cuesUsed = std::max(state_.cuesUsed, 1);
        view_.status = {"Partenza protetta: trovi già un primo aiuto " + cues.front().stage
                            + " per ridurre il carico iniziale.",
                        "info"};
    }
}

void ItemSession::renderCaregiverPanel()
{
    const std::string& type = state_.exerciseType;
    // The prompt's mode goes into the context, so state_.prompt must be set first; startItem
    // empties it.
    CaregiverContext context{type, band(), caregiverGuided(), augmentative(), jsonString(state_.prompt, "mode")};
    CaregiverPanel panel = buildCaregiverPanel(context, item());
    if (!panel.visible) {
        // A hidden panel keeps what it showed; only its visibility changes.
        view_.caregiver.visible = false;
        // A blank title means the view has had no panel content since takeOver made it, so there
        // is nothing earlier to keep.
        if (view_.caregiver.title.empty())
            view_.caregiver = initialCaregiverPanel(type);
    } else {
        view_.caregiver = std::move(panel);
    }
}

void ItemSession::showCaregiverHint(const std::string& event)
{
    if (!view_.caregiver.visible)
        return;
    if (const auto hint = caregiverHint(state_.exerciseType, event))
        view_.caregiver.intro = *hint;
}

void ItemSession::recordResponse(ResponseInput in)
{
    if (!state_.running() || !state_.session.is_object())
        return;
    in.item = item();
    in.exerciseType = state_.exerciseType;
    // One reading of the clock serves both latency and record: an item started at 10000 ms and
    // answered at 14500 gets a latency of 4500, and the record is built with 14500.
    const TimeMs now = clock_.nowMs();
    in.responseLatencyMs = now - state_.itemStartedAt;
    in.attempts = state_.attempts;
    in.cuesUsed = state_.cuesUsed;
    // A skip is not an answer: it neither compares with the one before nor is compared later.
    if (!in.skipped)
        in.previousAnswer = state_.previousAnswer;
    Json& session = state_.session;
    const Json events = session.contains("quickPhraseEvents") ? session["quickPhraseEvents"] : Json::array();
    Json record = buildResponseRecord(in, events, now);

    // Runs after in.previousAnswer was filled; done earlier, the answer would be compared with
    // itself.
    if (in.skipped)
        state_.previousAnswer.reset();
    else
        state_.previousAnswer = in.answer;
    if (!session.contains("responses") || !session["responses"].is_array())
        session["responses"] = Json::array();
    session["responses"].push_back(record);
    view_.response = std::move(record);
    // The pending copy has to be written after the push to contain this response, and before
    // offerAdaptiveStop, which checks writeFailure_ to decide whether it may say that progress is
    // saved.
    keepPending();
    offerAdaptiveStop();
}

void ItemSession::recordSkip(ResponseInput in)
{
    state_.itemClosed = true;
    in.isCorrect = false;
    in.skipped = true;
    in.nearMatch = false;
    recordResponse(std::move(in));
    view_.nextLabel = traits().nextLabel;
}

void ItemSession::offerAdaptiveStop()
{
    const Json& responses = state_.session["responses"];
    const auto count = static_cast<long long>(responses.size());
    // The offer needs the third item or a later one, three responses, and at least one more item
    // to come. With 5 items that leaves indexes 2 and 3.
    if (state_.itemIndex < 2 || count < 3 || state_.itemIndex + 1 >= static_cast<int>(state_.items.size()))
        return;
    int correct = 0;
    // Looks at the last three responses, not items. One correct out of three raises the offer, two
    // do not; a raised offer is not lowered here.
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

void ItemSession::suggestPause(const std::string& message)
{
    const bool lastItem = state_.itemIndex + 1 >= static_cast<int>(state_.items.size());
    // Needs a guided user or the "elevato" band, and an item to follow. Then every second item
    // qualifies (index 1, 3, 5), and so does one that took two cues or two attempts, such as index
    // 2 with cuesUsed at 2.
    const bool suggested = (caregiverGuided() || band() == "elevato") && !lastItem
        && ((state_.itemIndex + 1) % 2 == 0 || state_.cuesUsed >= 2 || state_.attempts >= 2);
    if (!suggested) {
        view_.nextLabel = traits().nextLabel;
        view_.status = {message, "info"};
        return;
    }
    view_.nextLabel = "Fai una piccola pausa, poi continua ▶";
    // A second call for the same item repeats the message without raising the session's count.
    if (!state_.pauseCounted) {
        state_.pauseCounted = true;
        state_.session["pauseSuggestions"] = jsonInt(state_.session, "pauseSuggestions", 0) + 1;
    }
    std::string path = jsonString(profile(), "userPath");
    view_.status = {message + " " + getPathMessage(path.empty() ? "general" : path, "pauseSuggested"), "info"};
}

void ItemSession::keepPending()
{
    // Cleared first, so a write that succeeds leaves no message from an earlier one. After a
    // failure the responses are still in state_.session, and the next call passes the whole
    // session again.
    writeFailure_.reset();
    try {
        data_.savePendingSession(&state_.session);
    } catch (const StoreError& e) {
        writeFailure_ = std::string(e.what());
    }
}

// Changes the session in memory; the event goes into the pending copy with the next keepPending
// call.
void ItemSession::noteQuickPhrase(const QuickPhrase& phrase)
{
    const Json& it = item();
    const auto label = itemLabel(it);
    Json& events = state_.session["quickPhraseEvents"];
    if (!events.is_array())
        events = Json::array();
    events.push_back({
        {"phraseId", phrase.id},
        {"label", phrase.label},
        {"contextType", state_.exerciseType},
        {"targetId", it.is_object() && it.contains("id") ? it["id"] : Json(nullptr)},
        {"targetLabel", label ? Json(*label) : Json(nullptr)},
        {"timestamp", toIsoTime(clock_.nowMs())},
    });
}

// Phrases outside these ids get no reply. "stop" and "pause" answer with words and leave the
// session running; ending it takes finish.
void ItemSession::answerQuickPhrase(const QuickPhrase& phrase)
{
    const std::string& id = phrase.id;
    if (id == "not-clear") {
        view_.spoken.push_back("Va bene. Possiamo ripetere o usare un aiuto.");
    } else if (id == "pause") {
        view_.status = {"Puoi fermarti un momento. Quando sei pronto, riprendi con calma dallo stesso punto.", "info"};
        view_.spoken.push_back("Facciamo una pausa.");
    } else if (id == "no" || id == "stop") {
        view_.status = {"Va bene fermarsi. Puoi riprendere quando vuoi.", "info"};
        view_.spoken.push_back("Va bene.");
    } else if (id == "too-hard") {
        // Taken up by giveStartCues, which counts a first cue for the item it starts and clears
        // the flag.
        state_.loadReductionPending = true;
        state_.session["loadReductionSignals"] = jsonInt(state_.session, "loadReductionSignals", 0) + 1;
        view_.status = {"Riduciamo il carico. Il prossimo item sarà più guidato.", "info"};
        view_.spoken.push_back("Va bene, con calma.");
    } else if (id == "water" || id == "bathroom" || id == "pain" || id == "tired") {
        view_.status = {"Hai segnalato: " + phrase.label + ". Fai quello che serve, poi riprendi con calma.", "warning"};
        view_.spoken.push_back(phrase.label);
    }
}

void ItemSession::finish()
{
    if (!state_.running()) {
        view_.screen = "dashboard";
        return;
    }
    // closeSession works on a copy, so when the store throws, state_.session is still open and can
    // take more answers or another finish.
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
    generalizationAnswered_ = false;
    view_.summary = buildSessionSummary(stored, profile());
    view_.screen = "session-summary";
    view_.nextVisible = false;
    view_.skipEnabled = false;
    view_.answerEnabled = false;
    view_.optionsEnabled = false;
}

void ItemSession::answerGeneralization(const std::string& value)
{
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
    // The question is locked before the write, so after a failed write the answer cannot be given
    // again: the choice stays on screen and the status line says that it was not stored.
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

// A pending session without responses is left in place and gives nothing back. Store exceptions
// are not caught here, so the caller has to handle them, unlike in finish.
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

} // namespace

std::string levelContextText(std::string_view type, int level)
{
    for (const auto& c : kLevelContexts)
        if (type == c.type)
            return c.texts[level == 1 ? 0 : level == 2 ? 1 : 2];
    return {};
}

std::string supportSettingSuffix(const Json& supportConfig)
{
    if (jsonString(supportConfig, "band").empty())
        return {};
    return " Assetto corrente: " + jsonString(supportConfig, "supportLabel") + ".";
}

std::string levelContextText(const std::string& type, int level, const Json& supportConfig)
{
    std::string text = levelContextText(std::string_view(type), level);
    if (!text.empty())
        text += supportSettingSuffix(supportConfig);
    return text;
}

// A whole-number id becomes text, so 7 and "7" give the same key. An id of another kind, such as
// null or a fraction, is passed over in favour of the text, then the word.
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

OptionView optionView(const Json& option, OptionMark mark)
{
    OptionView view;
    view.key = optionKey(option);
    view.label = jsonString(option, "text");
    view.textOnly = !view.label.empty();
    view.mark = mark;
    if (view.textOnly)
        return view;
    view.label = jsonString(option, "word");
    view.imagePath = jsonString(option, "image_path");
    const std::string emoji = jsonString(option, "emoji");
    view.fallback = emoji.empty() ? "❓" : emoji;
    return view;
}

// Ids are compared across the whole list before a text or word is tried, so an id match wins over
// an earlier option whose text happens to equal the key. Among equals the first wins. The result
// points into `options` and lasts as long as that array is unchanged.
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
    // The check for an empty folded key matters: a key that normalises to nothing could otherwise
    // match an option lacking a text or a word.
    for (const auto& option : options)
        if (option.is_object() && !folded.empty()
            && (normalizeAnswer(jsonString(option, "text")) == folded || normalizeAnswer(jsonString(option, "word")) == folded))
            return &option;
    return nullptr;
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

    // The best text needs both conditions: 80 percent with 2 cues gets it, 80 percent with 3 cues
    // falls to the second, and below 60 the third applies whatever the cues.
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

} // namespace nomeva
