/*
 * Turns the stored profile, statistics and sessions into a JSON bundle or a CSV table, and brings
 * such a bundle back into the store. On the way out, the bundle head is built with an empty
 * session list as its last member, and the sessions are then added either as data or directly as
 * text. On the way in, text passes size and depth limits, parsing and shape checks before the data
 * service opens its transaction. That transaction calls back into the code here to pick the new
 * sessions, so stored and offered records are compared by the same key.
 */
#include "records/data_exchange.h"

#include "common/files.h"
#include "common/numbers.h"
#include "common/time.h"
#include "records/dashboard_stats.h"
#include "records/data_service.h"
#include "records/record_readers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace nomeva {

namespace {

// Figures of the dashboard that travel in the bundle, in the bundle's order.
constexpr std::array kBundleFigures = {
    "weeklyProgress", "continuity",     "recommendation", "microPath", "baselineProfile",
    "severityProfile", "communicationSignals", "assistedReading", "errorDiary", "dosageInsight",
    "patterns",       "caregiver",      "content",        "typeSummaries",
};

// Records read back from older files may hold 3.0 where 3 is meant; the file shows 3.
// Iterative, so the depth of a record never matters.
void wholeNumbersAsIntegers(Json& root)
{
    // The stack holds pointers into the tree. They stay valid because only number nodes are
    // overwritten in place; no array or object gains or loses a member during the walk.
    std::vector<Json*> pending{&root};
    while (!pending.empty()) {
        Json* node = pending.back();
        pending.pop_back();
        if (node->is_structured()) {
            for (auto& child : *node)
                pending.push_back(&child);
        } else if (node->is_number_float()) {
            *node = jsonNumber(node->get<double>());
        }
    }
}

// Walks like wholeNumbersAsIntegers but changes nothing, stopping at the first float that
// jsonNumber would turn into an integer. exportJsonText uses it to copy only the sessions that
// need rewriting.
bool hasWholeFloat(const Json& root)
{
    std::vector<const Json*> pending{&root};
    while (!pending.empty()) {
        const Json* node = pending.back();
        pending.pop_back();
        if (node->is_structured()) {
            for (const auto& child : *node)
                pending.push_back(&child);
        } else if (node->is_number_float() && jsonNumber(node->get<double>()).is_number_integer()) {
            return true;
        }
    }
    return false;
}

std::string plainNumber(const Json& value)
{
    // Unsigned goes first because the library's is_number_integer is also true for unsigned
    // values, and one above the signed maximum would come out wrong as a long long.
    if (value.is_number_unsigned())
        return std::to_string(value.get<unsigned long long>());
    if (value.is_number_integer())
        return std::to_string(value.get<long long>());
    const double x = value.get<double>();
    // NaN and the infinities have no digits to show, so they become "0" here, before the floor
    // test and the cast.
    if (!std::isfinite(x))
        return "0";
    // Below 2^53 a whole double converts exactly and fits a long long, so 12.0 gives "12" and -0.0
    // gives "0". Larger whole values take the general path below.
    if (x == std::floor(x) && std::fabs(x) < 9.007199254740992e15)
        return std::to_string(static_cast<long long>(x));
    // Shortest digits that read back to the same value, never in exponent form.
    char buffer[400];
    // The error code is not read because 400 characters are enough for any finite double: 5e-324,
    // for example, takes 326 in fixed form.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed).ptr;
    return std::string(buffer, end);
}

// A missing value and one of another kind both give "0", so the column stays numeric; a duration
// stored as the string "30" also comes out as "0".
std::string numberCell(const Json& session, std::string_view key)
{
    const Json* value = readMember(session, key);
    return value && value->is_number() ? plainNumber(*value) : "0";
}

std::string textCell(const Json& session, std::string_view key)
{
    const Json* value = readMember(session, key);
    if (!value)
        return {};
    if (value->is_string())
        return value->get<std::string>();
    // A numeric id gets the same text here as in sessionKey, through idKey; plainNumber steps in
    // where idKey has no answer.
    if (value->is_number())
        return idKey(*value).value_or(plainNumber(*value));
    if (value->is_boolean())
        return value->get<bool>() ? "true" : "false";
    // Null, arrays and objects have no cell form and leave the cell empty.
    return {};
}

// A spreadsheet runs a cell that starts like a formula; the apostrophe keeps it text.
std::string neutralised(std::string text)
{
    // Only the first character counts: "=1+1" becomes "'=1+1", while "a=1" is untouched. This must
    // run before quoting, since afterwards the first character would be the quote. Number cells do
    // not pass through here, so a negative number stays a number.
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        text.insert(text.begin(), '\'');
    return text;
}

// An inner quote is doubled, so a"b is written as "a""b". As the whole value is quoted, commas and
// line breaks inside it need no treatment.
void appendQuoted(std::string& out, std::string_view value)
{
    out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Header and data rows share this fixed array of eleven cells, so a new column must be added to
// both lists and to the array size. No line end is written; the caller puts one before each data
// row.
void appendRow(std::string& out, const std::array<std::string, 11>& cells)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        appendQuoted(out, cells[i]);
    }
}

