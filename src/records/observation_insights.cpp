/*
 * Turns stored practice sessions and a user profile into small JSON reports, each pairing raw
 * figures with ready-made Italian sentences. One group of functions reads the sessions directly,
 * counting labels, tags and patterns over a short window at the front of the list, which is why
 * that list must arrive newest first. Their results are then passed by the caller into the
 * guidance builder, which picks its tips from them, while the baseline text is built from the
 * profile, the type summaries and the recommendation. No state is kept between calls. The reports
 * are linked by key names and by exact Italian strings, so a reworded pattern name has to change
 * where it is produced and where it is compared.
 */
#include "records/observation_insights.h"

#include "common/numbers.h"
#include "content/access_profiles.h"
#include "content/curriculum.h"
#include "content/text_case.h"
#include "records/progress_stats.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace nomeva {

namespace {

// Counts kept in the order keys were first met, so a ranking by count is stable.
class RankedCounter {
public:
    // Finds the key by a linear scan and appends it when new, so a key's position records when it
    // was first met; ranked() relies on that position to settle ties.
    void add(const std::string& key, long long by = 1)
    {
        const auto it = std::find_if(counts_.begin(), counts_.end(), [&](const auto& e) { return e.first == key; });
        if (it == counts_.end())
            counts_.emplace_back(key, by);
        else
            it->second += by;
    }
    // A key never added counts as 0 and is not inserted; buildErrorDiary reads that 0 as a tag
    // absent from the earlier sessions.
    long long count(const std::string& key) const
    {
        const auto it = std::find_if(counts_.begin(), counts_.end(), [&](const auto& e) { return e.first == key; });
        return it == counts_.end() ? 0 : it->second;
    }
    std::vector<std::pair<std::string, long long>> ranked() const
    {
        // Sorts a copy, so counts_ keeps its first-met order however often a ranking is asked for.
        auto list = counts_;
        // The sort must be stable: A 2, B 3, C 2 comes out as B, A, C, with A still ahead of C. A
        // plain sort could swap the tied keys.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        return list;
    }
    // Empty when nothing was counted. On a tie the key met first wins, which with sessions read
    // newest first means the one seen in the more recent session.
    std::optional<std::pair<std::string, long long>> top() const
    {
        const auto list = ranked();
        if (list.empty())
            return std::nullopt;
        return list.front();
    }
    long long total() const
    {
        long long sum = 0;
        for (const auto& [key, n] : counts_)
            sum += n;
        return sum;
    }

private:
    std::vector<std::pair<std::string, long long>> counts_;
};

// Yields 0 for anything that is not an array, so loops bounded by it can index sessions directly:
// with n = 6, four sessions give 4 and ten give 6.
std::size_t newestCount(const Json& sessions, std::size_t n)
{
    return sessions.is_array() ? std::min(n, sessions.size()) : 0;
}

// The result may still be empty; the callers test for that and decide what to skip.
std::string nonEmptyString(const Json& object, std::string_view key)
{
    return jsonString(object, key);
}

// Null means that there was no type at all. A type without a known label comes back as its own id,
// so callers can take a string result as proof that a type was present.
Json typeLabelOrNull(const std::optional<std::string>& type)
{
    if (!type)
        return nullptr;
    if (const auto label = findExerciseTypeLabel(*type))
        return *label;
    return *type;
}

// The caller chooses what an unknown type reads as: its own id where the type must stay
// identifiable, or a generic phrase inside a tip.
std::string typeLabelOr(const std::string& type, std::string_view fallback)
{
    return findExerciseTypeLabel(type).value_or(std::string(fallback));
}

// The separator goes in only once some text exists, so nothing leads the result: "a" and "b" with
// ", " give "a, b", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

// Accepts a null pointer, so an absent profile needs no check by the caller. The returned pointer
// refers into the given object and is valid only while that object lives unchanged.
const Json* objectMember(const Json* object, std::string_view key)
{
    if (!object || !object->is_object())
        return nullptr;
    const auto it = object->find(key);
    return it != object->end() && it->is_object() ? &*it : nullptr;
}

} // namespace

