/*
 * Turns the report bundle into one self-contained Italian HTML page, together with the list of its
 * section headings. The builder looks up the bundle's sections once, then appends the page from
 * top to bottom through a single Html object, so the order of the statements is the order of the
 * page. Small helpers turn sessions, channels and lists into sentences, and the readers give a
 * fallback text where a value is missing, so a sparse bundle still gives a complete page. Style
 * and chart are embedded in the markup, which leaves the page with no other file to load.
 */
#include "reports/report_document.h"

#include "common/time.h"
#include "content/text_case.h"
#include "records/record_readers.h"
#include "reports/report_format.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace nomeva {

namespace {

using Text = std::optional<std::string>;

// Embedded in the head, so the page carries its own look. The class names here are repeated as
// plain strings in the builder below (muted, stamp, card, cell, label, value, small, data, cards,
// notice), so renaming one means changing both places. The raw literal ends at the first closing
// parenthesis followed by a double quote; a CSS rule containing that pair would cut it short.
const char* const kStyle = R"(body{margin:0;background:#ffffff;color:#1a1a1a;font-family:"Segoe UI",Arial,sans-serif;}
.page{max-width:800px;margin:0 auto;padding:32px 32px 24px 32px;}
h1{margin:0 0 8px 0;font-size:26px;}
h2{font-size:18px;margin:24px 0 8px 0;}
h3{font-size:15px;margin:0 0 6px 0;}
.muted{color:#4a5560;}
.stamp{display:inline-block;color:#0f766e;background:#e6f7f4;padding:4px 10px;border-radius:12px;}
.card{border:1px solid #d8e0e8;border-radius:10px;padding:12px;vertical-align:top;}
.label{font-size:11px;text-transform:uppercase;color:#4a5560;}
.value{font-size:24px;font-weight:bold;}
.small{font-size:12px;color:#4a5560;}
table{width:100%;border-collapse:collapse;}
table.data th{font-size:11px;text-transform:uppercase;color:#4a5560;text-align:left;border-bottom:1px solid #d8e0e8;padding:6px;}
table.data td{border-bottom:1px solid #d8e0e8;padding:6px;}
table.cards td.cell{padding:6px;vertical-align:top;}
.notice{border:1px solid #d8e0e8;border-radius:10px;padding:10px;font-size:12px;color:#4a5560;margin-top:24px;}
@media print{.page{padding:18px 20px;}})";

// The document grows through these helpers only, so no value reaches it unescaped.
class Html {
public:
    // Appends without escaping. Pass only literal markup or text that cannot contain markup
    // characters, such as a number or base64 digits; anything taken from the bundle goes through
    // text() or a helper that calls it.
    void raw(std::string_view markup) { out_ += markup; }
    void text(std::string_view value) { out_ += escapeText(value); }
    void element(std::string_view tag, std::string_view value, std::string_view cls = {})
    {
        // Headings are recorded as they are written, so the section list follows page order and
        // holds the plain text rather than the escaped form. A heading written through raw() would
        // be missing from it, and the h1 title is left out on purpose of the test.
        if (tag == "h2" || tag == "h3")
            sections_.emplace_back(value);
        open(tag, cls);
        text(value);
        close(tag);
    }
    // Tag and class are written as they stand, without escaping, so both have to be literals from
    // the code. The caller must pair each call with close() for the same tag, since nothing tracks
    // which elements are open.
    void open(std::string_view tag, std::string_view cls = {})
    {
        out_ += '<';
        out_ += tag;
        if (!cls.empty()) {
            out_ += " class=\"";
            out_ += cls;
            out_ += '"';
        }
        out_ += '>';
    }
    void close(std::string_view tag)
    {
        out_ += "</";
        out_ += tag;
        out_ += '>';
    }
    // "<p><b>label</b> value</p>"
    void labelled(std::string_view label, std::string_view value)
    {
        raw("<p><b>");
        text(label);
        raw("</b> ");
        text(value);
        raw("</p>");
    }
    // The fallback becomes the single entry of an empty list, so the reader sees an explanation
    // instead of a blank card. It is ignored as soon as there is one item.
    void list(const std::vector<std::string>& items, std::string_view fallback)
    {
        raw("<ul>");
        if (items.empty())
            element("li", fallback);
        for (const std::string& item : items)
            element("li", item);
        raw("</ul>");
    }
    void table(const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& rows,
               std::string_view empty)
    {
        raw("<table class=\"data\"><tr>");
        for (const std::string& header : headers)
            element("th", header);
        raw("</tr>");
        for (const auto& row : rows) {
            raw("<tr>");
            for (const std::string& cell : row)
                element("td", cell);
            raw("</tr>");
        }
        // An empty table gets one row spanning the columns, as many as there are headers, with the
        // message in it. Passing an empty message leaves the header row alone. Row widths are not
        // checked against the headers, so callers must supply one cell for each header in the same
        // order.
        if (rows.empty() && !empty.empty()) {
            raw("<tr><td colspan=\"" + std::to_string(headers.size()) + "\">");
            text(empty);
            raw("</td></tr>");
        }
        raw("</table>");
    }
    // Cards side by side in one row; each callback fills one card.
    template <typename... Fill>
    void cards(Fill&&... fill)
    {
        // The fold over the comma operator runs the callbacks strictly left to right. That matters
        // because they append to this same object: whatever a callback writes lands between the
        // opening and closing tags that card() puts around it.
        raw("<table class=\"cards\"><tr>");
        (card(fill), ...);
        raw("</tr></table>");
    }
    // Moves the page and its headings out, so this must be the last call on the object.
    ReportDocument take() { return {std::move(out_), std::move(sections_)}; }

private:
    template <typename Fill>
    void card(Fill& fill)
    {
        raw("<td class=\"cell\"><div class=\"card\">");
        fill();
        raw("</div></td>");
    }
    std::string out_;
    std::vector<std::string> sections_;
};

// Gives an empty object for a section that is not there, so callers can read fields without
// testing for it and simply get their fallbacks. The empty object is static because the result is
// a reference that must outlive the call.
const Json& member(const Json& bundle, std::string_view key)
{
    static const Json empty = Json::object();
    const Json* object = readObject(bundle, key);
    return object ? *object : empty;
}

std::string orZero(const Json& object, std::string_view key) { return reportValueOr(object, key, "0"); }

// Shows a missing accuracy as "n.d." rather than 0%, since a zero would read as a measured result.
// Average cues, by contrast, fall back to 0 through orZero().
std::string accuracyText(const Json& summary)
{
    const Text accuracy = reportValue(summary, "recentAccuracy");
    return accuracy ? *accuracy + "%" : "n.d.";
}

std::string channelText(const Json& summary)
{
    return reportTypeLabel(jsonString(summary, "type")) + " (" + accuracyText(summary) + ", " +
           orZero(summary, "averageCues") + " aiuti medi).";
}

std::vector<std::string> listLabels(const Json& list, std::string_view key, std::size_t limit = SIZE_MAX)
{
    std::vector<std::string> out;
    if (!list.is_array())
        return out;
    for (const Json& entry : list) {
        // The limit counts labels kept, not entries visited. With a limit of 3 and an unlabelled
        // second entry, the labels of the first, third and fourth entries are returned.
        if (out.size() >= limit)
            break;
        if (const Text label = entry.is_object() ? reportValue(entry, key) : std::nullopt)
            out.push_back(*label);
    }
    return out;
}

// Skips empty strings as well as other types, so an unusable entry does not become a blank bullet
// and a list of nothing but such entries counts as empty for the fallbacks.
std::vector<std::string> textList(const Json& list)
{
    std::vector<std::string> out;
    if (list.is_array())
        for (const Json& entry : list)
            if (entry.is_string() && !entry.get_ref<const std::string&>().empty())
                out.push_back(entry.get<std::string>());
    return out;
}

// Puts the separator only between parts: {"a", "b"} with ", " gives "a, b", and an empty list
// gives an empty string. The test looks at the text built so far, not at the position, so empty
// parts at the start add no separator.
std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

void metricCard(Html& html, std::string_view label, const std::string& value, const std::string& note)
{
    html.element("div", label, "label");
    html.element("div", value, "value");
    html.element("div", note, "small");
}

// Packs three bytes at a time into 24 bits and cuts them into four 6-bit indexes. The single byte
// 0x4D becomes 0x4D0000, whose first two indexes are 19 and 16, and the result is "TQ==". Empty
// input gives an empty string.
std::string base64(std::string_view bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each group of three bytes, with a partial group rounded up: 5 bytes give
    // 7 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // Missing bytes of the last group are filled with zero bits. The cast to unsigned char is
        // needed because char may be signed: a byte of 0x80 or more would otherwise be
        // sign-extended and overwrite the bytes already shifted in.
        std::uint32_t chunk = 0;
        for (std::size_t k = 0; k < 3; ++k)
            chunk = chunk << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // A group of n bytes carries n + 1 meaningful digits, hence k <= n: one byte gives two
        // digits and two '=', two bytes give three digits and one '=', three bytes give four
        // digits.
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? digits[(chunk >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// The page declares UTF-8, so these quotes and the accented text in the other literals rely on
// narrow strings being compiled as UTF-8.
std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

// The most frequent label among the session's quick phrase events; a tie keeps the first.
Text topQuickPhrase(const Json& session)
{
    // A vector keeps the labels in order of first appearance, which a sorted map would lose. The
    // search is linear for each event, which suits the few distinct labels of one session.
    std::vector<std::pair<std::string, int>> counts;
    for (const Json& event : readList(session, "quickPhraseEvents")) {
        const Text label = event.is_object() ? reportValue(event, "label") : std::nullopt;
        if (!label)
            continue;
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == *label; });
        if (found == counts.end())
            counts.emplace_back(*label, 1);
        else
            ++found->second;
    }
    Text best;
    int bestCount = 0;
    // The strict comparison is what settles ties by first appearance: for the events A, B, B, A
    // both labels reach 2 and A stays. With no labelled event the loop does not run and the result
    // is empty, so the caller leaves the sentence out.
    for (const auto& [label, count] : counts)
        if (count > bestCount) {
            best = label;
            bestCount = count;
        }
    return best;
}

// Builds the paragraph from whole sentences joined by spaces. Type, duration and cues are stated
// in every case, with zero standing in for a missing number; the remaining sentences appear only
// when there is something to report.
std::string lastSessionText(const Json& session)
{
    std::vector<std::string> parts;
    parts.push_back(reportTypeLabel(jsonString(session, "type")) + " il " + sessionDateTime(session) + ".");
    parts.push_back("Durata " + formatDuration(readInteger(session, "durationSeconds", 0, 1'000'000'000).value_or(0)) +
                    ".");
    parts.push_back("Aiuti usati " + orZero(session, "totalCues") + ".");
    // The number is read for the test, while the text comes from orZero(), so the figure is
    // printed in the report's own format. A missing count and a zero both leave the sentence out.
    if (const auto pauses = readNumber(session, "pauseSuggestions"); pauses && *pauses > 0)
        parts.push_back("Sono state suggerite " + orZero(session, "pauseSuggestions") + " piccole pause.");
    if (const auto uses = readNumber(session, "readingAssistAudioUses"); uses && *uses > 0)
        parts.push_back("Riletture accompagnate " + orZero(session, "readingAssistAudioUses") + ".");
    if (const Text phrase = topQuickPhrase(session))
        parts.push_back("Segnale rapido più usato: " + *phrase + ".");
    return joined(parts, " ");
}

// One flagged response in any session of the bundle is enough, including sessions too old for the
// table of recent ones. The notice must cover all the practice reported here, not just the rows on
// show.
bool usesMedicationWords(const SessionRefs& sessions)
{
    for (const Json* session : sessions)
        for (const Json& response : sessionResponses(*session))
            if (readFlag(response, "medicationDisclaimer"))
                return true;
    return false;
}

} // namespace

// Builds the page in a single pass. The sessions are expected newest first, because the first is
// shown as the last one completed and the first five fill the recent table. The local references
// and pointers look into the bundle instead of copying it, so it has to stay alive and unchanged
// until the function returns. An empty chart simply leaves the chart section out.
ReportDocument buildReportDocument(const Json& bundle, std::string_view chartPng)
{
    const Json& summary = member(bundle, "summary");
    const Json& weekly = member(bundle, "weeklyProgress");
    const Json& continuity = member(bundle, "continuity");
    const Json& content = member(bundle, "content");
    const Json& recommendation = member(bundle, "recommendation");
    const Json& microPath = member(bundle, "microPath");
    const Json& severity = member(bundle, "severityProfile");
    const Json& baseline = member(bundle, "baselineProfile");
    const Json& signals = member(bundle, "communicationSignals");
    const Json& reading = member(bundle, "assistedReading");
    const Json& diary = member(bundle, "errorDiary");
    const Json& dosage = member(bundle, "dosageInsight");
    const Json& patterns = member(bundle, "patterns");
    const Json& caregiver = member(bundle, "caregiver");
    const Json& typeSummaries = readList(bundle, "typeSummaries");
    // Kept as a pointer, unlike the sections above, because a missing profile replaces the whole
    // profile sentence in part 4 instead of falling back field by field.
    const Json* profile = readObject(bundle, "profile");
    const SessionRefs sessions = sessionRefs(readList(bundle, "sessions"));
    // The order matters: the report presents the front entry as the most stable channel and the
    // back entry as the most fragile.
    const std::vector<const Json*> channels = exercisedTypes(typeSummaries);

    Html html;
    html.raw("<!DOCTYPE html><html lang=\"it\"><head><meta charset=\"utf-8\"><title>Report Nomeva</title><style>");
    html.raw(kStyle);
    html.raw("</style></head><body><div class=\"page\">");

    // 1. Header
    html.element("h1", "Report Nomeva");
    html.element("p",
                 "Riepilogo locale dei progressi di pratica linguistica. Pensato per essere letto, condiviso o salvato "
                 "in PDF senza esporre dettagli tecnici inutili all'utente.",
                 "muted");
    {
        // The view passed to formatDateTime() looks into this string, so it needs a named variable
        // that lives until the call is done. A missing export time is passed on as an empty
        // optional.
        const Text exported = reportValue(bundle, "exportedAt");
        html.raw("<p><span class=\"stamp\">");
        html.text("Generato il " + formatDateTime(exported ? std::optional<std::string_view>(*exported) : std::nullopt));
        html.raw("</span></p>");
    }

    // 2. Metric cards, two by two
    html.cards([&] { metricCard(html, "Sessioni completate", orZero(summary, "totalSessions"),
                                "Elementi svolti: " + orZero(summary, "totalItems")); },
               [&] { metricCard(html, "Accuratezza media", orZero(summary, "averageAccuracy") + "%",
                                "Minuti totali di pratica: " + orZero(summary, "totalMinutes")); });
    html.cards([&] { metricCard(html, "Continuità settimanale",
                                orZero(weekly, "sessionsCompleted") + "/" + orZero(weekly, "sessionTarget"),
                                reportValueOr(weekly, "status", "")); },
               [&] { metricCard(html, "Streak attuale", orZero(continuity, "currentStreakDays") + " giorni",
                                "Giorni attivi questa settimana: " + orZero(continuity, "activeDaysThisWeek")); });

    // The heading sits inside the test too, so without a chart neither the page nor the section
    // list mentions one. The image travels as a data URI, and its base64 digits contain no
    // character that needs escaping in the attribute.
    if (!chartPng.empty()) {
        html.element("h2", "Andamento delle ultime dodici settimane");
        html.raw("<p><img alt=\"\" src=\"data:image/png;base64," + base64(chartPng) + "\"></p>");
    }

    // 3. Sintesi orientativa
    html.element("h2", "Sintesi orientativa");
    {
        // The three lists are filled before the cards are opened, because the callbacks run at
        // once and write whatever the lists hold at that moment. Each condition adds at most one
        // sentence, so sparse data shortens a list and a list left empty shows its fallback.
        std::vector<std::string> helping;
        if (readNumber(weekly, "sessionsCompleted").value_or(0) > 0)
            helping.push_back("La continuità è attiva: " + orZero(weekly, "sessionsCompleted") + " sessioni su " +
                              orZero(weekly, "sessionTarget") + " questa settimana.");
        // A streak is mentioned from two days on, since a single day is not yet a run of
        // consecutive ones.
        if (readNumber(continuity, "currentStreakDays").value_or(0) >= 2)
            helping.push_back("La routine si sta consolidando da " + orZero(continuity, "currentStreakDays") +
                              " giorni consecutivi.");
        if (!channels.empty()) {
            const Json& best = *channels.front();
            // Being the best channel is not enough to be called stable: recent accuracy must also
            // be at least 70. A front entry at 69 adds nothing, one at exactly 70 does, and a
            // missing accuracy fails the test.
            if (const auto accuracy = readNumber(best, "recentAccuracy"); accuracy && *accuracy >= 70)
                helping.push_back(reportTypeLabel(jsonString(best, "type")) + " mostra i segnali più stabili (" +
                                  orZero(best, "recentAccuracy") + "% recente, " + orZero(best, "averageCues") +
                                  " aiuti medi).");
        }
        if (readFlag(reading, "active"))
            if (const Text accuracy = reportValue(reading, "recentAccuracy"))
                helping.push_back("La lettura assistita è già presente con accuratezza recente del " + *accuracy + "%.");
        if (const Text module = reportValueAt(bundle, "content.recommendedModule.label"))
            helping.push_back("Il lessico locale è già organizzato intorno al modulo " + *module + ".");

        std::vector<std::string> support;
        // The label is put in lower case because it lands in the middle of a sentence.
        if (const Text domain = reportValueAt(bundle, "severityProfile.primaryDomain.label"))
            support.push_back("Serve più accompagnamento in " + toLowerText(*domain) + ": " +
                              reportValueAt(bundle, "severityProfile.primaryDomain.reason").value_or(""));
        if (const Text tag = reportValue(diary, "topTag"))
            support.push_back("Nel diario osservato emerge soprattutto: " + *tag + ".");
        if (const Text phrase = reportValue(signals, "topPhrase"))
            support.push_back("Tra i segnali rapidi ricorre spesso " + quoted(*phrase) +
                              ", da leggere come bisogno comunicativo valido.");
        if (const Text headline = reportValue(patterns, "headline"))
            support.push_back(*headline);

        std::vector<std::string> next;
        if (const Text title = reportValue(recommendation, "title"))
            next.push_back("Parti da " + *title + ".");
        if (const Text focus = reportValue(recommendation, "focus"))
            next.push_back("Mantieni il focus su " + *focus + ".");
        if (const Text hint = reportValue(recommendation, "timeHint"))
            next.push_back("Tempo suggerito: " + *hint + ".");
        // At most three module labels are named, to keep the suggestion to one readable sentence.
        // Entries without a label do not use up a place.
        if (const auto modules = listLabels(readList(microPath, "modules"), "label", 3); !modules.empty())
            next.push_back("Micro-percorso consigliato: " + joined(modules, ", ") + ".");
        // Only the first usable tip goes here; the whole list is printed later in the caregiver
        // support card.
        if (const auto tips = textList(readList(caregiver, "tips")); !tips.empty())
            next.push_back(tips.front());

        html.cards(
            [&] {
                html.element("h3", "Cosa sta aiutando");
                html.list(helping, "I punti forti compariranno qui quando la pratica locale diventerà più leggibile.");
            },
            [&] {
                html.element("h3", "Dove serve accompagnamento");
                html.list(support,
                          "Le aree da accompagnare compariranno qui quando emergono segnali locali più chiari.");
            },
            [&] {
                html.element("h3", "Come usare la prossima sessione");
                html.list(next, "Completa ancora qualche sessione per ricevere un orientamento più preciso sulla "
                                "prossima pratica.");
            });
    }

    // 4. Profilo e prossimo passo
    html.element("h2", "Profilo e prossimo passo");
    // With a profile, its fields are joined into one sentence, and missing numbers read as 0.
    // Without one, a fixed sentence says that nothing is configured yet.
    if (profile) {
        html.labelled("Profilo locale:",
                      practiceProfileLabel(*profile) + ", canale di accesso " + accessProfileLabel(*profile) + ", " +
                          inputModeLabel(jsonString(*profile, "preferredInputMode")) + ", " +
                          orZero(*profile, "preferredSessionMinutes") + " minuti a sessione, obiettivo " +
                          orZero(*profile, "weeklyGoalSessions") + " sessioni a settimana, " +
                          supportLevelLabel(jsonString(*profile, "supportLevel")) + ", " +
                          voiceSupportLabel(jsonString(*profile, "voiceSupport")) + ".");
    } else {
        html.labelled("Profilo locale:", "Profilo locale non ancora configurato.");
    }
    html.labelled("Profilo di accesso Nomeva:", reportValueOr(baseline, "headline", "Non ancora disponibile."));
    html.element("p", reportValueOr(baseline, "detail", "Completa alcune sessioni per affinare il profilo osservato."));
    html.labelled("Livello di guida consigliato:",
                  reportValueAt(bundle, "severityProfile.overall.label").value_or("Non ancora disponibile."));
    html.element("p", reportValueOr(severity, "detail",
                                    "Questa lettura di orientamento comparirà qui dopo la piccola osservazione guidata "
                                    "e le prime sessioni."));
    html.labelled("Prossimo focus consigliato:", reportValueOr(recommendation, "title", "Non ancora disponibile."));
    html.element("p", reportValueOr(recommendation, "reason",
                                    "Servono più dati locali per suggerire un prossimo passo affidabile."));
    html.labelled("Focus:", reportValueOr(recommendation, "focus", "Nessun focus specifico disponibile."));
    html.labelled("Percorso settimanale suggerito:", reportValueOr(recommendation, "pathLabel", "In costruzione"));
    html.labelled("Micro-percorso tematico:", reportValueOr(microPath, "label", "Non ancora disponibile."));
    html.labelled("Tempo suggerito:", reportValueOr(recommendation, "timeHint", "20 minuti consigliati"));

    // 5. Domains
    html.element("h2", "Profilo di accesso osservato per dominio");
    {
        // Entries that are not objects are passed over, so a list holding nothing else still ends
        // up as an empty table with its message. The four cells follow the order of the four
        // headers below.
        std::vector<std::vector<std::string>> rows;
        for (const Json& domain : readList(severity, "domains"))
            if (domain.is_object())
                rows.push_back({reportValueOr(domain, "label", ""), reportValueOr(domain, "bandLabel", ""),
                                reportValueOr(domain, "basedOn", ""), reportValueOr(domain, "reason", "")});
        html.table({"Dominio", "Livello interno", "Base di lettura", "Nota"}, rows,
                   "Profilo di accesso interno non ancora disponibile.");
    }

    // 6. Last session, local pattern
    html.cards(
        [&] {
            html.element("h3", "Ultima sessione");
            // The emptiness test has to come before the index, since sessions[0] does not exist on
            // an empty list.
            html.element("p", sessions.empty() ? "Nessuna sessione completata finora." : lastSessionText(*sessions[0]));
        },
        [&] {
            html.element("h3", "Pattern locale");
            html.raw("<p><b>");
            html.text(reportValueOr(patterns, "headline", "Nessun pattern locale disponibile."));
            html.raw("</b></p>");
            html.element("p", reportValueOr(patterns, "detail",
                                            "Completa alcune sessioni per far emergere dove il carico cresce o dove "
                                            "serve più supporto."));
        });

    // 7. Signals, assisted reading, diary
    const auto boldThenText = [&](std::string_view title, const std::string& bold, const std::string& detail) {
        // Shared by the two cards below that have the same shape. The title goes through
        // element(), so it joins the section list, while the bold line is written with raw() and
        // text() because it nests one tag in another and its value still has to be escaped.
        html.element("h3", title);
        html.raw("<p><b>");
        html.text(bold);
        html.raw("</b></p>");
        html.element("p", detail);
    };
    html.cards(
        [&] {
            html.element("h3", "Segnali comunicativi rapidi");
            html.labelled("Uso recente:", orZero(signals, "totalUses"));
            html.element("p", reportValueOr(signals, "detail", "Nessun segnale rapido registrato finora."));
        },
        [&] {
            boldThenText("Lettura assistita", reportValueOr(reading, "headline", "Modalità non ancora attiva."),
                         reportValueOr(reading, "detail",
                                       "La lettura assistita comparirà quando serve più accompagnamento nella "
                                       "decodifica e nella comprensione."));
        },
        [&] {
            boldThenText("Diario osservato",
                         reportValueOr(diary, "headline", "Nessun segnale osservativo disponibile."),
                         reportValueOr(diary, "detail",
                                       "Qui compariranno blocchi, risposte vicine, autocorrezioni e bisogno di "
                                       "mediazione emersi durante la pratica."));
        });

    // 8. Caregiver observations
    html.element("h2", "Osservazioni utili per accompagnatore");
    html.labelled("Nota sulla lettura assistita:",
                  reportValueOr(reading, "caregiverNote",
                                "Leggi una volta, aspetta qualche secondo e aiuta con un solo supporto per volta."));
    {
        // Each observation becomes "tag: count", with 0 for a missing count. If none is usable,
        // the list shows its fallback.
        std::vector<std::string> items;
        for (const Json& item : readList(diary, "items"))
            if (item.is_object())
                items.push_back(reportValueOr(item, "tag", "") + ": " + orZero(item, "count"));
        html.list(items, "Nessun dato osservativo disponibile.");
    }

    // 9. Per activity
    html.element("h2", "Panoramica per attività");
    {
        std::vector<std::vector<std::string>> rows;
        for (const Json& entry : typeSummaries)
            if (entry.is_object())
                rows.push_back({reportTypeLabel(jsonString(entry, "type")), accuracyText(entry),
                                orZero(entry, "averageCues"), orZero(entry, "totalSessions")});
        // No message is passed here, so with no activities the table shows its header row alone.
        html.table({"Attività", "Accuratezza recente", "Aiuti medi", "Sessioni"}, rows, {});
    }

    // 10. Content, caregiver support
    html.cards(
        [&] {
            html.element("h3", "Contenuti locali");
            html.labelled("Lessico disponibile:", orZero(content, "totalWords") + " parole");
            html.labelled("Aree semantiche:", orZero(content, "totalSemanticFields"));
            html.labelled("Moduli:", orZero(content, "totalModules"));
            html.labelled("Modulo consigliato:",
                          reportValueAt(bundle, "content.recommendedModule.label").value_or("Non disponibile"));
        },
        [&] {
            html.element("h3", "Supporto accompagnatore");
            html.raw("<p><b>");
            html.text(reportValueOr(caregiver, "headline", "Guida accompagnatore disponibile."));
            html.raw("</b></p>");
            html.list(textList(readList(caregiver, "tips")),
                      "Le indicazioni operative appariranno qui quando saranno disponibili.");
        });

    // 11. For the professional
    if (channels.size() >= 2) {
        // Reached only with two or more exercised channels. With just one, front() and back()
        // would be the same entry, and the note would call it both the most stable and the most
        // fragile.
        html.element("h2", "Nota per il professionista");
        html.element("p",
                     "Questa sezione traduce i dati locali in osservazioni orientative. Non equivale a un assessment "
                     "standardizzato.",
                     "small");
        html.labelled("Canale più stabile:", channelText(*channels.front()));
        html.labelled("Canale più fragile:", channelText(*channels.back()));
        std::vector<std::string> notes;
        if (const Text tag = reportValue(diary, "topTag"))
            notes.push_back("Nel diario osservato emerge soprattutto: " + *tag + ".");
        if (const Text phrase = reportValue(signals, "topPhrase"))
            notes.push_back("Tra i segnali rapidi ricorre spesso " + quoted(*phrase) + ".");
        std::vector<std::string> improving;
        // The trend is compared with the exact Italian wording held in the bundle, so a change of
        // that text where the diary is produced has to be repeated here. An entry without a tag is
        // dropped, as there would be nothing to name.
        for (const Json& item : readList(diary, "items"))
            if (item.is_object() && jsonString(item, "trend") == "in miglioramento")
                if (const Text tag = reportValue(item, "tag"))
                    improving.push_back(*tag);
        if (!improving.empty())
            notes.push_back("In miglioramento: " + joined(improving, ", ") + ".");
        // The label and its list are written together or not at all, which is why the list needs
        // no fallback text.
        if (!notes.empty()) {
            html.raw("<p><b>Osservazioni:</b></p>");
            html.list(notes, {});
        }
    }

    // 12. Recent sessions
    html.element("h2", "Sessioni recenti");
    {
        std::vector<std::vector<std::string>> rows;
        // Takes the first five sessions, or fewer if there are fewer. An unusable duration is
        // formatted as zero seconds, so each row keeps its five cells under the five headers.
        for (std::size_t i = 0; i < sessions.size() && i < 5; ++i) {
            const Json& session = *sessions[i];
            rows.push_back({sessionDateTime(session), reportTypeLabel(jsonString(session, "type")),
                            sessionScore(session).accuracy,
                            formatDuration(readInteger(session, "durationSeconds", 0, 1'000'000'000).value_or(0)),
                            orZero(session, "totalCues")});
        }
        html.table({"Data", "Attività", "Accuratezza", "Durata", "Aiuti"}, rows, "Nessuna sessione disponibile.");
    }

    // 13. Dosage
    if (readNumber(dosage, "cumulativeHours").value_or(0) > 0) {
        // Written only once some practice time has been accumulated. Without it the heading is
        // absent as well, so the section list does not announce a part with nothing in it.
        html.element("h2", "Dosaggio e continuità");
        html.raw("<p><b>");
        html.text(reportValueOr(dosage, "headline", ""));
        html.raw("</b></p>");
        html.element("p", "Settimane attive: " + orZero(dosage, "weeksActive") + ". Media sessioni/settimana: " +
                              orZero(dosage, "avgSessionsPerWeek") + ". Durata media sessione: " +
                              orZero(dosage, "avgSessionMinutes") + " minuti.");
        for (const Json& insight : readList(dosage, "insights")) {
            if (!insight.is_object())
                continue;
            // Text and suggestion share one paragraph with a space between them; an insight
            // without a suggestion prints its text alone.
            std::string text = reportValueOr(insight, "text", "");
            if (const Text suggestion = reportValue(insight, "suggestion"))
                text += " " + *suggestion;
            html.element("p", text);
        }
    }

    // 14. Medication words
    if (usesMedicationWords(sessions)) {
        // Placed just before the closing notice and shown only when flagged responses were found,
        // so reports without such words do not raise the subject here.
        html.element("h2", "Nota sui contenuti farmaco");
        html.element("p",
                     "Durante la pratica sono stati utilizzati esercizi con parole legate ai farmaci. Questi contenuti "
                     "hanno finalità esclusivamente linguistica e non costituiscono indicazione, promemoria o consiglio "
                     "sull'assunzione di medicinali, che resta di competenza esclusiva del medico curante e sotto il "
                     "controllo dell'accompagnatore.");
    }

    // 15. Closing notice
    html.element("div",
                 "Nomeva è uno strumento di pratica linguistica autonoma. Non formula diagnosi, non decide terapie e "
                 "non sostituisce medico, logopedista o neuropsicologo. Il report riassume dati locali di utilizzo e "
                 "osservazione, utili per orientare utente e accompagnatore nel contesto giusto. Ogni riferimento a "
                 "farmaci o medicine presente negli esercizi ha scopo esclusivamente linguistico.",
                 "notice");
    // Closes the page wrapper opened right after the style, then the body and the document. Any
    // new section has to be added above this line to stay inside the page margins.
    html.raw("</div></body></html>");
    return html.take();
}

} // namespace nomeva