// The identity a session is de-duplicated by: its id as text (123 and "123" alike), or,
// without an id, its type, start and end.
std::string sessionKey(const Json& session)
{
    const Json* id = readMember(session, "id");
    // An empty string id counts as no id; otherwise unrelated sessions with empty ids would be
    // taken for one another.
    if (id && !(id->is_string() && id->get_ref<const std::string&>().empty())) {
        if (const auto key = idKey(*id))
            return "id:" + *key;
        // An id that idKey cannot express is compared by its JSON text. The "id:" and "at:"
        // prefixes keep the two kinds of key from ever meeting.
        return "id:" + dumpJson(*id);
    }
    const auto member = [&](const char* key) {
        const Json* value = readMember(session, key);
        return value ? *value : Json(nullptr);
    };
    // Absent members become null, so the array keeps three places and a start can never be
    // mistaken for an end. Sessions lacking an id and all three members share one key and count as
    // duplicates of each other.
    return "at:" + dumpJson(Json::array({member("type"), member("startedAt"), member("endedAt")}));
}

std::string parseFailureMessage(std::string_view text, std::size_t byte)
{
    const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < end; ++i) {
        // UTF-8 continuation bytes do not move the column, so "è" counts as one character although
        // it takes two bytes.
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "Il file non è un JSON leggibile (riga " + std::to_string(line) + ", colonna " + std::to_string(column)
        + ").";
}

// The bundle without its sessions, which the callers add their own way.
Json bundleHead(DataService& data)
{
    Json stats = getDashboardStats(data);
    const auto profile = data.getUserProfile();

    Json bundle = Json::object();
    bundle["exportedAt"] = toIsoTime(data.clock().nowMs());
    bundle["app"] = Json{{"name", "Nomeva"}, {"distribution", "PWA local-first"}};
    bundle["profile"] = profile ? *profile : Json(nullptr);
    bundle["summary"] = Json{
        {"totalSessions", stats["totalSessions"]},
        {"totalItems", stats["totalItems"]},
        {"averageAccuracy", stats["averageAccuracy"]},
        {"totalMinutes", stats["totalMinutes"]},
    };
    // The figures are moved because stats is a local with no further use. The summary above copies
    // its four values and shares no name with this list. A figure absent from the statistics
    // becomes null.
    for (const char* key : kBundleFigures)
        bundle[key] = std::move(stats[key]);
    // This member must stay last and empty: exportJsonText cuts the ending it produces and writes
    // the records there.
    bundle["sessions"] = Json::array();
    wholeNumbersAsIntegers(bundle);
    return bundle;
}

} // namespace

Json getExportBundle(DataService& data)
{
    Json bundle = bundleHead(data);
    // A copy is needed here, because the list is shared with the data service's cache and the next
    // step rewrites numbers in place. The assignment keeps the member's position.
    bundle["sessions"] = *data.getSessions();
    wholeNumbersAsIntegers(bundle["sessions"]);
    return bundle;
}