// Counts labels and contexts separately over the six newest sessions. The top context is therefore
// the commonest across all counted events, not necessarily the one in which the top phrase was
// used.
Json summarizeQuickPhrases(const Json& sessions)
{
    RankedCounter labels;
    RankedCounter contexts;
    for (std::size_t i = 0; i < newestCount(sessions, 6); ++i) {
        const Json& session = sessions[i];
        // The key must be known to exist before it is indexed, because operator[] on a const JSON
        // object does not create a missing member.
        if (!session.is_object() || !session.contains("quickPhraseEvents") || !session["quickPhraseEvents"].is_array())
            continue;
        for (const auto& event : session["quickPhraseEvents"]) {
            // An event without a label is dropped whole, so its context is not counted either; a
            // labelled event without a context still counts as a use.
            const std::string label = nonEmptyString(event, "label");
            if (label.empty())
                continue;
            labels.add(label);
            const std::string context = nonEmptyString(event, "contextType");
            if (!context.empty())
                contexts.add(context);
        }
    }
    const auto phrase = labels.top();
    const auto context = contexts.top();
    const std::optional<std::string> contextType = context ? std::optional(context->first) : std::nullopt;
    // The context appears twice, as the stored id and as display text. With no counted event the
    // names are null and the counts 0, while detail still holds a sentence that can be shown.
    return Json{
        {"totalUses", labels.total()},
        {"topPhrase", phrase ? Json(phrase->first) : Json(nullptr)},
        {"topPhraseCount", phrase ? phrase->second : 0},
        {"topContext", contextType ? Json(*contextType) : Json(nullptr)},
        {"topContextLabel", typeLabelOrNull(contextType)},
        {"detail", phrase ? "Segnale rapido più usato: " + phrase->first + " (" + std::to_string(phrase->second)
                                + " volte nelle sessioni recenti)."
                          : std::string("Nessun segnale rapido registrato finora.")},
    };
}

// Walks the full session list, unlike the other summaries: the totals cover the whole history,
// while the recent figures cover the first six assisted sessions, however many other sessions lie
// between them.
Json summarizeAssistedReading(const Json& sessions)
{
    bool anyReading = false;
    // Holds pointers into sessions rather than copies; they stay valid because the list is not
    // modified during the call.
    std::vector<const Json*> assisted;
    if (sessions.is_array())
        for (const auto& session : sessions) {
            if (jsonString(session, "type") != "reading")
                continue;
            // Set for a reading session in any mode, before the assisted test, because the
            // recommendation below depends on whether reading was practised at all.
            anyReading = true;
            if (jsonString(session, "readingMode") == "assisted")
                assisted.push_back(&session);
        }
    long long totalAudio = 0;
    long long recentAudio = 0;
    long long responses = 0;
    long long correct = 0;
    for (std::size_t i = 0; i < assisted.size(); ++i) {
        const long long uses = readCount(*assisted[i], "readingAssistAudioUses");
        totalAudio += uses;
        // Skips instead of leaving the loop, since totalAudio must still add up the older
        // sessions. Eight assisted sessions with one use each give a total of 8 and a recent count
        // of 6.
        if (i >= 6)
            continue;
        recentAudio += uses;
        for (const auto& response : responsesOf(*assisted[i])) {
            ++responses;
            correct += jsonBool(response, "isCorrect") ? 1 : 0;
        }
    }
    // Null keeps "no responses yet" apart from a real 0 percent, and the test also avoids asking
    // for a percentage of zero responses.
    const Json accuracy = responses > 0 ? Json(accuracyPercent(correct, responses)) : Json(nullptr);
    Json lastAt = nullptr;
    // The front element is the latest assisted session because the input order was preserved. When
    // its time cannot be read, lastAt stays null rather than falling back to an older session.
    if (!assisted.empty())
        if (auto text = readableTimeText(*assisted.front()))
            lastAt = std::move(*text);

    const bool active = !assisted.empty();
    std::string headline, detail, note;
    if (active) {
        headline = "Lettura assistita già presente nel percorso locale.";
        detail = "Sessioni assistite registrate: " + std::to_string(assisted.size()) + ".";
        // The sentence is left out when accuracy is null, and the check also protects the numeric
        // read that follows.
        if (accuracy.is_number())
            detail += " Accuratezza recente " + std::to_string(accuracy.get<long long>()) + "%.";
        if (recentAudio > 0)
            detail += " Riletture accompagnate recenti: " + std::to_string(recentAudio) + ".";
        note = "Per il caregiver: leggi una volta, aspetta qualche secondo e usa il supporto visivo prima di aggiungere "
               "altre parole.";
    } else {
        headline = "Lettura assistita pronta quando serve più accompagnamento.";
        detail = "La lettura assistita comparirà quando il profilo di accesso o il livello di guida suggeriscono frasi "
                 "brevi, supporto visivo e domande chiuse.";
        note = "Per il caregiver: se la lettura libera crea fatica, conviene partire da frasi brevi, supporto visivo e "
               "domande chiuse.";
    }
    // The recommended flag is false in just one case: reading was practised but never in assisted
    // mode. With no reading at all, or at least one assisted session, it is true.
    return Json{
        {"totalSessions", static_cast<long long>(assisted.size())},
        {"totalAudioUses", totalAudio},
        {"recentAudioUses", recentAudio},
        {"recentAccuracy", accuracy},
        {"active", active},
        {"recommended", active || !anyReading},
        {"headline", headline},
        {"detail", detail},
        {"caregiverNote", note},
        {"lastSessionAt", lastAt},
    };
}

