/*
 * Runs the voice answer from the first tap to the saved response, with fakes for the microphone
 * and the recogniser and the item presenter writing to the test's store. A first tap obtains the
 * microphone and posts "init"; after a "ready" message, another tap records until the scheduler
 * has advanced by kRecordingMs, and then "transcribe" is posted. The tests play the worker by
 * calling receive, whose "result" message turns into an answer. The microphone presenter shares
 * the item presenter's status line, so many checks read the outcome from there.
 */
#include "engine/microphone.h"

#include "../records/store_fixture.h"
#include "common/assets.h"
#include "common/paths.h"
#include "common/time.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <cmath>
#include <numbers>
#include <random>

namespace nomeva {
namespace {

using whisper::RecognitionMessage;
using whisper::RecognitionRequest;

// Each public switch picks a point of failure: present for a missing device, opens for a refusal
// in both probe and start, and fails for an exception when the recording is collected. Tests
// change them between taps on the same object.
class FakeCapture final : public AudioCapture {
public:
    bool available() const override { return present; }
    bool probe() override { return opens; }
    bool start() override
    {
        // Counted before the result is known, so a refused start is counted too.
        ++starts;
        return opens;
    }
    CapturedAudio stop() override
    {
        if (fails)
            throw std::runtime_error("registrazione interrotta");
        // Returns a copy, so the same clip can be collected more than once.
        return audio;
    }

    bool present = true;
    bool opens = true;
    bool fails = false;
    int starts = 0;
    CapturedAudio audio;
};

// Records requests without answering them. The presenter owns the recogniser, so the requests go
// to a list owned by the test, which can still be read afterwards and must outlive this object.
class FakeRecognizer final : public Recognizer {
public:
    explicit FakeRecognizer(std::vector<RecognitionRequest>& sent) : sent_(sent) {}
    void post(RecognitionRequest request) override { sent_.push_back(std::move(request)); }

private:
    std::vector<RecognitionRequest>& sent_;
};

RecognitionMessage message(std::string status, std::optional<double> progress = {}, std::string text = {})
{
    RecognitionMessage m;
    m.status = std::move(status);
    m.progress = progress;
    m.text = std::move(text);
    return m;
}

// A spoken-like clip: a 0.6 s voiced burst inside silence.
CapturedAudio burst(int rate, int channels = 1)
{
    // Three seconds of zeros, sized over all channels: 48000 Hz with 2 channels gives 288000
    // floats.
    CapturedAudio a{rate, channels, std::vector<float>(static_cast<std::size_t>(3 * rate * channels), 0.0f)};
    // The tone runs from second 1.0 to 1.6, at 16000 Hz from frame 16000 up to but not including
    // 25600. Samples are interleaved, and each channel gets the same value.
    for (int i = rate; i < rate + rate * 6 / 10; ++i)
        for (int c = 0; c < channels; ++c)
            a.samples[static_cast<std::size_t>(i * channels + c)] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 180.0 * i / rate));
    return a;
}

// Turns the level into a standard deviation by 10^(dbfs/20): -30 gives about 0.032 and -40 gives
// 0.01. The fixed seed makes the clip the same on each run, so the speech detector's verdict does
// not vary.
CapturedAudio whiteNoise(double dbfs)
{
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, static_cast<float>(std::pow(10.0, dbfs / 20.0)));
    CapturedAudio a{16000, 1, std::vector<float>(48000)};
    for (float& v : a.samples)
        v = gauss(random);
    return a;
}