std::string exportJsonText(DataService& data)
{
    const auto sessions = data.getSessions();
    std::string text = exportBundleText(bundleHead(data));
    // With no sessions the head's empty list is already the finished text.
    if (sessions->empty())
        return text;
    // The same text as the whole bundle written at once, without copying ten years of
    // records: each session is written on its own and indented to its place in the list.
    constexpr std::string_view emptyTail = "[]\n}";
    // Exactly this ending is removed, which leaves the text right after the "sessions" name. It
    // depends on the two-space layout of exportBundleText and on "sessions" being the last member.
    text.resize(text.size() - emptyTail.size());
    text += "[\n";
    bool first = true;
    for (const Json& session : *sessions) {
        if (!first)
            text += ",\n";
        first = false;
        std::string own;
        // Only a session holding something like 3.0 is copied and rewritten; the others are
        // written straight from the shared list.
        if (hasWholeFloat(session)) {
            Json copy = session;
            wholeNumbersAsIntegers(copy);
            own = dumpJsonPretty(copy, 2);
        } else {
            own = dumpJsonPretty(session, 2);
        }
        // Each line gets four more spaces, the depth of an element in a list inside the bundle.
        // JSON escapes line breaks within strings, so each '\n' found here is layout and no value
        // is altered. The last line has no '\n' and is added after the loop.
        std::size_t from = 0;
        for (std::size_t end = own.find('\n'); end != std::string::npos; end = own.find('\n', from)) {
            text.append("    ").append(own, from, end + 1 - from);
            from = end + 1;
        }
        text.append("    ").append(own, from, std::string::npos);
    }
    // Closes the list and the object, standing in for the ending removed above.
    text += "\n  ]\n}";
    return text;
}

std::string exportBundleText(const Json& bundle)
{
    return dumpJsonPretty(bundle, 2);
}

std::string sessionsCsv(const Json& sessions)
{
    std::string out;
    appendRow(out, {"session_id", "type", "started_at", "ended_at", "duration_seconds", "total_items", "correct_items",
                    "accuracy_percent", "total_cues", "skipped_items", "near_matches"});
    // A value that is not a list still gives a valid table, made of the header alone.
    if (!sessions.is_array())
        return out;
    for (const Json& session : sessions) {
        // The counts come from the responses themselves, not from totals stored in the session.
        // The three tests are independent, so one response may count in several columns.
        const Json& responses = sessionResponses(session);
        long long correct = 0;
        long long skipped = 0;
        long long near = 0;
        for (const Json& response : responses) {
            correct += responseCorrect(response) ? 1 : 0;
            skipped += responseSkipped(response) ? 1 : 0;
            near += responseNear(response) ? 1 : 0;
        }
        const auto total = static_cast<long long>(responses.size());
        const long long accuracy = accuracyPercent(correct, total);
        // Writing the line end before the row, not after it, leaves the text without a final one,
        // with or without sessions.
        out += '\n';
        appendRow(out, {neutralised(textCell(session, "id")), neutralised(textCell(session, "type")),
                        neutralised(textCell(session, "startedAt")), neutralised(textCell(session, "endedAt")),
                        numberCell(session, "durationSeconds"), std::to_string(total), std::to_string(correct),
                        std::to_string(accuracy), numberCell(session, "totalCues"), std::to_string(skipped),
                        std::to_string(near)});
    }
    return out;
}

std::string getSessionsCsv(DataService& data)
{
    // The temporary shared pointer lives until the call returns, so the list cannot vanish while
    // it is read.
    return sessionsCsv(*data.getSessions());
}

std::string exportJsonFileName(TimeMs now)
{
    return "nomeva-export-" + formatDateStamp(now) + ".json";
}

std::string exportCsvFileName(TimeMs now)
{
    return "nomeva-sessioni-" + formatDateStamp(now) + ".csv";
}

std::uintmax_t saveExportFile(const std::filesystem::path& path, std::string_view text)
{
    const std::error_code ec = writeFileAtomically(path, text, Replace::Yes, 0644);
    std::error_code sizeError;
    const auto bytes = std::filesystem::file_size(path, sizeError);
    // The write's own result must be tested along with the size: after a failed write, an older
    // file of the same length could still be at the path. A full disk gets its own message; a size
    // mismatch falls under the general one.
    if (ec || sizeError || bytes != text.size())
        throw ExportError("impossibile scrivere il file " + path.filename().string() + ": "
                          + (ec == std::errc::no_space_on_device ? "spazio su disco esaurito."
                                                                 : "controlla la cartella e riprova."));
    return bytes;
}

Json importResultJson(const ImportResult& result)
{
    Json out = {
        {"profileImported", result.profileImported},
        {"sessionsImported", result.sessionsImported},
        {"sessionsDuplicate", result.sessionsDuplicate},
    };
    if (result.sessionsSkipped > 0)
        out["sessionsSkipped"] = result.sessionsSkipped;
    return out;
}