// Compares the tags of the four newest sessions with those of the four before them. The ranking
// comes from the newer group alone, so a tag found only in the older group is not listed.
Json buildErrorDiary(const Json& sessions)
{
    RankedCounter recent;
    RankedCounter previous;
    RankedCounter contexts;
    const std::size_t available = sessions.is_array() ? sessions.size() : 0;
    // Indexes 0 to 3 are the recent group and 4 to 7 the earlier one. With five sessions the
    // earlier group is a single session; with four or fewer it is empty, and each listed tag is
    // then marked "nuovo".
    for (std::size_t i = 0; i < std::min<std::size_t>(8, available); ++i) {
        const bool isRecent = i < 4;
        for (const auto& response : responsesOf(sessions[i])) {
            if (!response.is_object() || !response.contains("diaryTags") || !response["diaryTags"].is_array())
                continue;
            std::string type = jsonString(response, "exerciseType");
            // A tagged response without a type is counted under naming, so its tags still weigh in
            // the choice of the top context.
            if (type.empty())
                type = "naming";
            for (const auto& tag : response["diaryTags"]) {
                // The string test must come first, because get_ref throws when the element holds
                // another type.
                if (!tag.is_string() || tag.get_ref<const std::string&>().empty())
                    continue;
                if (isRecent) {
                    recent.add(tag.get<std::string>());
                    // Adds one per tag, not per response: a naming response with two tags adds 2
                    // to naming. Contexts are gathered for the recent group only.
                    contexts.add(type);
                } else {
                    previous.add(tag.get<std::string>());
                }
            }
        }
    }
    const auto ranked = recent.ranked();
    Json items = Json::array();
    std::vector<std::string> improving, worsening;
    for (std::size_t i = 0; i < std::min<std::size_t>(4, ranked.size()); ++i) {
        const auto& [tag, count] = ranked[i];
        const long long before = previous.count(tag);
        std::string trend = "stabile";
        // Zero has to be tested first, otherwise a tag with no earlier count would fall into the
        // "greater than" case. Recent 2 against 5 is "in miglioramento", 3 against 1 is "in
        // peggioramento", and 2 against 2 stays "stabile".
        if (before == 0)
            trend = "nuovo";
        else if (count < before)
            trend = "in miglioramento";
        else if (count > before)
            trend = "in peggioramento";
        if (trend == "in miglioramento")
            improving.push_back(tag);
        if (trend == "in peggioramento")
            worsening.push_back(tag);
        items.push_back({{"tag", tag}, {"count", count}, {"previousCount", before}, {"trend", trend}});
    }
    // Each part starts with a space because it is appended right after a full stop in detail. New
    // and stable tags add nothing here, so the text may stay empty.
    std::string trendSentence;
    if (!improving.empty())
        trendSentence += " In miglioramento: " + joined(improving, ", ") + ".";
    if (!worsening.empty())
        trendSentence += " Da monitorare: " + joined(worsening, ", ") + ".";

    const auto context = contexts.top();
    const std::optional<std::string> contextType = context ? std::optional(context->first) : std::nullopt;
    const Json contextLabel = typeLabelOrNull(contextType);
    std::string headline = "Nessun segnale osservativo disponibile.";
    std::string detail = "Qui compariranno blocchi, risposte vicine, autocorrezioni e bisogno di mediazione emersi "
                         "durante la pratica.";
    // The default texts above remain when no recent tag was found, even if the earlier sessions
    // had some.
    if (!ranked.empty()) {
        const auto& [tag, count] = ranked.front();
        headline = "Segnale osservativo principale: " + tag + ".";
        detail = tag + " compare " + std::to_string(count) + " volte nelle sessioni recenti";
        if (contextLabel.is_string())
            detail += ", soprattutto in " + contextLabel.get<std::string>();
        detail += "." + trendSentence;
    }
    // The total is the sum of the recent tag counts, so a response carrying two tags contributes
    // 2. It also includes tags ranked below the four listed in items.
    return Json{
        {"totalTaggedResponses", recent.total()},
        {"topTag", ranked.empty() ? Json(nullptr) : Json(ranked.front().first)},
        {"topTagCount", ranked.empty() ? 0 : ranked.front().second},
        {"topContext", contextType ? Json(*contextType) : Json(nullptr)},
        {"topContextLabel", contextLabel},
        {"items", std::move(items)},
        {"headline", headline},
        {"detail", detail},
    };
}