class MicrophoneTest : public testing::StoreTest {
protected:
    // Builds a two-item naming session from the packed corpus. It is also called again inside a
    // test to put the exercise back to its start while the microphone presenter keeps its state.
    void SetUp() override
    {
        const auto asset = loadAsset("data/colfis_sample.json");
        const auto corpus = asset ? parseJson(asset->bytes) : std::nullopt;
        ASSERT_TRUE(corpus && corpus->is_array()) << "the corpus file is not packed";
        Json items = Json::array();
        // The items keep their corpus order; the tests that answer "cane" right after the start
        // rely on it being the first item.
        for (const auto& w : *corpus)
            if (w["word"] == "cane" || w["word"] == "pane")
                items.push_back(w);
        ASSERT_EQ(items.size(), 2u);
        // The profile has to be saved before begin, because the start chooses its status text from
        // the voice and access settings.
        useProfile("preferred");
        ExerciseRunState s;
        s.exerciseType = "naming";
        s.items = items;
        s.supportConfig = {{"type", "naming"}, {"band", "medio"}, {"itemCount", 2}, {"optionCount", 4},
                           {"autoCueOnLoad", 0}, {"accessProfileId", "standard-guided"}};
        s.session = {{"type", "naming"}, {"startedAt", toIsoTime(clock.nowMs())}, {"supportBand", "medio"},
                     {"pauseSuggestions", 0}, {"targetCount", 2}, {"quickPhraseEvents", Json::array()},
                     {"responses", Json::array()}};
        items_.begin(s);
    }

    void useProfile(const std::string& voice, const std::string& access = "standard-guided")
    {
        // An empty voice leaves the member out altogether, which is how the tests produce a
        // profile without a voice setting.
        Json p = {{"accessProfile", access}};
        if (!voice.empty())
            p["voiceSupport"] = voice;
        data.saveUserProfile(p);
    }

    // Microphone granted and the model ready.
    void makeReady()
    {
        // The first tap just prepares, so the "ready" message has to follow before a tap can
        // record. A failed ASSERT here returns from this helper, not from the test that called it.
        mic.tap();
        mic.receive(message("ready"));
        ASSERT_EQ(mic.recognitionState(), "ready");
    }

    // A recording through to the request sent to the worker (if any).
    void record(CapturedAudio audio)
    {
        // The clip is set before the tap because stop hands it over once the time has run out.
        // Advancing by kRecordingMs is what ends the recording; no real time passes.
        capture.audio = std::move(audio);
        mic.tap();
        scheduler.advance(kRecordingMs);
    }

    // Reads the pending session from the store, not from the presenter's memory, so a response
    // counts once it has been saved. With no pending session the result is an empty array.
    Json responses() { return data.getPendingSession().value_or(Json::object()).value("responses", Json::array()); }

    ExerciseRunState run;
    ItemPresenter items_{run, data, clock};
    FakeCapture capture;
    std::vector<RecognitionRequest> sent;
    int workersMade = 0;
    ManualScheduler scheduler;
    // Declared last because it refers to the items, the capture and the scheduler above. The
    // factory counts its calls, which lets tests check when a worker is created and that it is
    // reused.
    MicrophonePresenter mic{items_, capture,
                            [this] {
                                ++workersMade;
                                return std::make_unique<FakeRecognizer>(sent);
                            },
                            scheduler};
};

