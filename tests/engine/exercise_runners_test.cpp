/*
 * Drives whole exercise sessions through the presenter and checks what the screen shows and what
 * ends up in storage. A test plans a run, adjusts its configuration, begins it and then taps, asks
 * for help, skips or moves on, reading the view after each step. A shared script walks the
 * option-based exercises through the same three items and an early stop, while the feature
 * exercise has its own walk. The assisted reading tests add a manually advanced scheduler, so
 * highlight timing is checked to the millisecond. Handlers are named with an exercise type, and
 * calls that do not fit the open session must change nothing.
 */
#include "presenter_fixture.h"

#include "content/assisted_reading.h"
#include "content/features.h"
#include "content/scenarios.h"
#include "engine/distractor_options.h"
#include "engine/item_speech.h"
#include "speech/speech.h"

#include <set>

namespace nomeva {
namespace {

using namespace testing_presenter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Taps take a string key, while ids come in two kinds: a number such as 12 becomes "12", and a
// text id such as "take-medicine" is used as it is. The option must have an id.
std::string keyOf(const Json& option)
{
    const Json& id = option["id"];
    return id.is_string() ? id.get<std::string>() : std::to_string(id.get<long long>());
}

// Adds a way to find a right or wrong option without knowing the shuffled order, and a scripted
// run shared by several exercise types. Both read the live state, so a key has to be fetched again
// after moving to another item.
class RunnerTest : public PresenterTest {
protected:
    // The key of the option laid out for the item that is (or is not) the right one.
    std::string optionKey(bool right)
    {
        const Json& target = state.items[static_cast<std::size_t>(state.itemIndex)];
        for (const auto& option : state.options) {
            // Options with an isCorrect flag are judged by it. Picture options are corpus words
            // without the flag, so they are right when their id is the target's.
            const bool isRight = option.contains("isCorrect") ? option["isCorrect"].get<bool>()
                                                              : option["id"] == target["id"];
            if (isRight == right)
                return keyOf(option);
        }
        // A fatal assertion cannot be used in a function that returns a value, so this records the
        // failure and the empty key lets the test carry on.
        ADD_FAILURE() << "no " << (right ? "right" : "wrong") << " option";
        return {};
    }