std::optional<std::string> topPriorityType(const Json& typeSummaries)
{
    if (!typeSummaries.is_array())
        return std::nullopt;
    std::optional<std::string> best;
    double bestScore = 0;
    for (const auto& summary : typeSummaries) {
        const std::string type = jsonString(summary, "type");
        if (type.empty())
            continue;
        const double score = jsonDouble(summary, "priorityScore", 0);
        // Testing for an empty best lets the first typed entry win even with a zero or negative
        // score. The strict comparison keeps the earlier entry on a tie: 0.4, 0.7, 0.7 selects the
        // second.
        if (!best || score > bestScore) {
            best = type;
            bestScore = score;
        }
    }
    return best;
}

Json buildPatterns(const Json& sessions, const std::optional<std::string>& heaviestField, const Json& typeSummaries)
{
    // With no sessions the fixed answer is returned before heaviestField and typeSummaries are
    // looked at, yet it has the same keys as the full result, so readers need no special case.
    const std::size_t recent = newestCount(sessions, 6);
    if (recent == 0)
        return Json{
            {"headline", "Nessun pattern locale disponibile."},
            {"detail", "Completa alcune sessioni per vedere dove il carico cresce o dove serve più supporto."},
            {"topField", nullptr},
            {"topModule", nullptr},
            {"topPattern", nullptr},
        };
    // One response may add several patterns. Since ties go to the pattern met first, the order of
    // the checks below matters: within a response, a skip outranks a near match, then the cue
    // count, then the stored error patterns.
    RankedCounter patterns;
    for (std::size_t i = 0; i < recent; ++i)
        for (const auto& response : responsesOf(sessions[i])) {
            if (jsonBool(response, "skipped"))
                patterns.add("elementi saltati");
            if (jsonBool(response, "nearMatch"))
                patterns.add("forme lessicali vicine");
            // A single cue does not count; the pattern starts at two cues in the same response.
            // buildCaregiverGuidance compares against this exact text, as it does for the skipped
            // pattern.
            if (readCount(response, "cuesUsed") >= 2)
                patterns.add("alto uso di aiuti");
            if (response.is_object() && response.contains("errorPatterns") && response["errorPatterns"].is_array())
                for (const auto& pattern : response["errorPatterns"]) {
                    const std::string primary = jsonString(pattern, "primary");
                    if (!primary.empty())
                        patterns.add(primary);
                }
        }
    const auto top = patterns.top();
    // Null both when there is no field and when the lookup finds no module for it. The field can
    // still appear in the headline in the second case, while the module sentence is left out.
    const ContentModule* module = heaviestField ? findModuleForField(*heaviestField) : nullptr;

    std::string headline = "Pattern locale in evoluzione.";
    // The combined case must be tested first, because either of the next two conditions would also
    // accept it and drop half of the signal.
    if (heaviestField && top)
        headline = "Segnale principale: " + top->first + " nell'area " + *heaviestField + ".";
    else if (heaviestField)
        headline = "Area da osservare: " + *heaviestField + ".";
    else if (top)
        headline = "Segnale principale: " + top->first + ".";

    std::vector<std::string> details;
    if (module)
        details.push_back("Modulo più sensibile: " + module->label + ".");
    // Independent of the sessions counted above: the task comes from the priority scores, and a
    // type without a label is shown by its id.
    if (const auto type = topPriorityType(typeSummaries))
        details.push_back("Task da monitorare: " + typeLabelOr(*type, *type) + ".");
    const std::string detail = details.empty()
        ? std::string("Continuare la pratica aiuterà a rendere più leggibili gli andamenti locali.")
        : joined(details, " ");

    return Json{
        {"headline", headline},
        {"detail", detail},
        {"topField", heaviestField ? Json(*heaviestField) : Json(nullptr)},
        {"topModule", module ? toJson(*module) : Json(nullptr)},
        {"topPattern", top ? Json(top->first) : Json(nullptr)},
    };
}