TEST_F(MicrophoneTest, ShowsEachRecognitionStateWithItsLabelAndStatus)
{
    struct Case {
        std::string voice, state;
        std::optional<double> progress;
        bool enabled;
        std::string label, status, tone;
    } cases[] = {
        {"preferred", "idle", {}, true, "Attiva voce", "Puoi usare la voce, ma se non aiuta torna senza problemi alla risposta scritta.", "info"},
        {"optional", "idle", {}, true, "Voce opzionale", "La risposta scritta resta la via principale. La voce si attiva solo se in questo momento può essere utile.", "info"},
        {"preferred", "loading", {}, false, "Preparazione voce...", "Scarico il modulo vocale solo per questo esercizio. Al primo utilizzo può richiedere un po'. Quando è pronto, tocca di nuovo il microfono per parlare.", "warning"},
        {"preferred", "loading", 41.6, false, "Preparazione voce...", "Scarico il modulo vocale (42%) solo per questo esercizio. Al primo utilizzo può richiedere un po'. Quando è pronto, tocca di nuovo il microfono per parlare.", "warning"},
        {"preferred", "ready", {}, true, "Tocca e parla", "Riconoscimento vocale pronto. Usalo solo se aiuta davvero il recupero, altrimenti continua a scrivere.", "info"},
        {"optional", "ready", {}, true, "Prova la voce", "Riconoscimento vocale pronto. Usalo solo se aiuta davvero il recupero, altrimenti continua a scrivere.", "info"},
        {"optional", "error", {}, true, "Riprova voce", "Il modulo vocale non è disponibile in questo momento. Puoi comunque continuare con l'inserimento manuale.", "error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice + " " + c.state);
        useProfile(c.voice);
        // A new presenter for each row starts from idle; the steps below then bring it to the
        // state the row names.
        MicrophonePresenter fresh{items_, capture, [this] { return std::make_unique<FakeRecognizer>(sent); }, scheduler};
        // With the microphone available, one tap is enough to reach "loading", and the "ready" and
        // "error" messages lead on from there.
        if (c.state != "idle")
            fresh.tap();
        // The progress is rounded for display: 41.6 must appear as 42%. Without a progress value,
        // the text leaves the percentage out.
        if (c.progress)
            fresh.receive(message("downloading", c.progress));
        if (c.state == "ready")
            fresh.receive(message("ready"));
        if (c.state == "error")
            fresh.receive(message("error"));
        // Requests the display explicitly, since the idle rows have neither tapped nor received a
        // message.
        fresh.showMicState();
        EXPECT_EQ(fresh.recognitionState(), c.state);
        EXPECT_TRUE(fresh.view().visible);
        EXPECT_EQ(fresh.view().enabled, c.enabled);
        EXPECT_FALSE(fresh.view().recording);
        EXPECT_EQ(fresh.view().label, c.label);
        EXPECT_EQ(fresh.view().status, (MessageLine{c.status, c.tone}));
        EXPECT_EQ(items_.view().status, fresh.view().status);
    }
}

TEST_F(MicrophoneTest, HiddenVoiceIsTheSameRuleForAvoidMissingAndAugmentativeProfiles)
{
    const std::string plain = "La risposta scritta resta la via principale in questo profilo iniziale. La voce è disattivata per evitare carico inutile.";
    const std::string augmentative = "Percorso aumentativo attivo: puoi indicare, scegliere o chiedere aiuto. La voce resta disattivata per ridurre carico e frustrazione.";
    struct Case {
        // The access profile outranks the voice setting: "preferred" is still hidden under
        // "high-support-augmentative", which also gets a text of its own.
        std::string voice, access, status;
    } cases[] = {{"avoid", "standard-guided", plain},
                 {"", "standard-guided", plain},
                 {"preferred", "high-support-augmentative", augmentative}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice + "/" + c.access);
        useProfile(c.voice, c.access);
        EXPECT_FALSE(voiceShown(items_.currentProfile()));
        mic.showMicState();
        EXPECT_FALSE(mic.view().visible);
        EXPECT_EQ(mic.view().status, (MessageLine{c.status, "info"}));
        // A tap on the hidden control must explain itself and stop there, without asking for the
        // microphone or posting a request.
        mic.tap();
        EXPECT_EQ(mic.view().status.text, "In questo profilo iniziale la voce resta disattivata. Prosegui con la risposta scritta.");
        EXPECT_FALSE(mic.granted());
        EXPECT_TRUE(sent.empty());
    }
    // The counterpart of the rows above: with "optional" and standard access the rule must show
    // the voice.
    useProfile("optional", "standard-guided");
    EXPECT_TRUE(voiceShown(items_.currentProfile()));
}

// The taps get one step further each time: no device, then a refused permission, then a granted
// one. A refusal must leave the presenter able to try again.
TEST_F(MicrophoneTest, FirstTapAsksForTheMicrophoneAndPreparesWithoutRecording)
{
    capture.present = false;
    mic.tap();
    EXPECT_EQ(mic.view().status, (MessageLine{"Il microfono non è disponibile su questo dispositivo o browser. Puoi continuare con la risposta scritta.", "error"}));
    EXPECT_EQ(mic.recognitionState(), "idle");

    capture.present = true;
    capture.opens = false;
    mic.tap();
    EXPECT_EQ(mic.view().status.text, "Permesso microfono non concesso. Puoi attivarlo dalle impostazioni, oppure continuare con la risposta scritta.");
    EXPECT_FALSE(mic.granted());
    // No worker is created until the permission has been given, so a refusal does not start
    // loading the model.
    EXPECT_EQ(workersMade, 0);

    capture.opens = true;
    mic.tap();
    EXPECT_TRUE(mic.granted());
    EXPECT_EQ(mic.recognitionState(), "loading");
    EXPECT_EQ(capture.starts, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "init");

    mic.tap(); // disabled while loading
    EXPECT_EQ(sent.size(), 1u);

    // An error re-enables the control, and the next tap posts a second "init" without calling the
    // factory again.
    mic.receive(message("error"));
    mic.tap(); // tries again with the same worker
    EXPECT_EQ(mic.recognitionState(), "loading");
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(workersMade, 1);
}