    // correct; wrong then correct; two cues and a skip; then the early stop closes the session.
    Json scriptedRun(const std::string& type)
    {
        // Needs a session that has just begun, with at least four items: three are finished here
        // and the fourth must still be open for the early stop.
        presenter.tapOption(type, optionKey(true));
        EXPECT_TRUE(view().itemClosed);
        EXPECT_EQ(view().response["attempts"], 1);
        presenter.next(type);

        // Fetched after moving on, since the options on screen now belong to the second item.
        const std::string wrong = optionKey(false);
        presenter.tapOption(type, wrong);
        EXPECT_FALSE(view().itemClosed);
        EXPECT_EQ(markOf(view().options, wrong), "wrong");
        presenter.tapOption(type, optionKey(true));
        // Both taps count as attempts, one wrong and one right, but just the wrong one is kept as
        // a mistake.
        EXPECT_EQ(view().response["attempts"], 2);
        EXPECT_EQ(view().response["mistakes"].size(), 1u);
        presenter.next(type);

        // Two cues before the skip: the response must keep the number used even though no option
        // was chosen.
        presenter.help(type);
        presenter.help(type);
        EXPECT_EQ(view().cueArea.state, "active");
        presenter.skip(type);
        EXPECT_EQ(view().response["cuesUsed"], 2);
        EXPECT_EQ(view().response["skipped"], true);
        presenter.next(type);

        // The fourth item is open and unanswered, so the stored session ends up with three
        // responses.
        presenter.earlyStop();
        EXPECT_EQ(view().screen, "session-summary");
        // The pending copy must be gone once the session is stored, or the finished run would
        // still look unfinished.
        EXPECT_EQ(pending(), nullptr);
        const Json stored = storedSessions();
        EXPECT_EQ(stored.size(), 1u);
        // The size check above does not stop the function, so an empty list is handled here before
        // the first element is read.
        return stored.empty() ? Json(nullptr) : stored[0];
    }
};

TEST_F(RunnerTest, ComprehensionRunFromFirstTapToTheStoredSession)
{
    presenter.begin(planned("comprehension", wordsNamed({"cane", "pane", "sole", "casa"})));
    EXPECT_EQ(view().screen, "exercise-comprehension");
    EXPECT_EQ(view().options.size(), 4u);
    EXPECT_EQ(view().errorLog, "Errori: 0");
    EXPECT_EQ(view().audioLabel, "🔊 Ascolta stimolo");
    EXPECT_FALSE(view().caregiver.visible) << "a standard user in band medio gets no panel";
    EXPECT_THAT(view().prompt.label, StartsWith("Modalità: "));
    EXPECT_EQ(view().header.stimulusField, "Area: Animali");
    EXPECT_THAT(view().header.levelContext, StartsWith("Distrattori concreti e molto distinti."));

    // Played before the script starts, because the script moves to other items and their prompts.
    presenter.playStimulus("comprehension");
    const std::string spoken = state.prompt["speechText"].get<std::string>();
    EXPECT_THAT(view().spoken, ElementsAre(spoken));

    const Json session = scriptedRun("comprehension");
    ASSERT_EQ(session["responses"].size(), 3u);
    // An item solved at the second attempt still counts as correct; the skipped one is marked
    // separately.
    EXPECT_EQ(session["responses"][1]["isCorrect"], true);
    EXPECT_EQ(session["responses"][2]["skipped"], true);
    // The mode is drawn at random for each item, so the test accepts any of the three.
    for (const auto& r : session["responses"])
        EXPECT_THAT(r["promptMode"].get<std::string>(), ::testing::AnyOf("word", "definition", "sentence"));
    // The second item had a single wrong tap, which gives a single error pattern.
    EXPECT_EQ(session["responses"][1]["errorPatterns"].size(), 1u);
}

TEST_F(RunnerTest, AWrongTapCountsTheErrorsAndTheAudioStillWorksAfterTheClose)
{
    presenter.begin(planned("comprehension", wordsNamed({"cane"})));
    // The session holds one word, so the wrong options have to come from outside its own items.
    const std::string wrong = optionKey(false);
    presenter.tapOption("comprehension", wrong);
    EXPECT_EQ(view().errorLog, "Errori: 1");
    presenter.tapOption("comprehension", optionKey(true));
    // Still one: the right tap closes the item without touching the error counter.
    EXPECT_EQ(view().errorLog, "Errori: 1");
    presenter.playStimulus("comprehension");
    EXPECT_EQ(view().spoken.size(), 1u) << "the stimulus can be heard again after the close";
}

TEST_F(RunnerTest, PromptModesFollowLevelBandAndTheSentenceSwitch)
{
    const Json cane = wordNamed("cane");
    // A fixed seed keeps the draws the same from run to run, so the test does not pass or fail by
    // chance.
    SystemRandom random(3);
    std::set<std::string> seen;
    const Json medio = {{"band", "medio"}, {"allowSentencePrompt", false}};
    // One draw shows one mode; repeating it 200 times gives every mode that can come up a good
    // chance of being seen, while a forbidden one would break the comparison.
    for (int i = 0; i < 200; ++i)
        seen.insert(chooseComprehensionPrompt(cane, 3, medio, random).mode);
    EXPECT_EQ(seen, (std::set<std::string>{"definition", "word"})) << "no sentence when it is not allowed";

    // Needed because both loops share the set: "definition" from the comprehension draws would
    // otherwise look like a reading mode.
    seen.clear();
    for (int i = 0; i < 200; ++i)
        seen.insert(chooseReadingPrompt(cane, 1, Json{{"band", "elevato"}}, random).mode);
    // This configuration does not mention allowSentencePrompt, yet sentences still turn up.
    // Definitions do not.
    EXPECT_EQ(seen, (std::set<std::string>{"word", "sentence"}));
    const Prompt word = chooseReadingPrompt(cane, 1, Json{{"allowSentencePrompt", false}}, random);
    EXPECT_EQ(word.visibleText, "CANE");
    EXPECT_FALSE(word.speechText) << "a written word has no spoken text";
    EXPECT_EQ(word.label, "Modalità: parola scritta");

    // Only an id and a word, so there is no text for the other modes to show.
    Json bare = {{"id", 9999}, {"word", "zzz"}};
    EXPECT_EQ(chooseComprehensionPrompt(bare, 3, Json::object(), random).mode, "word")
        << "a word without definition or cue falls back to the word";
}

TEST_F(RunnerTest, AReadingWordPromptSpeaksTheCapitalisedWord)
{
    // Not const: the configuration is changed before the run is moved into the presenter, and it
    // must not be used after that.
    auto run = planned("reading", wordsNamed({"cane", "pane", "sole", "casa"}));
    run.supportConfig["allowSentencePrompt"] = false;
    run.suggestedLevel = 1;
    presenter.begin(std::move(run));
    // Level 1 without sentences leaves the word prompt only.
    EXPECT_EQ(view().prompt.mode, "word");
    EXPECT_THAT(view().prompt.words, ElementsAre("CANE"));
    EXPECT_EQ(view().audioLabel, "🔊 Ascolta lo stimolo");
    EXPECT_TRUE(view().stopSpeech) << "every reading item starts by stopping speech";
    presenter.playStimulus("reading");
    // The prompt has no spoken text of its own, so playing it falls back to the word as shown, in
    // capitals.
    EXPECT_THAT(view().spoken, ElementsAre("CANE"));
    EXPECT_TRUE(view().readAlong.empty());
    EXPECT_FALSE(view().assist.visible);

    // Listening is not an attempt, so the script can still start on the first item and find one
    // attempt after its first tap.
    const Json session = scriptedRun("reading");
    EXPECT_EQ(session["responses"][0]["promptMode"], "word");
    EXPECT_EQ(session["readingMode"], "standard");
}

// Connects the presenter to a real Speech object with a recording target and a scheduler moved by
// hand. Each read-along step notes the highlighted word index, so a test can compare the whole
// sequence.
class AssistedReadingTest : public RunnerTest {
protected:
    // The ids must exist, because the lookup result is dereferenced directly. The run is planned
    // as ordinary reading and then switched to assisted in two places: the run's flag and the
    // session's reading mode.
    void beginAssisted(std::initializer_list<const char*> ids)
    {
        Json items = Json::array();
        for (const char* id : ids)
            items.push_back(prepareAssistedReadingItem(*findAssistedReadingItem(id)));
        auto run = planned("reading", items);
        run.assistedReadingActive = true;
        run.session["readingMode"] = "assisted";
        run.supportConfig["accessProfileId"] = "oral-output-limited";
        // Set below the three answers an assisted item has, to show that this setting does not cut
        // them down.
        run.supportConfig["optionCount"] = 2;
        presenter.begin(std::move(run));
    }
    void play()
    {
        // Hands the current view to the speech layer. The callback runs when the highlight changes
        // and stores the index, with -1 standing for no word.
        playItemSpeech(presenter, speech, [this] { highlights.push_back(view().prompt.highlight); });
    }

