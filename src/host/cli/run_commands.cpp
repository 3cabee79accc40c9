/*
 * Plays a JSON script against the exercise or baseline presenter and prints one compact JSON line
 * per event, then a closing line with the outcome. Options and events are checked in full before
 * the scripted store is set up, so a malformed script stops before its first event. The events
 * then run in order on the real store or on a scratch copy, with a fixed clock that starts at the
 * command's own time and that wait events advance. Spoken events go through the microphone
 * presenter, whose recogniser is a worker that has to be pumped until it answers.
 */
#include "host/cli/cli.h"

#include "common/clock.h"
#include "common/json.h"
#include "common/paths.h"
#include "common/random.h"
#include "common/text.h"
#include "engine/baseline_assessment.h"
#include "engine/item_presenter.h"
#include "engine/microphone.h"
#include "engine/session_plan.h"
#include "records/data_service.h"
#include "records/store_error.h"
#include "speech/whisper/model_store.h"

#include <filesystem>
#include <ostream>
#include <random>

namespace nomeva::cli {

namespace {

constexpr const char* kRunUsage =
    "run TIPO --script FILE|- [--seed N] [--commit] [--mic none | --mic-wav FILE] [--model FILE]";

// A script object is an event through exactly one of these keys. Keys outside the list, such as
// "mode", are not counted, so an event may carry them beside its name.
const char* const kEventNames[] = {"answer", "tap",  "help", "skip", "next", "quickPhrase", "earlyStop",
                                   "wait",   "generalization", "speak", "stimulus", "reveal", "nextFeature"};

// The name of the one event member; a CliError naming the line when there is none or more.
std::string eventName(const Json& event, std::size_t number)
{
    const std::string where = "Evento " + std::to_string(number) + ": ";
    if (!event.is_object())
        throw CliError(where + "ogni evento deve essere un oggetto JSON.");
    std::string found;
    // The loop goes on after the first hit so that a second event in the same object is caught.
    // {"skip": true, "help": true} is refused as "help e skip", in the order of the list and not
    // of the script.
    for (const char* name : kEventNames)
        if (event.contains(name)) {
            if (!found.empty())
                throw CliError(where + "un evento alla volta (" + found + " e " + name + ").");
            found = name;
        }
    if (found.empty())
        throw CliError(where + "evento sconosciuto.");
    const Json& value = event[found];
    // The last branch covers the names that carry no data: they need a literal true, so {"skip":
    // false} is refused instead of being run as a skip. A wait must be a whole number from 0 up,
    // which keeps the script's clock from going backwards. A tap may be 2 or "2", since runSession
    // turns both into the same text key.
    const bool ok = found == "answer"       ? value.is_string()
        : found == "tap"                    ? value.is_string() || value.is_number_integer()
        : found == "quickPhrase"            ? value.is_string()
        : found == "wait"                   ? value.is_number_integer() && value.get<long long>() >= 0
        : found == "generalization"         ? value.is_string()
        : found == "speak"                  ? value.is_string()
                                            : value == true;
    if (!ok)
        throw CliError(where + "valore non valido per \"" + found + "\".");
    if (found == "answer" && event.contains("mode")
        && !(event["mode"] == "manual" || event["mode"] == "voice"))
        throw CliError(where + "\"mode\" deve essere \"manual\" o \"voice\".");
    return found;
}

Json parseScript(const std::string& text)
{
    // A text that parses as one JSON array is the whole script and may span lines. Anything else
    // is read as one JSON value per line, so a lone {"next": true} is no array, falls through to
    // the line reader and gives a script of one event.
    if (const auto whole = parseJson(text); whole && whole->is_array())
        return *whole;
    Json events = Json::array();
    std::size_t start = 0;
    std::size_t number = 0;
    // start may equal the size: after a final newline one empty line is still looked at and
    // dropped as blank. With "a\nb" the newline is at 1, start becomes 2, and the next search
    // finds none, which ends the loop after b.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        ++number;
        if (!isBlank(line)) {
            auto parsed = parseJson(line);
            if (!parsed)
                throw CliError("Riga " + std::to_string(number) + " dello script: non è JSON valido.");
            events.push_back(std::move(*parsed));
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return events;
}

Json lineJson(const MessageLine& line)
{
    return {{"text", line.text}, {"state", line.state}};
}

// The options as laid out: the key a "tap" names, and what the button shows.
Json optionsJson(const Json& options)
{
    Json out = Json::array();
    if (options.is_array())
        for (const auto& o : options) {
            const std::string text = jsonString(o, "text");
            // The label falls back to the word when the text is empty, and an option without an id
            // is printed with a null id.
            out.push_back({{"id", o.value("id", Json())}, {"label", text.empty() ? jsonString(o, "word") : text}});
        }
    return out;
}

Json readAlongJson(const std::vector<ReadAlongStep>& steps)
{
    Json out = Json::array();
    for (const auto& step : steps)
        out.push_back({{"delayMs", step.delayMs}, {"word", step.wordIndex}});
    return out;
}

// Option key -> "correct", "wrong" or "chosen", for the marked options of both boards.
Json optionMarksJson(const ItemView& v)
{
    // Both boards share one object, and the guided list is read second, so its mark stays if a key
    // is marked in both. Unmarked options are left out; with no marks the result is {}.
    Json marks = Json::object();
    for (const auto* list : {&v.options, &v.guidedOptions})
        for (const auto& o : *list)
            if (o.mark != OptionMark::None)
                marks[o.key] = std::string(optionMarkName(o.mark));
    return marks;
}

// `laidOut` holds the option records as laid out: the choice's options, or naming's guided choice.
Json viewJson(const Json& event, const ItemView& v, const Json& laidOut)
{
    Json line = {
        {"event", event},
        {"screen", v.screen},
        {"itemIndex", v.itemIndex},
        {"itemId", v.itemId},
        {"attempts", v.attempts},
        {"cuesUsed", v.cuesUsed},
        {"itemClosed", v.itemClosed},
        {"attemptCounter", v.attemptCounter},
        {"feedback", lineJson(v.feedback)},
        {"cueArea", lineJson(v.cueArea)},
        {"status", lineJson(v.status)},
        {"spoken", v.spoken},
        {"next", {{"visible", v.nextVisible}, {"label", v.nextLabel}}},
        {"skipEnabled", v.skipEnabled},
        {"adaptiveStop", v.adaptiveStopVisible},
        {"optionMarks", optionMarksJson(v)},
        {"response", v.response},
        {"prompt", {{"mode", v.prompt.mode}, {"label", v.prompt.label}, {"text", v.prompt.text},
                    {"highlight", v.prompt.highlight}}},
        {"options", optionsJson(v.options.empty() ? Json::array() : laidOut)},
        {"readAlong", readAlongJson(v.readAlong)},
        {"caregiver", {{"visible", v.caregiver.visible}, {"title", v.caregiver.title}, {"intro", v.caregiver.intro}}},
        {"sfa", {{"featureIndex", v.sfa.featureIndex}, {"answerPhase", v.sfa.answerPhase}}},
    };
    // The same records serve both boards, so the view decides where they appear: here when it has
    // guided options, under "options" when it has plain ones. This key is absent when there is
    // nothing to show, whereas "options" is then an empty array.
    if (!v.guidedOptions.empty())
        line["guidedOptions"] = laidOut;
    return line;
}

Json summaryJson(const std::optional<SummaryView>& s)
{
    // The closing line has a summary member in either case; it is null when the script ends before
    // a summary exists.
    if (!s)
        return nullptr;
    return {{"heading", s->heading},
            {"accuracy", s->accuracy},
            {"correct", s->correct},
            {"cues", s->cues},
            {"duration", s->duration},
            {"note", s->note},
            {"generalizationSelected", s->generalizationSelected},
            {"generalizationFeedback", s->generalizationFeedback}};
}

// The microphone of a script: the WAV of the current "speak" event, of --mic-wav, or none.
class ScriptCapture final : public AudioCapture {
public:
    ScriptCapture(bool present, std::filesystem::path file) : present_(present), file_(std::move(file)) {}
    // An empty path keeps the file in use, so {"speak": ""} plays the last named file again, or
    // the one of --mic-wav if no event has named another. A file named here also stays for later
    // events.
    void use(const std::filesystem::path& file)
    {
        if (!file.empty())
            file_ = file;
    }
    bool available() const override { return present_; }
    // The path is the only state kept between calls: probe and stop each make a new WavFileCapture
    // from it. start therefore has nothing to open and just repeats the probe, and an absent
    // microphone fails before the file is looked at.
    bool probe() override { return present_ && WavFileCapture(file_).probe(); }
    bool start() override { return probe(); }
    CapturedAudio stop() override { return WavFileCapture(file_).stop(); }

private:
    bool present_;
    std::filesystem::path file_;
};

// The worker the microphone made, once it has made one.
struct RecognitionPump {
    // Not owned. The factory in runSession hands the recogniser to the presenter and keeps this
    // pointer for the pump; it is null until the factory has run.
    WorkerRecognizer* worker = nullptr;

    void until(MicrophonePresenter& mic, const std::function<bool()>& done) { deliverUntil(mic, worker, done); }
};

// Taps the microphone as a user would: until the model is ready (or failed), then once more to
// record; the three seconds pass at once and the worker's answer is awaited.
void speak(MicrophonePresenter& mic, RecognitionPump& pump, ManualScheduler& scheduler)
{
    // Three taps leave room for the longest way to a recording: one that loads the model, one that
    // gains permission, and one that records. The limit also ends the loop if the state never
    // settles.
    for (int taps = 0; taps < 3; ++taps) {
        // Both values are read before the tap because the tap can change them, and the check at
        // the end of the loop needs to know what was already in place when it began.
        const std::string before = mic.recognitionState();
        const bool wasGranted = mic.granted();
        mic.tap();
        if (mic.recognitionState() == "loading")
            pump.until(mic, [&] { return mic.recognitionState() != "loading"; });
        if (mic.view().recording) {
            scheduler.advance(kRecordingMs);
            pump.until(mic, [&] { return !mic.view().recording; });
            return;
        }
        // Another tap is worth trying only if the model is ready now and something was still
        // lacking before this one. For example, "ready" now but not before leads to a second tap,
        // while a tap that began ready and granted and still did not record ends the event.
        if (mic.recognitionState() != "ready" || (before == "ready" && wasGranted))
            return; // no microphone, refused, failed preparation or unusable audio: shown as status
    }
}

// A throw-away copy of the store, removed when the run ends.
class ScratchStore {
public:
    explicit ScratchStore(LocalStore& original)
    {
        std::random_device rd;
        // The random numbers in the name keep runs that overlap in time from sharing a folder.
        dir_ = std::filesystem::temp_directory_path() / ("nomeva-run-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        // The copy has to be in place before the store below is opened on it. Only the practice
        // store is copied; the preferences are opened at a new path, so a scratch run does not
        // start from the user's own.
        original.copyTo(dir_ / kStoreFileName);
        store_ = std::make_unique<LocalStore>(dir_ / kStoreFileName);
        preferences_ = std::make_unique<PreferenceStore>(dir_ / kPreferencesFileName);
    }
    ~ScratchStore()
    {
        // Both stores are closed before their folder goes, since Windows refuses to delete files
        // that are open. The error code form of remove_all reports a failed removal without
        // throwing, which a destructor must not do; the folder then stays behind.
        store_.reset();
        preferences_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The destructor removes the folder, so there can be only one owner; a copy would delete it
    // while the other was still using it.
    ScratchStore(const ScratchStore&) = delete;
    ScratchStore& operator=(const ScratchStore&) = delete;
    LocalStore& store() { return *store_; }
    PreferenceStore& preferences() { return *preferences_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<LocalStore> store_;
    std::unique_ptr<PreferenceStore> preferences_;
};

std::optional<std::uint64_t> parseSeed(const std::string& text)
{
    // Nineteen digits are the most that surely fit: 9999999999999999999 is below 2 to the power of
    // 64, which has twenty digits, so stoull cannot overflow. Signs, spaces and an empty text are
    // refused as well, while "007" passes and gives 7.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(text);
}

// What a scripted command works on: the real store with --commit, else a scratch copy of it, and
// a clock that the script's waits move.
struct ScriptedStore {
    ScriptedStore(Context& ctx, bool commit)
        : scratch(scratchUnless(commit, ctx.data().store())), clock(ctx.clock().nowMs()),
          data(scratch ? scratch->store() : ctx.data().store(), scratch ? scratch->preferences() : ctx.data().preferences(),
               clock)
    {
    }

    static std::optional<ScratchStore> scratchUnless(bool commit, LocalStore& store)
    {
        if (commit)
            return std::nullopt;
        // Built in place because a ScratchStore can be neither copied nor moved. The returned
        // temporary becomes the member directly, so no move is needed there either.
        return std::optional<ScratchStore>(std::in_place, store);
    }

    // The order of these members matters. They are built from top to bottom, and the constructor
    // of data is given the scratch stores and the clock, so both must exist before it; on the way
    // out data goes first.
    std::optional<ScratchStore> scratch;
    FixedClock clock;
    DataService data;
};

int runSession(Context& ctx)
{
    // The options are taken off before the positional is read, so that the exercise type is found
    // at index 0 even when options stand in front of it, as in "run --seed 5 naming --script -".
    const std::string scriptSource = ctx.takeOption("--script");
    const std::string seedText = ctx.takeOption("--seed");
    const bool commit = ctx.takeFlag("--commit");
    const std::string micOption = ctx.takeOption("--mic");
    const std::string micWav = ctx.takeOption("--mic-wav");
    const std::string modelPath = ctx.takeOption("--model");
    // Leaving the option out means the same as "default". Only "none" makes a difference later,
    // where it tells ScriptCapture that there is no microphone.
    if (!micOption.empty() && micOption != "none" && micOption != "default")
        throw CliError("L'opzione --mic accetta \"none\" o \"default\".");
    const std::string& type = ctx.positional(0, kRunUsage);
    if (!isExerciseType(type))
        throw CliError("Tipo di esercizio sconosciuto: " + type
                       + ". Usa naming, comprehension, reading, functional, writing o sfa.");
    if (scriptSource.empty())
        throw CliError(std::string("Manca lo script. Uso: nomeva-cli ") + kRunUsage);
    std::optional<std::uint64_t> seed;
    if (!seedText.empty() && !(seed = parseSeed(seedText)))
        throw CliError("L'opzione --seed vuole un numero intero non negativo.");
    const Json events = parseScript(readTextArgument(scriptSource == "-" ? scriptSource : "@" + scriptSource, "lo script"));
    // The whole script is checked before the first event runs, so a mistake in event 5 cannot
    // leave four events applied, which matters with --commit. names[i] belongs to events[i], and
    // the main loop relies on that.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < events.size(); ++i)
        names.push_back(eventName(events[i], i + 1));

    ScriptedStore scripted(ctx, commit);
    FixedClock& clock = scripted.clock;
    DataService& data = scripted.data;
    // One random source serves both the plan and the presenter, so a seed covers the draws of
    // both. Adding a draw in one place shifts the ones that come after it.
    SystemRandom random = seed ? SystemRandom(*seed) : SystemRandom();

    ExerciseRunState state;
    ItemPresenter presenter(state, data, clock, &random);
    const auto started = startExercise(type, readPlanInputs(data), random, state);
    // With no exercise started, the command ends with code 1 before it prints a line.
    if (!started)
        return 1;

    ScriptCapture capture(micOption != "none", micWav);
    ManualScheduler scheduler;
    // The pump, the capture and the scheduler are declared before the microphone presenter, which
    // works with them, so that they are destroyed after it.
    RecognitionPump pump;
    const std::filesystem::path dataDir = ctx.dataDir();
    MicrophonePresenter mic(presenter, capture,
                            [&]() -> std::unique_ptr<Recognizer> {
                                // With --model the named file is loaded and the model store is not
                                // consulted. The loader keeps its own copy of the path because it
                                // is moved into the worker and outlives this call.
                                whisper::ModelLoader loader = modelPath.empty()
                                    ? whisper::storeLoader(whisper::ModelStore(dataDir))
                                    : whisper::ModelLoader([modelPath](const whisper::ModelProgress&, std::stop_token) {
                                          return whisper::WhisperModel::load(pathFromUtf8(modelPath));
                                      });
                                auto made = std::make_unique<WorkerRecognizer>(std::move(loader));
                                // The plain pointer has to be taken while made still owns the
                                // worker; after the return the presenter's side owns it and the
                                // pump could no longer reach it.
                                pump.worker = made.get();
                                return made;
                            },
                            scheduler);
    presenter.begin(started->state);

    for (std::size_t i = 0; i < events.size(); ++i) {
        const Json& event = events[i];
        const std::string& name = names[i];
        if (name == "answer")
            presenter.submitAnswer(type, event["answer"].get<std::string>(), jsonString(event, "mode", "manual"));
        else if (name == "tap")
            presenter.tapOption(type, event["tap"].is_string() ? event["tap"].get<std::string>()
                                                                : std::to_string(event["tap"].get<long long>()));
        else if (name == "help")
            presenter.help(type);
        else if (name == "skip")
            presenter.skip(type);
        else if (name == "next")
            presenter.next(type);
        else if (name == "quickPhrase")
            presenter.quickPhrase(type, event["quickPhrase"].get<std::string>());
        else if (name == "earlyStop")
            presenter.earlyStop();
        else if (name == "wait")
            clock.advance(event["wait"].get<long long>());
        else if (name == "stimulus")
            presenter.playStimulus(type);
        else if (name == "reveal")
            presenter.revealFeature();
        else if (name == "nextFeature")
            presenter.nextFeature();
        else if (name == "generalization")
            presenter.answerGeneralization(event["generalization"].get<std::string>());
        else if (name == "speak") {
            // The file is chosen before the taps, because the capture probes and records from
            // whatever path is current at that moment.
            capture.use(event["speak"].get<std::string>());
            speak(mic, pump, scheduler);
        }
        // The view is read after the event has run, and each event gives a line, even a wait, so
        // line n of the output belongs to event n.
        Json line = viewJson(event, presenter.view(), presenter.state().options);
        if (name == "speak")
            line["mic"] = {{"state", mic.recognitionState()},
                           {"granted", mic.granted()},
                           {"visible", mic.view().visible},
                           {"label", mic.view().label},
                           {"status", lineJson(mic.view().status)}};
        ctx.out() << dumpJson(line) << "\n";
    }
    ctx.out() << dumpJson(Json{{"session", presenter.savedSession()},
                               {"summary", summaryJson(presenter.view().summary)}})
              << "\n";
    return 0;
}

constexpr const char* kBaselineUsage = "baseline --script FILE|- [--seed N] [--commit]";

Json baselineJson(const Json& event, const BaselineView& v)
{
    Json options = Json::array();
    for (const auto& o : v.options)
        options.push_back({{"id", o.id}, {"label", o.label}, {"mark", o.mark}, {"enabled", o.enabled}});
    return {{"event", event},
            {"screen", v.screen},
            {"index", v.index},
            {"step", v.step},
            {"attemptCounter", v.attemptCounter},
            {"statusChip", v.statusChip},
            {"question", lineJson(v.question)},
            {"cues", lineJson(v.cues)},
            {"status", lineJson(v.status)},
            {"options", options},
            {"nextVisible", v.nextVisible},
            {"observations", v.observations}};
}

// One baseline event: {"choose": ID}, {"aid": true}, {"skip": true} or {"next": true}.
std::string baselineEventName(const Json& event, std::size_t number)
{
    const std::string where = "Evento " + std::to_string(number) + ": ";
    // Stricter than a run event: with exactly one member allowed, the first key is the name and no
    // extra key can ride along.
    if (!event.is_object() || event.size() != 1)
        throw CliError(where + "ogni evento è un oggetto JSON con un solo membro.");
    const std::string name = event.begin().key();
    const Json& value = event.begin().value();
    // Three cases in one condition: "choose" needs a string, the plain actions need a literal
    // true, and other names are refused outright. So {"choose": 3}, {"aid": false} and {"help":
    // true} all end in the same error.
    if (name == "choose" ? !value.is_string() : (name == "aid" || name == "skip" || name == "next") ? value != true : true)
        throw CliError(where + "evento sconosciuto o valore non valido.");
    return name;
}

int runBaseline(Context& ctx)
{
    const std::string scriptSource = ctx.takeOption("--script");
    const std::string seedText = ctx.takeOption("--seed");
    const bool commit = ctx.takeFlag("--commit");
    if (scriptSource.empty())
        throw CliError(std::string("Manca lo script. Uso: nomeva-cli ") + kBaselineUsage);
    std::optional<std::uint64_t> seed;
    if (!seedText.empty() && !(seed = parseSeed(seedText)))
        throw CliError("L'opzione --seed vuole un numero intero non negativo.");
    const Json events = parseScript(readTextArgument(scriptSource == "-" ? scriptSource : "@" + scriptSource, "lo script"));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < events.size(); ++i)
        names.push_back(baselineEventName(events[i], i + 1));

    ScriptedStore scripted(ctx, commit);
    FixedClock& clock = scripted.clock;
    DataService& data = scripted.data;
    SystemRandom random = seed ? SystemRandom(*seed) : SystemRandom();
    CurrentProfile profile(data);
    BaselinePresenter baseline(profile, clock, random);
    baseline.start();
    for (std::size_t i = 0; i < events.size(); ++i) {
        // The last branch below needs no test of its own: baselineEventName lets four names
        // through, and the other three are handled before it.
        const std::string& name = names[i];
        if (name == "choose")
            baseline.choose(events[i]["choose"].get<std::string>());
        else if (name == "aid")
            baseline.aid();
        else if (name == "skip")
            baseline.skip();
        else
            baseline.next();
        ctx.out() << dumpJson(baselineJson(events[i], baseline.view())) << "\n";
    }
    // Without a saved profile object the closing line has a null profile. Otherwise just the two
    // assessment fields are copied out, each null if absent, and the rest of the profile is not
    // printed.
    const Json& saved = baseline.savedProfile();
    ctx.out() << dumpJson(Json{{"observations", baseline.view().observations},
                               {"profile",
                                saved.is_object() ? Json{{"baselineAssessmentObserved", saved.value("baselineAssessmentObserved", Json())},
                                                         {"baselineAssessmentObservedAt",
                                                          saved.value("baselineAssessmentObservedAt", Json())}}
                                                  : Json(nullptr)}})
              << "\n";
    return 0;
}

} // namespace

void addRunCommands(std::vector<Command>& commands)
{
    commands.push_back({{"run"}, kRunUsage, runSession});
    commands.push_back({{"baseline"}, kBaselineUsage, runBaseline});
}

} // namespace nomeva::cli