TEST_F(MicrophoneTest, PreparationFailsAfterThirtySilentSecondsButNotOnceAFileProgresses)
{
    mic.tap();
    // A report of 0.0 does not count as progress, so the time limit keeps running.
    mic.receive(message("downloading", 0.0));
    // Stops one millisecond short of the limit and then crosses it, which pins the exact moment of
    // failure.
    scheduler.advance(kPreparationLimitMs - 1);
    EXPECT_EQ(mic.recognitionState(), "loading");
    scheduler.advance(1);
    EXPECT_EQ(mic.recognitionState(), "error");
    EXPECT_EQ(mic.view().label, "Riprova voce");

    mic.tap();
    // Progress above zero lifts the limit for this preparation. The fall back to 0 must not bring
    // it back, even after ten times the limit.
    mic.receive(message("downloading", 1.0));
    mic.receive(message("downloading", 0.0)); // the next file starts over
    scheduler.advance(10 * kPreparationLimitMs);
    EXPECT_EQ(mic.recognitionState(), "loading");
    EXPECT_EQ(mic.progress(), 0);
    mic.receive(message("ready"));
    EXPECT_EQ(mic.recognitionState(), "ready");
}

TEST_F(MicrophoneTest, ThreeSecondsOfSpeechAreResampledTranscribedAndAnsweredByVoice)
{
    makeReady();
    // 48 kHz stereo makes both conversions necessary. The 288000 floats are 3 seconds, which at 16
    // kHz mono is 48000 samples; the check below allows the resampler 16 either way.
    capture.audio = burst(48000, 2);
    mic.tap();
    EXPECT_TRUE(mic.view().recording);
    EXPECT_EQ(mic.view().label, "Ascolto...");
    EXPECT_EQ(mic.view().status, (MessageLine{"Parla ora...", "info"}));
    mic.tap(); // a tap while recording does nothing
    EXPECT_EQ(capture.starts, 1);

    scheduler.advance(kRecordingMs);
    EXPECT_EQ(mic.view().status, (MessageLine{"Elaborazione vocale in corso...", "warning"}));
    // The first request is the "init" from makeReady, so the transcription is the second.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].type, "transcribe");
    EXPECT_NEAR(static_cast<double>(sent[1].audio.size()), 48000.0, 16.0);

    // The leading space, the capital and the full stop must not count against the answer: " Cane."
    // is accepted as correct.
    mic.receive(message("result", {}, " Cane."));
    EXPECT_FALSE(mic.view().recording);
    ASSERT_EQ(responses().size(), 1u);
    EXPECT_EQ(responses()[0]["inputMode"], "voice");
    EXPECT_EQ(responses()[0]["isCorrect"], true);
    EXPECT_TRUE(items_.view().nextVisible);
}

TEST_F(MicrophoneTest, ATranscriptArrivingAfterTheUserMovedOnIsDropped)
{
    struct Case {
        std::string name;
        std::function<void(ItemPresenter&)> moveOn;
    } cases[] = {
        {"skip", [](ItemPresenter& p) { p.skip("naming"); }},
        {"next", [](ItemPresenter& p) { p.skip("naming"); p.next("naming"); }},
        {"home", [](ItemPresenter& p) { p.earlyStop(); }},
        {"another exercise", [](ItemPresenter& p) {
             // The restarted exercise shows the same first item again, so comparing items would
             // not be enough to recognise the old transcript.
             ExerciseRunState again = p.state();
             again.session["responses"] = Json::array();
             p.begin(again);
         }},
    };
    // Once is enough for all rows: SetUp restarts the exercise, but the presenter and its loaded
    // model carry over.
    makeReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::size_t before = responses().size();
        record(burst(16000));
        c.moveOn(items_);
        // Moving on can itself add a response, for example through a skip, so the baseline is
        // taken after it and the late transcript must add nothing.
        const std::size_t afterMove = responses().size();
        // The text is the other word of the session, so accepting it after "next" could pass for
        // an answer to the item now shown.
        mic.receive(message("result", {}, "pane"));
        EXPECT_EQ(responses().size(), afterMove);
        EXPECT_GE(afterMove, before);
        EXPECT_EQ(mic.recognitionState(), "ready");
    }
}