    ManualScheduler scheduler;
    RecordingSpeechTarget target;
    // Declared after the target and the scheduler because it is built from them; members are also
    // destroyed in reverse order, so both are still there when it goes.
    Speech speech{target, scheduler};
    std::vector<int> highlights;
};

// The timing for "Bevi acqua.": the first word lights up at 0 ms, the second at 740 ms, and the
// highlight is cleared at 2330 ms. The test stops one millisecond short of a step and then crosses
// it, so a shift in either direction is caught.
TEST_F(AssistedReadingTest, ReadAlongHighlightsWordByWordAndAPressRestartsIt)
{
    beginAssisted({"assist-reading-water", "assist-reading-medicine"});
    EXPECT_EQ(view().options.size(), 3u) << "all three text answers, whatever the option count";
    EXPECT_EQ(view().prompt.label, "Modalità: lettura assistita");
    EXPECT_THAT(view().prompt.words, ElementsAre("Bevi", "acqua."));
    EXPECT_EQ(view().audioLabel, "🔊 Leggi con evidenziazione");
    EXPECT_EQ(view().header.stimulusMode, "Azione guidata");
    EXPECT_THAT(view().header.stageBanner, HasSubstr(" Modalità attiva: lettura assistita caregiver-friendly."));
    EXPECT_EQ(view().status.text, getSentenceKindTexts("action").status);
    EXPECT_TRUE(view().assist.visible);
    EXPECT_EQ(view().assist.emoji, "💧");
    EXPECT_EQ(view().assist.medicationNote, "");

    presenter.playStimulus("reading");
    play();
    EXPECT_THAT(target.spoken(), ElementsAre("Bevi acqua."));
    EXPECT_EQ(state.session["readingAssistAudioUses"], 1);
    // The use is saved at once, so the count survives even if the session is left before an
    // answer.
    EXPECT_EQ(pending()["readingAssistAudioUses"], 1) << "kept before any answer";
    scheduler.advance(0);
    EXPECT_THAT(highlights, ElementsAre(0));
    // At 739 ms the second word is not due yet; the next millisecond brings it.
    scheduler.advance(739);
    EXPECT_THAT(highlights, ElementsAre(0));
    scheduler.advance(1);
    EXPECT_THAT(highlights, ElementsAre(0, 1));
    // Brings the clock to 1740 ms, with the clearing step of the first press still 590 ms away.
    scheduler.advance(1000);
    presenter.playStimulus("reading"); // at 1740 ms: the run starts again
    play();
    EXPECT_EQ(state.session["readingAssistAudioUses"], 2);
    scheduler.advance(0);
    EXPECT_THAT(highlights, ElementsAre(0, 1, 0)) << "the clearing step of the first press was cancelled";
    // 2329 ms after the second press, past the moment when the first run would have cleared the
    // highlight. No -1 may appear yet.
    scheduler.advance(2329);
    EXPECT_THAT(highlights, ElementsAre(0, 1, 0, 1));
    // Now 2330 ms after the second press, so its own clearing step fires.
    scheduler.advance(1);
    EXPECT_THAT(highlights, ElementsAre(0, 1, 0, 1, -1));
    EXPECT_EQ(speech.pendingReadAlongSteps(), 0u);

    // Leaving mid-run: the next item stops speech and nothing more is highlighted.
    presenter.playStimulus("reading");
    play();
    // The third press adds a sixth entry, the first word again, and leaves its later steps
    // waiting.
    scheduler.advance(0);
    presenter.tapOption("reading", "take-medicine"); // not an option of this item
    EXPECT_EQ(view().attempts, 0);
    presenter.skip("reading");
    presenter.next("reading");
    // The new item asks for speech to stop, and this call passes that on, which removes the steps
    // still waiting from the third press.
    play();
    EXPECT_EQ(speech.pendingReadAlongSteps(), 0u);
    // Well beyond the 2330 ms a full run takes, so a leftover step would have fired by now and
    // made the list longer than six.
    scheduler.advance(5000);
    EXPECT_EQ(highlights.size(), 6u);
    EXPECT_EQ(view().assist.medicationNote,
              "Questo esercizio usa parole legate ai farmaci solo come pratica linguistica. L'assunzione di farmaci "
              "segue sempre e solo la prescrizione del medico.");
    EXPECT_EQ(view().assist.emoji, "💊");
}

TEST_F(AssistedReadingTest, AssistedRunRecordsTheTextAnswersAndTheReadAlongUses)
{
    // Four items, because the script finishes three and stops on the fourth.
    beginAssisted({"assist-reading-water", "assist-reading-bathroom", "assist-reading-door-closed",
                   "assist-reading-bar-opens"});
    presenter.playStimulus("reading");
    const Json session = scriptedRun("reading");
    // Played once before the script, and nothing in the script plays again.
    EXPECT_EQ(session["readingAssistAudioUses"], 1);
    EXPECT_EQ(session["responses"][0]["answer"], "Bere acqua");
    // The second item is the one the script answers wrongly first, so its response carries the
    // error pattern.
    EXPECT_EQ(session["responses"][1]["errorPatterns"][0]["primary"], "comprensione non ancora centrata");
    EXPECT_EQ(session["responses"][0]["promptMode"], "assisted");
}

TEST_F(RunnerTest, FunctionalRunShowsTheScenarioDropsWrongOptionsAndFinishes)
{
    const Json water = *findFunctionalScenario("daily-water-request");
    // The same scenario three times: repeated items are kept as separate ones, and the text and
    // options are known in advance.
    auto run = planned("functional", Json::array({water, water, water}));
    // Fewer than the scenario offers, so at least one option is left out; the check on the dropped
    // id below relies on that.
    run.supportConfig["optionCount"] = 3;
    presenter.begin(std::move(run));
    EXPECT_EQ(view().header.itemCounter, "Scenario 1 di 3");
    EXPECT_EQ(view().header.scenarioTitle, water["title"]);
    EXPECT_EQ(view().header.stageBanner, "Percorso: pratica funzionale locale.");
    EXPECT_THAT(view().header.levelContext,
                StartsWith("Richieste brevi e scelte linguistiche utili in contesto quotidiano."));
    EXPECT_EQ(view().options.size(), 3u);
    // Leaving options out must not remove the right one, so exactly one of the three shown has to
    // be correct.
    int right = 0;
    for (const auto& o : state.options)
        right += o["isCorrect"].get<bool>() ? 1 : 0;
    EXPECT_EQ(right, 1);
    EXPECT_EQ(view().status.text, "Scegli la frase più utile per il contesto descritto.");
    EXPECT_EQ(view().audioLabel, "🔁 Ripeti scenario");
    EXPECT_TRUE(view().errorLog.empty()) << "the functional screen has no error counter";

    presenter.playStimulus("functional");
    // The scenario is spoken as title, context and question, joined by a full stop and a space.
    EXPECT_THAT(view().spoken, ElementsAre(water["title"].get<std::string>() + ". " + water["context"].get<std::string>()
                                           + ". " + water["question"].get<std::string>()));
    EXPECT_EQ(view().status.text, "Scenario ripetuto. Scegli la frase più utile nel contesto.");

    // Looks for an option that belongs to the scenario but is not on screen. The empty result
    // means all were shown, and the assertion after it then ends the test.
    const std::string dropped = [&] {
        for (const auto& o : water["options"]) {
            bool shown = false;
            for (const auto& s : state.options)
                shown = shown || s["id"] == o["id"];
            if (!shown)
                return o["id"].get<std::string>();
        }
        return std::string();
    }();
    ASSERT_FALSE(dropped.empty());
    // The key is real for this scenario, so the tap is refused because the option is not displayed
    // and not because the id is unknown.
    presenter.tapOption("functional", dropped);
    EXPECT_EQ(view().attempts, 0) << "an option that is not shown cannot be chosen";

    presenter.tapOption("functional", optionKey(false));
    presenter.tapOption("functional", optionKey(true));
    presenter.next("functional");
    presenter.help("functional");
    presenter.skip("functional");
    presenter.next("functional");
    presenter.tapOption("functional", optionKey(true));
    EXPECT_EQ(view().nextLabel, "Prossimo ▶");
    // Moving on from the last item closes and stores the session, with no early stop needed.
    presenter.next("functional");
    EXPECT_EQ(view().screen, "session-summary");
    const Json stored = storedSessions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["responses"].size(), 3u);
    EXPECT_EQ(stored[0]["responses"][0]["attempts"], 2);
    EXPECT_EQ(stored[0]["responses"][1]["cuesUsed"], 1);
}

TEST_F(RunnerTest, FunctionalScriptedRunWithEarlyStop)
{
    // Takes the first four scenarios, as many as the script needs.
    std::vector<Json> scenarios;
    for (const auto& s : getFunctionalScenarios())
        if (scenarios.size() < 4)
            scenarios.push_back(s);
    presenter.begin(planned("functional", Json(scenarios)));
    const Json session = scriptedRun("functional");
    EXPECT_EQ(session["responses"][0]["promptMode"], "scenario");
}

// Each of the six features is revealed and then left with nextFeature; only after that does the
// word field accept an answer. The four words cover a complete walk, a skip after one reveal, a
// wrong then right answer, and an item still open at the early stop.
TEST_F(RunnerTest, SfaWalksTheSixFeaturesBeforeTheWord)
{
    presenter.begin(planned("sfa", wordsNamed({"caffè", "sapone", "cane", "pane"})));
    // Read just before the first handler call; later checks ask view() again, since handlers
    // change what it shows.
    const SfaView& sfa = view().sfa;
    ASSERT_EQ(sfa.cards.size(), 6u);
    // The feature set is keyed by dimension id, so the first card must show the entry of the first
    // dimension.
    const Json& features = getFeatureSet("caffè", "cibo");
    EXPECT_EQ(sfa.cards[0].answer, features[getSfaDimensions()[0].id]);
    EXPECT_TRUE(sfa.cards[0].active);
    EXPECT_EQ(sfa.dimensionLabel, getSfaDimensions()[0].label);
    EXPECT_FALSE(view().answerEnabled);
    EXPECT_EQ(view().medicationNote, "");
    EXPECT_EQ(view().header.itemCounter, "Elemento 1 di 4");

    presenter.submitAnswer("sfa", "caffè");
    EXPECT_EQ(view().attempts, 0) << "the word waits for the six features";
    presenter.nextFeature();
    EXPECT_EQ(view().sfa.featureIndex, 0) << "next only after a reveal";
    presenter.revealFeature();
    EXPECT_TRUE(view().sfa.cards[0].revealed);
    EXPECT_FALSE(view().sfa.cards[0].active);
    EXPECT_TRUE(view().sfa.nextDimensionVisible);
    // A second reveal of the same feature is ignored; counting it would inflate the cues in the
    // stored response.
    presenter.revealFeature();
    EXPECT_EQ(view().cuesUsed, 1) << "one reveal per feature";
    presenter.nextFeature();
    EXPECT_TRUE(view().sfa.cards[1].active);
    // Covers the remaining five features, indexes 1 to 5. With the first one that makes six
    // reveals, the number of cues expected below.
    for (int i = 1; i < 6; ++i) {
        presenter.revealFeature();
        presenter.nextFeature();
    }
    EXPECT_TRUE(view().sfa.answerPhase);
    EXPECT_EQ(view().sfa.dimensionLabel, "Tutte le caratteristiche mostrate");
    EXPECT_EQ(view().sfa.dimensionPrompt, "Ora prova a dire o scrivere la parola.");
    EXPECT_TRUE(view().answerEnabled);
    // Typed without the accent on purpose: it must still be accepted as caffè.
    presenter.submitAnswer("sfa", "caffe");
    EXPECT_TRUE(view().itemClosed);
    EXPECT_EQ(view().response["cuesUsed"], 6);
    EXPECT_EQ(view().response["inputMode"], "sfa");
    presenter.next("sfa");

    // A field of personal care always shows the medicines note; a skip after one reveal.
    EXPECT_EQ(view().medicationNote,
              "Questo esercizio usa parole legate ai farmaci solo come pratica linguistica. L'assunzione di farmaci "
              "segue sempre e solo la prescrizione del medico.");
    // One reveal is enough here, because a skip does not wait for the six features as an answer
    // does.
    presenter.revealFeature();
    presenter.skip("sfa");
    EXPECT_EQ(view().response["cuesUsed"], 1);
    EXPECT_EQ(view().response["attempts"], 0);
    EXPECT_FALSE(view().sfa.revealVisible);
    EXPECT_FALSE(view().sfa.nextDimensionVisible);
    // Both handlers are tried on the closed item: neither may reveal more or add a cue to the
    // recorded one.
    presenter.nextFeature();
    presenter.revealFeature();
    EXPECT_EQ(view().cuesUsed, 1) << "a closed item takes no more reveals";
    presenter.next("sfa");

    // wrong, wrong then right
    walkFeatures();
    presenter.submitAnswer("sfa", "gatto");
    EXPECT_EQ(view().feedback, (MessageLine{"Non ancora. Riprova guardando le caratteristiche.", "error"}));
    presenter.submitAnswer("sfa", "cane");
    EXPECT_EQ(view().response["attempts"], 2);
    presenter.next("sfa");
    // Three items are done and the fourth is open, so the session has to be closed early to be
    // stored.
    presenter.earlyStop();
    const Json stored = storedSessions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["responses"].size(), 3u);
}