// Edits the result of buildPatterns in place, so it belongs after that call and should run once; a
// second run would add the same sentence again.
void appendCommunicationSignal(Json& patterns, const Json& communicationSignals)
{
    // Stops when nothing was counted, which keeps the "no quick signal" sentence that
    // summarizeQuickPhrases then writes in detail out of the patterns text.
    if (jsonInt(communicationSignals, "totalUses") <= 0 || jsonString(communicationSignals, "topPhrase").empty())
        return;
    patterns["detail"] = jsonString(patterns, "detail") + " " + jsonString(communicationSignals, "detail");
}

// Builds three tips: the first from the support level, the second from the recommendation, and the
// third from the strongest signal in the other reports.
Json buildCaregiverGuidance(const Json* profile, const Json& recommendation, const Json& patterns,
                            const Json&, const Json& typeSummaries, const Json& communicationSignals,
                            const Json& assistedReading, const Json& errorDiary)
{
    // A named local, because p is a reference and needs an object that lives until the end of the
    // function when the profile is null or not an object.
    const Json none = Json::object();
    const Json& p = profile && profile->is_object() ? *profile : none;
    const std::string minutes = std::to_string(preferredSessionMinutes(profile));
    const std::string recommendedType = jsonString(recommendation, "type");
    const std::string task = typeLabelOr(recommendedType, "esercizio consigliato");
    const auto& access = getAccessProfile(resolveAccessProfileId(p));

    std::string tip1 = jsonString(p, "supportLevel") == "caregiver"
        ? "Il supporto condiviso va tenuto semplice e stabile: circa " + minutes
            + " minuti, una consegna per volta, senza trasformare la sessione in verifica."
        : "Mantieni sessioni brevi e prevedibili: circa " + minutes
            + " minuti, con pausa prima della fatica evidente. In questa fase il canale di accesso attivo è \""
            + std::string(access.label) + "\".";

    const std::string focus = jsonString(recommendation, "focus");
    std::string tip2 = focus.empty()
        ? "Nel prossimo supporto domestico privilegia " + task + " senza cambiare troppe richieste nella stessa sessione."
        : "Nel prossimo supporto domestico privilegia " + task + " e resta sul focus indicato: " + focus + ".";
    // Replaces the general tip, focus included, but only when the recommended exercise is itself
    // reading; the recommended flag alone is also true for someone who has never practised
    // reading.
    if (jsonBool(assistedReading, "recommended") && recommendedType == "reading")
        tip2 = "Nella lettura assistita usa sempre la stessa sequenza: leggi una volta, aspetta qualche secondo, poi "
               "passa al supporto visivo o alla domanda chiusa.";

    const std::string topPattern = jsonString(patterns, "topPattern");
    // From here each later match overwrites the earlier one, so the order of the blocks is the
    // priority: default, top pattern, quick phrase, audio use, diary tag. With skipped items, a
    // frequent phrase and 3 audio uses, the audio text is kept unless one of the two diary tags
    // matches.
    std::string tip3 = "Tieni il tono calmo e descrittivo: meglio facilitare il recupero che correggere in modo pressante.";
    if (topPattern == "alto uso di aiuti")
        tip3 = "Quando serve un aiuto, offrilo uno alla volta e lascia qualche secondo di attesa prima di intervenire "
               "di nuovo.";
    else if (topPattern == "elementi saltati")
        tip3 = "Se compaiono blocchi o salti, semplifica il compito e rinforza subito ogni risposta utile invece di "
               "insistere.";
    const std::string phrase = jsonString(communicationSignals, "topPhrase");
    if (!phrase.empty())
        tip3 = "Tra i segnali rapidi compare spesso \"" + phrase
            + "\": riconoscilo subito come bisogno comunicativo valido e rispondi con un solo supporto per volta.";
    // Uses the total over the whole history, not the recent count, so this tip keeps overriding
    // the phrase and pattern tips even when the last audio use is many sessions old.
    if (const long long audio = jsonInt(assistedReading, "totalAudioUses"); audio > 0)
        tip3 = "La lettura accompagnata è già stata richiamata " + std::to_string(audio)
            + " volte: mantieni il ritmo lento e evita di aggiungere spiegazioni lunghe mentre il testo viene riletto.";
    // Compared literally with the tag text stored in the responses. Any other top tag leaves the
    // tip chosen above untouched.
    const std::string topTag = jsonString(errorDiary, "topTag");
    if (topTag == "forte bisogno di mediazione")
        tip3 = "Nei task recenti emerge un forte bisogno di mediazione: una consegna per volta, un aiuto per volta, "
               "senza correggere troppo in fretta.";
    else if (topTag == "blocco o nessuna risposta")
        tip3 = "Quando compare un blocco, fermati, riduci il carico e prova a riaprire la risposta con supporto visivo "
               "o domanda chiusa.";

    // The headline follows the highest priority score, while the second tip follows the
    // recommendation, so the two may name different exercises.
    const auto topType = topPriorityType(typeSummaries);
    return Json{
        {"headline", topType ? "Supporto caregiver orientato su " + typeLabelOr(*topType, *topType) + "."
                             : std::string("Guida caregiver disponibile.")},
        {"intro", "Indicazioni semplici per accompagnare la pratica domestica senza trasformarla in una valutazione."},
        {"tips", Json::array({tip1, tip2, tip3})},
        {"shareNote", "Puoi esportare il riepilogo locale e condividerlo con caregiver o professionista quando serve."},
    };
}