TEST_F(MicrophoneTest, SilenceNoiseAndNoSpeechTranscriptsAreAnEmptyAnswer)
{
    makeReady();
    const std::string heardNothing = "Non ho sentito nessuna parola. Riprova oppure scrivi la risposta.";
    // Both clips are judged before anything is posted, so the request count must not move. An
    // empty answer also costs no attempt, and the item stays as it was.
    for (const CapturedAudio& quiet : {CapturedAudio{16000, 1, std::vector<float>(48000, 0.0f)}, whiteNoise(-30.0)}) {
        const std::size_t requests = sent.size();
        record(quiet);
        EXPECT_EQ(sent.size(), requests) << "a quiet clip reached the recogniser";
        EXPECT_EQ(items_.view().status, (MessageLine{heardNothing, "warning"}));
        EXPECT_TRUE(responses().empty());
        EXPECT_EQ(items_.view().attempts, 0);
    }
    record(burst(16000));
    // The clip itself passes the level check and the text looks like ordinary speech; the 0.9
    // no-speech probability is what makes the transcript empty.
    RecognitionMessage ghost = message("result", {}, "Grazie a tutti.");
    ghost.noSpeechProbability = 0.9;
    mic.receive(ghost);
    EXPECT_EQ(items_.view().status, (MessageLine{heardNothing, "warning"}));
    EXPECT_TRUE(responses().empty());

    record(burst(16000));
    // Here no probability is given: text made of spaces counts as nothing heard by itself.
    mic.receive(message("result", {}, "   "));
    EXPECT_EQ(items_.view().status.text, heardNothing);
    EXPECT_TRUE(responses().empty());
}

TEST_F(MicrophoneTest, SpeechLevelSeparatesSpeechFromSilenceAndSteadyNoise)
{
    // The burst goes through the conversion first, while the noise clips are already 16 kHz mono
    // and are passed as they are.
    EXPECT_TRUE(speechHeard(toSpeechSamples(burst(16000))));
    EXPECT_FALSE(speechHeard(std::vector<float>(48000, 0.0f)));
    EXPECT_FALSE(speechHeard(whiteNoise(-30.0).samples));
    EXPECT_FALSE(speechHeard({}));
    // Speech must still be found over a noise floor: the burst has an RMS of about 0.21 and the
    // noise 0.01, a distance of roughly 26 dB.
    CapturedAudio noisySpeech = burst(16000);
    const CapturedAudio noise = whiteNoise(-40.0);
    for (std::size_t i = 0; i < noisySpeech.samples.size(); ++i)
        noisySpeech.samples[i] += noise.samples[i];
    EXPECT_TRUE(speechHeard(noisySpeech.samples));
}