TEST_F(RunnerTest, HandlersWithoutASessionOfTheirTypeDoNothing)
{
    // No session has begun yet, so these calls meet an empty state and must leave it that way.
    presenter.revealFeature();
    presenter.nextFeature();
    presenter.playStimulus("reading");
    presenter.highlightReadingWord(0);
    EXPECT_TRUE(view().spoken.empty());

    presenter.begin(planned("comprehension", wordsNamed({"cane"})));
    // A copy, not a reference, so it keeps the view as it was before the calls.
    const ItemView before = view();
    presenter.revealFeature();
    presenter.playStimulus("functional");
    presenter.playStimulus("reading");
    presenter.highlightReadingWord(0);
    // The key belongs to an option that is on screen, so the exercise type is the reason the tap
    // has no effect.
    presenter.tapOption("reading", optionKey(true));
    presenter.tapOption("functional", optionKey(true));
    EXPECT_EQ(view().attempts, 0);
    EXPECT_TRUE(view().spoken.empty());
    EXPECT_EQ(view().sfa, before.sfa);
    EXPECT_EQ(view().prompt, before.prompt);
    EXPECT_EQ(state.session["readingAssistAudioUses"], 0);
}

// No item is answered in this test, so what appears in the pending session was written by the
// phrase presses themselves.
TEST_F(RunnerTest, AQuickPhraseIsInThePendingSessionAtOnce)
{
    auto run = planned("functional", Json::array({*findFunctionalScenario("daily-water-request")}));
    run.supportConfig["accessProfileId"] = "high-support-augmentative";
    presenter.begin(std::move(run));
    EXPECT_EQ(view().quickPhrases.size(), 12u);
    EXPECT_TRUE(view().optionsGridAugmentative);
    EXPECT_EQ(view().audioLabel, "🔁 Ripeti con calma");
    presenter.quickPhrase("functional", "pain");
    const Json kept = pending();
    // Stops the test if nothing was saved, before the fields are read.
    ASSERT_TRUE(kept.is_object());
    ASSERT_EQ(kept["quickPhraseEvents"].size(), 1u);
    EXPECT_EQ(kept["quickPhraseEvents"][0]["phraseId"], "pain");
    EXPECT_EQ(view().status, (MessageLine{"Hai segnalato: Ho male. Fai quello che serve, poi riprendi con calma.", "warning"}));
    presenter.quickPhrase("functional", "help");
    presenter.quickPhrase("functional", "too-hard");
    EXPECT_EQ(pending()["quickPhraseEvents"].size(), 3u);
    // Three phrases were pressed but one signal is counted, so pressing a phrase does not by
    // itself count as a sign of overload.
    EXPECT_EQ(pending()["loadReductionSignals"], 1);

    // Writes of the pending session fail from here on, while the phrases can still be pressed.
    failWritesOf("pending_session");
    presenter.quickPhrase("functional", "water");
    EXPECT_EQ(view().status.state, "error");
    EXPECT_THAT(view().status.text, StartsWith("Progressi non salvati: "));
    // The error must stay visible on a later press too: the usual phrase message would hide that
    // progress is not being kept.
    presenter.quickPhrase("functional", "help");
    EXPECT_THAT(view().status.text, StartsWith("Progressi non salvati: "));
}