namespace {

// These names are worded to fit inside the baseline headline and are separate from the exercise
// labels used elsewhere. An unlisted type is returned as its id.
std::string baselineTaskName(const std::string& type)
{
    static const std::pair<const char*, const char*> names[] = {
        {"naming", "recupero di parola"},
        {"comprehension", "comprensione guidata"},
        {"reading", "lettura funzionale"},
        {"functional", "comunicazione funzionale"},
        // The two types the original table leaves out, named in the same register.
        {"writing", "scrittura di parole"},
        {"sfa", "analisi semantica delle parole"},
    };
    for (const auto& [id, name] : names)
        if (type == id)
            return name;
    return type;
}

// A missing, non-string or empty status reads the same as "guided". An unrecognised status is
// shown exactly as stored, so a new value appears raw in the text until it is mapped here.
std::string statusWord(const Json& statuses, const char* domain)
{
    const auto it = statuses.find(domain);
    if (it == statuses.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return "con qualche aiuto";
    const std::string& status = it->get_ref<const std::string&>();
    if (status == "supported")
        return "serve un accompagnamento alto";
    if (status == "guided")
        return "con qualche aiuto";
    if (status == "stable")
        return "abbastanza stabile";
    return status;
}

// Observed results take precedence over reported ones, and the two are never merged: a domain
// absent from the observed object gets the default wording even if the reported object has it. An
// empty observed object still counts as present.
std::string statusesSentence(const Json* profile)
{
    const auto sentence = [](const char* opening, const Json& statuses) {
        return std::string(opening) + "denominazione " + statusWord(statuses, "naming") + ", comprensione "
            + statusWord(statuses, "comprehension") + ", lettura " + statusWord(statuses, "reading") + ", routine "
            + statusWord(statuses, "functional") + ".";
    };
    if (const Json* observed = objectMember(profile, "baselineAssessmentObserved"))
        return sentence("Elementi osservati: ", *observed);
    if (const Json* reported = objectMember(profile, "baselineAssessment"))
        return sentence("Elementi iniziali già noti: ", *reported);
    return "Elementi iniziali non ancora configurati.";
}

} // namespace

// Joins profile settings with observed data: the headline sets the practice profile beside the top
// priority type, and the detail strings together sentences in a fixed order, from access settings
// to the first focus.
Json buildBaselineProfile(const Json* profile, const Json& typeSummaries, const Json& recommendation,
                          const Json& severityProfile)
{
    const Json none = Json::object();
    const Json& p = profile && profile->is_object() ? *profile : none;
    const auto& practice = getPracticeProfile(resolvePracticeProfileId(p));
    const auto& access = getAccessProfile(resolveAccessProfileId(p));
    const auto topType = topPriorityType(typeSummaries);

    const std::string headline = "Profilo di accesso su " + toLowerText(practice.label)
        + ", ma i dati locali stanno richiamando " + (topType ? baselineTaskName(*topType) : std::string()) + ".";

    const std::string supportLevel = jsonString(p, "supportLevel");
    // Any value other than "caregiver" or "independent", including a missing one, gets the
    // cautious wording with light guidance.
    const std::string supportSentence = supportLevel == "caregiver"
        ? "Ingresso pensato con supporto condiviso e consegne brevi."
        : supportLevel == "independent" ? "Ingresso pensato per uso autonomo con richieste stabili."
                                        : "Ingresso prudente con guida leggera e carico graduale.";
    const std::string voiceSentence = jsonString(p, "voiceSupport") == "avoid"
        ? "La voce resta fuori dal nucleo iniziale per ridurre frustrazione."
        : "La voce può essere usata solo come supporto secondario.";
    const std::string focus = jsonString(recommendation, "focus");
    // The order here is the reading order of the final paragraph. The severity headline is
    // inserted as received, while a missing focus is replaced by a request for more sessions.
    const std::vector<std::string> parts = {
        practice.description,
        "Canale di accesso attivo: " + std::string(access.label) + ". " + std::string(access.description),
        statusesSentence(profile),
        supportSentence,
        voiceSentence,
        jsonString(severityProfile, "headline"),
        focus.empty() ? std::string("Servono altre sessioni per rendere più leggibile il profilo osservato.")
                      : "Primo focus osservato: " + focus + ".",
    };
    return Json{{"headline", headline}, {"detail", joined(parts, " ")}};
}

} // namespace nomeva