TEST_F(MicrophoneTest, UnusableRecordingsAreAProcessingFailureThatKeepsTheModelReady)
{
    makeReady();
    CapturedAudio nan = burst(16000);
    nan.samples[100] = std::nanf("");
    // In order: no sample rate, no channels, no samples, a single NaN in an otherwise good clip,
    // and one sample more than the longest recording accepted.
    const CapturedAudio cases[] = {
        {0, 1, std::vector<float>(48000, 0.1f)},
        {16000, 0, std::vector<float>(48000, 0.1f)},
        {16000, 1, {}},
        nan,
        {16000, 1, std::vector<float>(static_cast<std::size_t>(16000 * kMaxRecordingSeconds) + 1, 0.1f)},
    };
    for (const CapturedAudio& bad : cases) {
        const std::size_t requests = sent.size();
        record(bad);
        EXPECT_EQ(sent.size(), requests);
        EXPECT_EQ(mic.view().status, (MessageLine{"Non sono riuscito a elaborare l'audio. Riprova o usa la risposta scritta.", "error"}));
        // The failure belongs to the clip and not to the model, so the next recording needs no new
        // preparation.
        EXPECT_EQ(mic.recognitionState(), "ready");
        EXPECT_FALSE(mic.view().recording);
    }
    // Now stop itself throws while the scheduler is advancing. The exception must be caught there
    // and end in the same message as an unusable clip.
    capture.fails = true;
    record(burst(16000));
    EXPECT_EQ(mic.view().status.text, "Non sono riuscito a elaborare l'audio. Riprova o usa la risposta scritta.");
}

TEST_F(MicrophoneTest, AMicrophoneThatWillNotOpenForARecordingIsNoLongerGranted)
{
    makeReady();
    // Permission was given in makeReady and is lost afterwards, so it is start that fails here and
    // not the probe.
    capture.opens = false;
    mic.tap();
    EXPECT_FALSE(mic.granted());
    EXPECT_EQ(mic.view().status, (MessageLine{"Non riesco ad accedere al microfono. Puoi continuare con la risposta scritta.", "error"}));
    // The label is still the one for a ready model, because losing the microphone does not unload
    // it.
    EXPECT_EQ(mic.view().label, "Tocca e parla");
    EXPECT_FALSE(mic.view().recording);
}

// Starts the same naming session again, as a new start of the exercise would.
void restart(ItemPresenter& items, int autoCue = 0)
{
    ExerciseRunState again = items.state();
    again.session["responses"] = Json::array();
    // Written on each restart because the state is copied from the running exercise and would
    // otherwise carry over an earlier value.
    again.supportConfig["autoCueOnLoad"] = autoCue;
    items.begin(again);
}

TEST_F(MicrophoneTest, ANamingStartTellsWhichAnswerChannelsAreOpen)
{
    struct Case {
        std::string voice, access;
        bool shown;
        std::string status;
    } cases[] = {
        {"avoid", "standard-guided", false, "La risposta scritta resta la via principale in questo profilo iniziale. La voce è disattivata per evitare carico inutile."},
        {"", "standard-guided", false, "La risposta scritta resta la via principale in questo profilo iniziale. La voce è disattivata per evitare carico inutile."},
        {"preferred", "high-support-augmentative", false, "Percorso aumentativo attivo: puoi indicare il simbolo giusto, chiedere aiuto o scrivere solo se utile. La voce resta disattivata per ridurre frustrazione."},
        {"preferred", "standard-guided", true, "Puoi usare la voce, ma se non aiuta torna senza problemi alla risposta scritta."},
        {"optional", "standard-guided", true, "La risposta scritta resta la via principale. La voce si attiva solo se in questo momento può essere utile."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice + "/" + c.access);
        useProfile(c.voice, c.access);
        // The loop never calls the microphone presenter directly: starting the exercise must by
        // itself update both its visibility and the shared status line.
        restart(items_);
        EXPECT_EQ(mic.view().visible, c.shown);
        EXPECT_EQ(items_.view().status, (MessageLine{c.status, "info"}));
        EXPECT_EQ(items_.view().itemIndex, 0);
    }

    // A protected start's first cue speaks over the channels.
    useProfile("optional");
    restart(items_, 1);
    EXPECT_THAT(items_.view().status.text, ::testing::StartsWith("Partenza protetta"));

    // A loaded model is still there when voice comes back: the start says it is ready.
    makeReady();
    restart(items_);
    EXPECT_EQ(items_.view().status.text, "Riconoscimento vocale pronto. Usalo solo se aiuta davvero il recupero, altrimenti continua a scrivere.");
    // Starting with voice turned off puts the recognition state back to idle, even though the
    // model had been ready.
    useProfile("avoid");
    restart(items_);
    EXPECT_EQ(mic.recognitionState(), "idle");
    useProfile("optional");
    restart(items_);
    const std::size_t requests = sent.size();
    // Once voice is allowed again, the tap goes through loading with a new "init" request. The
    // worker is kept, so the factory's count stays at one.
    mic.tap();
    EXPECT_EQ(mic.recognitionState(), "loading");
    EXPECT_EQ(sent.size(), requests + 1);
    mic.receive(message("ready"));
    EXPECT_EQ(mic.recognitionState(), "ready");
    EXPECT_EQ(workersMade, 1);
}

