/*
 * Stores records given as JSON and judges answers. The storing commands get their JSON through
 * parseArgument, which accepts literal text, @FILE or standard input, while the batch command
 * reads its source line by line. Adding sessions and evaluating a choice go through the data
 * service; batch evaluation works from its input alone and doesn't open the store. Bad input is
 * raised as CliError, which batch mode catches for each line and the other commands let through to
 * runCli.
 */
#include "host/cli/cli.h"

#include "common/json.h"
#include "common/paths.h"
#include "common/text.h"
#include "engine/answer_evaluation.h"
#include "records/data_service.h"

#include <fstream>
#include <iostream>
#include <istream>
#include <ostream>
#include <set>
#include <sstream>

namespace nomeva::cli {

std::string readTextArgument(const std::string& value, const std::string& what)
{
    if (value == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        return text.str();
    }
    // Literal text can't start with "@", since that always means a file. JSON is unaffected, as no
    // valid JSON text begins that way.
    if (!value.starts_with("@"))
        return value;
    const std::string path = value.substr(1);
    std::ifstream file(pathFromUtf8(path), std::ios::binary);
    if (!file)
        throw CliError("Non riesco a leggere il file " + path + " (" + what + ").");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

namespace {

Json parseArgument(const std::string& value, const std::string& what)
{
    const std::string text = readTextArgument(value, what);
    auto parsed = parseJson(text);
    if (!parsed)
        throw CliError("Il testo dato per " + what + " non è JSON valido.");
    return std::move(*parsed);
}

int storePut(Context& ctx)
{
    const std::string& key = ctx.positional(0, "store put CHIAVE JSON|@FILE");
    const Json value = parseArgument(ctx.positional(1, "store put CHIAVE JSON|@FILE"), "il valore");
    if (key.empty())
        throw CliError("La chiave non può essere vuota.");
    ctx.data().store().put(key, value);
    return 0;
}

// Gives ids of different JSON types one comparable form. Missing, null and "" all count as no id;
// a stored number 7 becomes "7", so a new session with the text id "7" clashes with it.
std::optional<std::string> idText(const Json& session)
{
    const auto it = session.find("id");
    if (it == session.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return it->get_ref<const std::string&>().empty() ? std::nullopt : std::optional(it->get<std::string>());
    return dumpJson(*it);
}

int sessionsAdd(Context& ctx)
{
    const Json given = parseArgument(ctx.positional(0, "sessions add JSON|@FILE"), "le sessioni");
    // A single object is wrapped so that one path handles both shapes, and the output is unwrapped
    // again at the end. saved[0] exists in that case because the wrapped list has exactly one
    // record.
    const Json records = given.is_array() ? given : Json::array({given});
    DataService& data = ctx.data();
    std::set<std::string> ids;
    for (const auto& stored : *data.getSessions())
        if (stored.is_object())
            if (auto id = idText(stored))
                ids.insert(*id);
    // Everything is checked before the first write, so a bad record leaves the store as it was.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Json& record = records[i];
        const std::string where = "Sessione " + std::to_string(i + 1) + ": ";
        if (!record.is_object())
            throw CliError(where + "ogni sessione deve essere un oggetto JSON.");
        if (record.contains("id") && !record["id"].is_null() && !record["id"].is_string())
            throw CliError(where + "l'identificativo deve essere un testo.");
        if (record.contains("responses") && !record["responses"].is_array())
            throw CliError(where + "le risposte devono essere un elenco.");
        // The set holds the stored ids and grows with each record checked, so it also catches
        // repeats within the input: two records with id "a" fail at "Sessione 2". Records without
        // an id skip this test.
        if (const auto id = idText(record); id && !ids.insert(*id).second)
            throw CliError(where + "l'identificativo " + *id + " esiste già.");
    }
    Json saved = Json::array();
    for (const auto& record : records)
        saved.push_back(data.saveSession(record));
    ctx.out() << dumpJsonPretty(given.is_array() ? saved : saved[0]) << "\n";
    return 0;
}

Json evaluateLine(const Json& input)
{
    // Starts from a copy of the input, so extra fields such as a caller's own row id come back
    // with the result. Input fields named outcome, isCorrect or nearMatch are overwritten.
    Json result = input;
    const std::string kind = jsonString(input, "kind");
    const std::string answer = jsonString(input, "answer");
    const Json variants = input.value("acceptedVariants", Json::array());
    std::optional<std::string> outcome;
    if (kind != "naming" && kind != "written")
        throw CliError("Il campo \"kind\" deve essere \"naming\" o \"written\".");
    // An empty answer is never evaluated.
    if (!isBlank(answer)) {
        if (kind == "naming") {
            const Json target = {{"word", jsonString(input, "target")}, {"accepted_variants", variants}};
            outcome = evaluateNamingAnswer(answer, target, jsonString(input, "inputMode", "manual"));
        } else {
            outcome = classifyWrittenAnswer(answer, jsonString(input, "target"), variants);
        }
    }
    // For a blank answer outcome is still unset here, which gives null, false and false.
    result["outcome"] = outcome ? Json(*outcome) : Json(nullptr);
    result["isCorrect"] = outcome && outcomeCountsAsCorrect(*outcome);
    result["nearMatch"] = outcome && outcomeIsNear(*outcome);
    return result;
}

int evaluateBatch(Context& ctx)
{
    const std::string source = ctx.takeOption("--batch");
    if (source.empty())
        throw CliError("Uso: nomeva-cli evaluate --batch FILE|-");
    std::ifstream file;
    std::istream* in = &std::cin;
    if (source != "-") {
        file.open(pathFromUtf8(source), std::ios::binary);
        if (!file)
            throw CliError("Non riesco a leggere il file " + source + ".");
        in = &file;
    }
    int failures = 0;
    std::string line;
    long long number = 0;
    while (std::getline(*in, line)) {
        ++number;
        if (isBlank(line))
            continue;
        const auto parsed = parseJson(line);
        try {
            if (!parsed || !parsed->is_object())
                throw CliError("non è un oggetto JSON valido.");
            ctx.out() << dumpJson(evaluateLine(*parsed)) << "\n";
        } catch (const CliError& e) {
            // One line out per line in, so a bad line still holds its place.
            ++failures;
            ctx.out() << dumpJson(Json{{"error", e.what()}}) << "\n";
            ctx.err() << "Riga " << number << ": " << e.what() << "\n";
        }
    }
    // A bad line doesn't stop the run; it only turns the final code into 1 once the whole input
    // has been read.
    return failures == 0 ? 0 : 1;
}

// Compares the JSON text of each id with the argument, so the number 12 matches "12". The result
// points into words, so the caller must keep that list alive while using it.
const Json* findWord(const Json& words, const std::string& id)
{
    for (const auto& word : words)
        if (word.is_object() && word.contains("id") && dumpJson(word["id"]) == id)
            return &word;
    return nullptr;
}

int evaluateChoice(Context& ctx)
{
    const std::string usage = "Uso: nomeva-cli evaluate choice --target-id ID --chosen-id ID [--attempts N]";
    const std::string targetId = ctx.takeOption("--target-id");
    const std::string chosenId = ctx.takeOption("--chosen-id");
    const std::string attemptsText = ctx.takeOption("--attempts");
    if (targetId.empty() || chosenId.empty())
        throw CliError(usage);
    int attempts = 1;
    if (!attemptsText.empty()) {
        std::size_t used = 0;
        try {
            attempts = std::stoi(attemptsText, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // stoi stops at the first character it can't use, so the whole text must have been
        // consumed: "3x" parses as 3 with used 1 of 2 and is refused. Text that throws, including
        // a number too large for int, leaves used at 0, which never equals the length of a
        // non-empty text.
        if (used != attemptsText.size() || attempts < 1)
            throw CliError("--attempts vuole un numero intero da 1 in su.");
    }
    const auto words = ctx.data().getAllWords();
    // Checked before the lookup, since with no words every id would be reported as unknown and
    // hide the real cause.
    if (words->empty())
        throw CliError("Il corpus non è ancora nell'archivio: esegui prima nomeva-cli seed.");
    const Json* target = findWord(*words, targetId);
    const Json* chosen = findWord(*words, chosenId);
    // When both ids are unknown, the message names the target.
    if (!target || !chosen)
        throw CliError("Nessuna parola del corpus ha l'identificativo " + (target ? chosenId : targetId) + ".");
    if (targetId == chosenId)
        throw CliError("La parola scelta è quella giusta: non c'è un errore da classificare.");
    const Json pattern = classifyDistractorChoice(*target, *chosen);
    const Json result = {{"errorPattern", pattern}, {"message", choiceErrorMessage(pattern, attempts)}};
    ctx.out() << dumpJsonPretty(result) << "\n";
    return 0;
}

} // namespace

void addEngineCommands(std::vector<Command>& commands)
{
    commands.push_back({{"store", "put"}, "store put CHIAVE JSON|@FILE", storePut});
    commands.push_back({{"sessions", "add"}, "sessions add JSON|@FILE", sessionsAdd});
    // This shares its first word with the entry below. "evaluate choice" reaches the longer one;
    // "evaluate --batch FILE" matches only this one.
    commands.push_back({{"evaluate"}, "evaluate --batch FILE|-", evaluateBatch});
    commands.push_back(
        {{"evaluate", "choice"}, "evaluate choice --target-id ID --chosen-id ID [--attempts N]", evaluateChoice});
}

} // namespace nomeva::cli