TEST_F(RunnerTest, ComprehensionNeverOffersAnAcceptedFormAsAWrongOption)
{
    // Words whose accepted variants name other corpus words are the risky ones.
    Json words = Json::array();
    // The first forty corpus words keep the run short while still giving many pairs to compare.
    for (const auto& w : shippedCorpus())
        if (words.size() < 40)
            words.push_back(w);
    auto run = planned("comprehension", words);
    run.suggestedLevel = 3;
    presenter.begin(std::move(run));
    // The index follows the presenter because each turn skips the open item and moves on by one.
    // Without the skip the item would stay open and the two would drift apart.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Json& target = state.items[i];
        for (const auto& option : state.options)
            if (option["id"] != target["id"]) {
                // Checked against the mode drawn for this item, since two words may share a
                // definition and still be distinct when the word itself is the prompt.
                EXPECT_FALSE(isAlsoRightAnswer(target, option, view().prompt.mode))
                    << option["word"] << " offered against " << target["word"];
            }
        presenter.skip("comprehension");
        presenter.next("comprehension");
    }
}

TEST_F(RunnerTest, CaregiverPanelAndHintsFollowTheSession)
{
    // Saved before the run begins, so the panel is already there on the first item.
    data.saveUserProfile(Json{{"supportLevel", "caregiver"}});
    presenter.begin(planned("comprehension", wordsNamed({"pane", "cane"})));
    EXPECT_TRUE(view().caregiver.visible);
    EXPECT_EQ(view().caregiver.title, "Guida caregiver: comprensione guidata");
    // Help, wrong tap and right tap each replace the intro, so each text has to be checked before
    // the next action.
    presenter.help("comprehension");
    EXPECT_EQ(view().caregiver.intro, "L'aiuto è arrivato. Lascia scegliere senza indicare.");
    presenter.tapOption("comprehension", optionKey(false));
    EXPECT_EQ(view().caregiver.intro, "Non dire \"No\". Di: \"Guarda ancora le immagini con calma.\"");
    presenter.tapOption("comprehension", optionKey(true));
    EXPECT_EQ(view().caregiver.intro, "Bene. Rinforza la scelta e nomina l'oggetto reale se possibile.");
    presenter.next("comprehension");
    EXPECT_THAT(view().caregiver.intro, StartsWith("Le")) << "the next item renders the panel again";
    EXPECT_THAT(view().caregiver.transfer, HasSubstr("\"cane\""));

    // A second presenter on the same state and data, to check the panel of another exercise type
    // with the same saved profile.
    ItemPresenter naming{state, data, clock, &random};
    naming.begin(planned("naming", wordsNamed({"pane"})));
    EXPECT_EQ(naming.view().caregiver.title, "Guida caregiver: recupero della parola");
    EXPECT_EQ(naming.view().caregiver.steps.size(), 4u);
    naming.help("naming");
    EXPECT_EQ(naming.view().caregiver.intro, "L'aiuto è arrivato. Ora aspetta senza aggiungere altro.");
}

TEST_F(RunnerTest, TheMedicationNoteOfAScenarioShowsOnlyWithItsPanel)
{
    // A copy, so the flag set on the next line does not reach the shared scenario list.
    Json scenario = *findFunctionalScenario("daily-water-request");
    scenario["medicationDisclaimer"] = true;
    presenter.begin(planned("functional", Json::array({scenario})));
    EXPECT_FALSE(view().caregiver.visible);
    EXPECT_EQ(view().medicationNote, "");

    // The profile changes after the first run has begun, so a new presenter and a new run are used
    // to see the panel with the same scenario.
    data.saveUserProfile(Json{{"supportLevel", "caregiver"}});
    ItemPresenter guided{state, data, clock, &random};
    guided.begin(planned("functional", Json::array({scenario})));
    EXPECT_TRUE(guided.view().caregiver.visible);
    EXPECT_THAT(guided.view().caregiver.medicationLine, StartsWith("Nota farmaci: "));
    EXPECT_THAT(guided.view().medicationNote, StartsWith("Questo esercizio usa parole legate ai farmaci"));
}

} // namespace
} // namespace nomeva