TEST_F(MicrophoneTest, LeavingTheScreenStopsTheRecordingAndDropsItsTranscript)
{
    makeReady();
    const std::size_t requests = sent.size();
    capture.audio = burst(16000);
    mic.tap();
    ASSERT_TRUE(mic.view().recording);
    mic.leave(); // Home while recording
    EXPECT_FALSE(mic.view().recording);
    EXPECT_EQ(mic.recognitionState(), "ready");
    // Lets the time of the abandoned recording run out, to show that its end no longer leads to a
    // transcription.
    scheduler.advance(kRecordingMs);
    EXPECT_EQ(sent.size(), requests) << "nothing recorded is sent";

    // Home while the transcript is on its way: it arrives for an item still open, and is dropped.
    record(burst(16000));
    // Confirms that the request really went out; otherwise the result below would have nothing to
    // belong to and the check would prove little.
    ASSERT_EQ(sent.size(), requests + 1);
    mic.leave();
    mic.receive(message("result", {}, "cane"));
    EXPECT_EQ(items_.view().attempts, 0);
    EXPECT_FALSE(items_.view().itemClosed);
    EXPECT_TRUE(responses().empty());

    // Back on the screen the next recording answers as usual.
    record(burst(16000));
    mic.receive(message("result", {}, "cane"));
    ASSERT_EQ(responses().size(), 1u);
    EXPECT_EQ(responses()[0]["inputMode"], "voice");
}

TEST_F(MicrophoneTest, ALateWorkerMessageDoesNotWriteOnAnotherExercise)
{
    mic.tap();
    ASSERT_EQ(mic.recognitionState(), "loading");
    ExerciseRunState writing = items_.state();
    writing.exerciseType = "writing";
    writing.session["type"] = "writing";
    writing.session["responses"] = Json::array();
    // Switches to a writing exercise while the model is still loading, so the messages below
    // arrive on a screen that has its own status text.
    items_.begin(writing);
    const MessageLine shown = items_.view().status;
    EXPECT_EQ(shown, (MessageLine{"Guarda lo stimolo e scrivi la parola corrispondente.", "info"}));
    mic.receive(message("downloading", 50.0));
    mic.receive(message("ready"));
    // The messages still move the model to "ready"; what they must not do is replace the text of
    // the writing exercise.
    EXPECT_EQ(mic.recognitionState(), "ready");
    EXPECT_EQ(items_.view().status, shown);
}

TEST_F(MicrophoneTest, AStoreFailureOnAVoiceAnswerIsShownOnTheStatusLine)
{
    makeReady();
    // A second connection adds a trigger that rejects inserts of the pending session and leaves
    // other keys alone. The trigger is stored in the database file, so it stays in force after
    // this connection is closed.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(pathToUtf8(dir.path() / kStoreFileName).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER full_disk BEFORE INSERT ON nomeva_store WHEN NEW.key = 'pending_session' "
                           "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    record(burst(16000));
    // The store's error must not escape from receive: the answer is accepted first, and the
    // failure then shows up as a status text.
    EXPECT_NO_THROW(mic.receive(message("result", {}, "cane")));
    EXPECT_TRUE(items_.view().itemClosed) << "the answer still counts on screen";
    EXPECT_EQ(items_.state().session["responses"].size(), 1u) << "and stays in the session in hand";
    EXPECT_EQ(items_.view().status.state, "error");
    EXPECT_THAT(items_.view().status.text, ::testing::StartsWith("Progressi non salvati: "));
    // Both presenters must show the same error, so the microphone's own text does not hide the
    // failed save.
    EXPECT_EQ(mic.view().status, items_.view().status);
}

} // namespace
} // namespace nomeva