std::string importStatusText(const ImportResult& result)
{
    std::string text = "Import completato: profilo " + std::string(result.profileImported ? "importato" : "non presente")
        + ", " + std::to_string(result.sessionsImported) + " sessioni nuove, " + std::to_string(result.sessionsDuplicate)
        + " già presenti.";
    if (result.sessionsSkipped == 1)
        text += " 1 elemento non valido ignorato.";
    else if (result.sessionsSkipped > 1)
        text += " " + std::to_string(result.sessionsSkipped) + " elementi non validi ignorati.";
    return text;
}

Json parseBundleText(std::string_view text)
{
    // The depth check is a flat scan, so nothing recursive ever sees deep text.
    if (text.size() > kMaxImportBytes || !jsonDepthWithin(text))
        throw ImportError(kInvalidDataMessage);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
        throw ImportError(parseFailureMessage(text, e.byte));
    }
}

Json readBundleFile(const std::filesystem::path& file)
{
    std::error_code ec;
    // The error_code form returns false for a missing or unreachable path instead of throwing, so
    // the caller sees an ImportError. Folders and pipes are refused here too.
    if (!std::filesystem::is_regular_file(file, ec))
        throw ImportError("Impossibile leggere il file: non esiste o non è un file.");
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        throw ImportError("Impossibile leggere il file.");
    if (size > kMaxImportBytes)
        throw ImportError(kInvalidDataMessage);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ImportError("Impossibile leggere il file.");
    // The file may grow while it is read: never take more than the bound allows.
    std::string text;
    // The extra byte reveals a file that grew past the limit: the text then exceeds the bound and
    // parseBundleText refuses it, where a cut at the limit would go unnoticed.
    text.resize(static_cast<std::size_t>(kMaxImportBytes) + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Reaching the end of a shorter file sets the fail bit and is the normal case, so only the bad
    // bit counts as a read error.
    if (in.bad())
        throw ImportError("Impossibile leggere il file.");
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parseBundleText(text);
}

ImportResult importBundle(DataService& data, const Json& value)
{
    // A list passes this first check and is then refused as not coming from Nomeva.
    if (!value.is_object() && !value.is_array())
        throw ImportError(kInvalidDataMessage);
    const Json* app = readObject(value, "app");
    const auto name = app ? app->find("name") : Json::const_iterator();
    // The missing app must be tested first, because name is then an empty iterator that may be
    // neither compared nor followed.
    if (!app || name == app->end() || !name->is_string() || name->get_ref<const std::string&>() != "Nomeva")
        throw ImportError(kNotNomevaMessage);
    // Profile and sessions may each be absent, but one of the wrong kind refuses the whole bundle
    // before anything is written.
    const Json* profile = readMember(value, "profile");
    if (profile && !profile->is_object())
        throw ImportError(kInvalidDataMessage);
    const Json* sessions = readMember(value, "sessions");
    if (sessions && !sessions->is_array())
        throw ImportError(kInvalidDataMessage);

    ImportResult result;
    result.profileImported = profile != nullptr;
    long long offered = 0;
    // Runs inside the store transaction against the list stored at that moment. The counters are
    // reset on entry, so running it again would not add to earlier counts.
    const auto chooseNew = [&](const Json& stored) {
        Json added = Json::array();
        result.sessionsSkipped = 0;
        offered = 0;
        if (!sessions)
            return added;
        std::unordered_set<std::string> seen;
        seen.reserve(stored.size() + sessions->size());
        for (const Json& session : stored)
            seen.insert(sessionKey(session));
        for (const Json& session : *sessions) {
            if (!session.is_object()) {
                ++result.sessionsSkipped;
                continue;
            }
            // Counts real records only; the duplicates are later worked out from it.
            ++offered;
            // The first occurrence wins; a repeat inside the file counts as already present.
            if (seen.insert(sessionKey(session)).second)
                added.push_back(session);
        }
        return added;
    };
    const Json added = data.importRecords(profile, chooseNew);
    result.sessionsImported = static_cast<long long>(added.size());
    // With id 1 stored and a file holding ids "1", 2 and 2 plus the bare number 5, three records
    // are offered, one is added, two are duplicates and one element is skipped.
    result.sessionsDuplicate = offered - result.sessionsImported;
    return result;
}

} // namespace nomeva
