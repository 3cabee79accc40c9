/*
 * Plays scripted sessions through the run and baseline commands and checks the JSON line printed
 * after each event. A script is a file with one JSON event per line; a successful run prints one
 * line per event and then a closing line with the session or profile. Tests take the words from
 * plan first, so that their answers match the items run will ask. The fixture seeds the data and
 * saves a profile under a fixed clock, and without --commit a run leaves the store as it was,
 * which lets several runs share one test.
 */
#include "cli_fixture.h"
#include "host/cli/cli.h"

#include "common/json.h"
#include "common/time_zone.h"
#include "speech/wav.h"
#include "../speech/whisper_test_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace nomeva::cli {
namespace {

constexpr const char* kNow = "2026-03-02T09:30:00Z";

class RunCommand : public CliTest {
protected:
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    void SetUp() override
    {
        CliTest::SetUp();
        globalOptions_ = {"--now", kNow};
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // the seeded data or the profile.
        ASSERT_EQ(run({"seed"}).code, 0);
        ASSERT_EQ(run({"profile", "save", "{}"}).code, 0);
    }
    void TearDown() override
    {
        CliTest::TearDown();
    }

    // Writes one event per line and returns the path. The name is the same on each call, so a new
    // script replaces the last one: a run must finish before the next call. The stream closes when
    // the function returns, so the file is complete by the time the caller uses the path.
    std::string script(const Json& events)
    {
        const auto path = dir_ / "script.jsonl";
        std::ofstream file(path);
        for (const auto& e : events)
            file << dumpJson(e) << "\n";
        return path.string();
    }
    // Asks plan for the words of a type, so answers and ids need not be written into the tests.
    // The result is returned by value, which copies the array out of the parsed document before
    // that temporary is destroyed.
    Json planned(const std::string& type) { return Json::parse(run({"plan", type}).out)["words"]; }

};

TEST_F(RunCommand, NamingSessionFromFirstAnswerToTheGeneralisationQuestion)
{
    const Json words = planned("naming");
    ASSERT_EQ(words.size(), 5u);
    // The first item is answered after one help, the second is skipped. Each item then needs its
    // own next event to move on.
    Json events = Json::array({Json{{"help", true}}, Json{{"answer", words[0]["word"]}, {"mode", "manual"}},
                               Json{{"next", true}}, Json{{"skip", true}}, Json{{"next", true}}});
    for (std::size_t i = 2; i < 5; ++i) {
        events.push_back(Json{{"answer", words[i]["word"]}, {"mode", "voice"}});
        events.push_back(Json{{"next", true}});
    }
    // Placed before the last next, so the time passes while the session is still open. The script
    // now has 13 events: 5 for the first two items, 6 for the other three, this wait and the
    // generalisation answer.
    events.insert(events.end() - 1, Json{{"wait", 95000}});
    events.push_back(Json{{"generalization", "partly"}});
    const std::string path = script(events);

    // The order matters: the run without --commit must come first, while the store still holds no
    // session. Both passes replay the same script and seed, so their output has to meet the same
    // expectations.
    for (const bool commit : {false, true}) {
        std::vector<std::string> args{"run", "naming", "--script", path, "--seed", "7"};
        if (commit)
            args.push_back("--commit");
        const auto result = run(args);
        ASSERT_EQ(result.code, 0) << result.err;
        const auto out = lines(result.out);
        // One line for each event plus the closing line, so 14 here. Line i describes the state
        // after event i, which the indexes below rely on.
        ASSERT_EQ(out.size(), events.size() + 1);

        EXPECT_EQ(out[0]["event"], events[0]);
        EXPECT_EQ(out[0]["cuesUsed"], 1);
        EXPECT_EQ(out[0]["cueArea"]["state"], "active");
        EXPECT_EQ(out[0]["response"], nullptr);
        EXPECT_EQ(out[1]["feedback"]["text"], "✅ Corretto con supporto. Il recupero della parola è arrivato.");
        EXPECT_EQ(out[1]["itemClosed"], true);
        EXPECT_EQ(out[1]["next"]["visible"], true);
        EXPECT_EQ(out[1]["response"]["targetWord"], words[0]["word"]);
        EXPECT_EQ(out[3]["response"]["answer"], "[saltato]");
        // Event 4 is the second next, and the index counts from zero, so the third word is now
        // open.
        EXPECT_EQ(out[4]["itemIndex"], 2);
        EXPECT_EQ(out[4]["itemId"], words[2]["id"]);

        const Json& last = out.back();
        EXPECT_EQ(last["summary"]["heading"], "Denominazione completata");
        // The skipped word counts as an item but not as correct, while the answer given after a
        // help does count: 4 of 5, or 80%.
        EXPECT_EQ(last["summary"]["correct"], "4/5");
        EXPECT_EQ(last["summary"]["accuracy"], "80%");
        // The clock moves only by the scripted wait: 95000 milliseconds are 95 seconds, so a start
        // at 09:30:00 ends at 09:31:35.
        EXPECT_EQ(last["summary"]["duration"], "1 min 35 sec");
        EXPECT_EQ(last["session"]["generalizationSignal"], "partly");
        EXPECT_EQ(last["session"]["endedAt"], "2026-03-02T09:31:35.000Z");

        const Json stored = Json::parse(run({"sessions", "list"}).out);
        const Json pending = Json::parse(run({"store", "get", "pending_session"}).out);
        EXPECT_EQ(pending, nullptr);
        if (!commit) {
            EXPECT_EQ(stored, Json::array()) << "without --commit the store is left as it was";
        } else {
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0], last["session"]);
        }
    }
}

TEST_F(RunCommand, ChoiceTypesTapByIdOrText)
{
    const Json words = planned("comprehension");
    ASSERT_FALSE(words.empty());
    // The first tap matches no option, the second closes the item by its id, and earlyStop ends
    // the session with a single response. The help comes after the end on purpose, to show that a
    // late event is harmless to the output.
    const std::string path = script(Json::array(
        {Json{{"tap", "non esiste"}}, Json{{"tap", words[0]["id"]}}, Json{{"earlyStop", true}}, Json{{"help", true}}}));
    const auto result = run({"run", "comprehension", "--script", path});
    ASSERT_EQ(result.code, 0) << result.err;
    const auto out = lines(result.out);
    EXPECT_EQ(out[0]["attempts"], 0) << "an option that is not there is ignored";
    EXPECT_EQ(out[1]["feedback"]["text"], "✅ Corretto!");
    // The tap was made by id, but the response records the word itself.
    EXPECT_EQ(out[1]["response"]["answer"], words[0]["word"]);
    EXPECT_EQ(out[2]["screen"], "session-summary");
    EXPECT_EQ(out[3]["response"], nullptr) << "help after the close reads no item";
    EXPECT_EQ(out.back()["session"]["responses"].size(), 1u);

    const Json scenarios = planned("functional");
    ASSERT_EQ(scenarios[0]["id"], "daily-water-request");
    // Here the first tap uses the text of an option and the second an id. The text belongs to the
    // option with id generic, which is why the mark below is looked up under that name, while the
    // mistakes list keeps the text.
    const auto functional = run({"run", "functional", "--script", script(Json::array({Json{{"tap", "Non lo so."}},
                                                                                         Json{{"tap", "water"}}}))});
    ASSERT_EQ(functional.code, 0) << functional.err;
    const auto fout = lines(functional.out);
    EXPECT_EQ(fout[0]["feedback"]["state"], "error");
    EXPECT_EQ(fout[0]["optionMarks"]["generic"], "wrong");
    EXPECT_EQ(fout[1]["response"]["mistakes"], Json({"Non lo so."}));
    EXPECT_EQ(fout.back()["session"], nullptr) << "the session is still running";
}

TEST_F(RunCommand, StimulusAndTheFeatureWalkAreEvents)
{
    const auto reading = run({"run", "comprehension", "--seed", "3", "--script",
                              script(Json::array({Json{{"stimulus", true}}, Json{{"skip", true}}}))});
    ASSERT_EQ(reading.code, 0) << reading.err;
    const auto rout = lines(reading.out);
    EXPECT_EQ(rout[0]["options"].size(), 4u);
    EXPECT_EQ(rout[0]["spoken"].size(), 1u);
    EXPECT_FALSE(rout[0]["prompt"]["label"].get<std::string>().empty());
    // The script differs from the first one but the seed does not, so equal options must come from
    // the seed.
    const auto again = run({"run", "comprehension", "--seed", "3", "--script", script(Json::array({Json{{"stimulus", true}}}))});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(lines(again.out)[0]["options"], rout[0]["options"]) << "a seed repeats the options";

    Json walk = Json::array({Json{{"answer", "x"}}});
    for (int i = 0; i < 6; ++i) {
        walk.push_back(Json{{"reveal", true}});
        walk.push_back(Json{{"nextFeature", true}});
    }
    walk.push_back(Json{{"answer", planned("sfa")[0]["word"]}});
    const auto sfa = run({"run", "sfa", "--script", script(walk)});
    ASSERT_EQ(sfa.code, 0) << sfa.err;
    const auto out = lines(sfa.out);
    EXPECT_EQ(out[0]["attempts"], 0) << "the word waits for the six features";
    EXPECT_EQ(out[12]["sfa"]["answerPhase"], true);
    EXPECT_EQ(out[13]["response"]["cuesUsed"], 6);
}

TEST_F(RunCommand, BaselineObservationUpdatesTheProfile)
{
    // Four tasks, each handled differently: right at once, right after a wrong choice, right after
    // an aid, and skipped. They give stable, guided, guided and supported in the expected profile
    // below.
    const Json events = Json::array({Json{{"choose", "pane"}}, Json{{"next", true}}, Json{{"choose", "farmacia"}},
                                     Json{{"choose", "biglietto"}}, Json{{"next", true}}, Json{{"aid", true}},
                                     Json{{"choose", "citofono"}}, Json{{"next", true}}, Json{{"skip", true}},
                                     Json{{"next", true}}});
    for (const bool commit : {false, true}) {
        std::vector<std::string> args = {"baseline", "--script", script(events)};
        if (commit)
            args.push_back("--commit");
        const auto result = run(args);
        ASSERT_EQ(result.code, 0) << result.err;
        const auto out = lines(result.out);
        ASSERT_EQ(out.size(), events.size() + 1);
        EXPECT_EQ(out[2]["status"]["text"], "Riprova con calma oppure usa un aiuto.");
        EXPECT_EQ(out[9]["screen"], "dashboard");
        const Json expected = {{"naming", "stable"}, {"comprehension", "guided"}, {"reading", "guided"},
                               {"functional", "supported"}};
        EXPECT_EQ(out.back()["profile"]["baselineAssessmentObserved"], expected);
        EXPECT_EQ(out.back()["observations"].size(), 4u);
        const Json stored = Json::parse(run({"profile", "show"}).out);
        // Reading a member with a default needs an object, which the profile saved in SetUp
        // provides. Without --commit the member is absent, so the default null is compared.
        EXPECT_EQ(stored.value("baselineAssessmentObserved", Json()), commit ? expected : Json()) << commit;
    }
    EXPECT_EQ(run({"baseline", "--script", script(Json::array({Json{{"dance", true}}}))}).code, 2);
}

TEST_F(RunCommand, BadScriptsAreRefusedBeforeAnythingRuns)
{
    // In turn: an unknown event, an answer that is not a string, an unknown mode, a negative wait
    // and text that is not JSON.
    for (const std::string& text : {std::string(R"({"dance":true})"), std::string(R"({"answer":3})"),
                                    std::string(R"({"answer":"x","mode":"shout"})"), std::string(R"({"wait":-5})"),
                                    std::string("{rotto")}) {
        const auto path = dir_ / "bad.jsonl";
        std::ofstream(path) << text << "\n";
        // With --commit a run that started by mistake would be free to write, so the null
        // pending_session at the end says more than it would after a dry run.
        const auto result = run({"run", "naming", "--script", path.string(), "--commit"});
        EXPECT_EQ(result.code, 2) << text;
        EXPECT_TRUE(result.out.empty()) << text;
        EXPECT_FALSE(result.err.empty()) << text;
    }
    EXPECT_EQ(run({"run", "dance", "--script", "x"}).code, 2);
    EXPECT_EQ(Json::parse(run({"store", "get", "pending_session"}).out), nullptr);
}

TEST_F(RunCommand, SpokenAnswersGoThroughTheMicrophoneTheWorkerAndTheEvaluation)
{
    ASSERT_EQ(run({"profile", "save", R"({"voiceSupport":"preferred"})"}).code, 0);
    const std::string wav = (dir_ / "cane.wav").string();
#ifdef _WIN32
    // No speech synthesis on Windows yet: a loud vowel-like tone stands in for the word.
    std::vector<std::int16_t> tone(16000);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(12000 * std::sin(2 * 3.14159265 * 220 * double(i) / 16000));
    // Binary mode matters on Windows, where text mode would put an extra byte before each sample
    // byte equal to a newline.
    std::ofstream(std::filesystem::path(dir_ / "cane.wav"), std::ios::binary) << encodeWav(tone, 16000);
#else
    ASSERT_EQ(run({"speak", "cane", "--wav", wav}).code, 0);
#endif
    const std::string model = (dir_ / "model.bin").string();
    whisper::writeModelFile(whisper::testing::makeTestModel({}), std::filesystem::path(model));

    // No microphone, or a file that is not there: the status says so and the item is untouched.
    struct Case {
        std::vector<std::string> options;
        std::string status;
    } refused[] = {
        {{"--mic", "none"}, "Il microfono non è disponibile su questo dispositivo o browser. Puoi continuare con la "
                            "risposta scritta."},
        {{"--mic-wav", (dir_ / "missing.wav").string()},
         "Permesso microfono non concesso. Puoi attivarlo dalle impostazioni, oppure continuare con la risposta scritta."},
    };
    for (const Case& c : refused) {
        std::vector<std::string> args = {"run", "naming", "--model", model, "--script",
                                         script(Json::array({Json{{"speak", ""}}}))};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = run(args);
        // A refused microphone is a state shown to the user, not a failed command, so the exit
        // code stays 0 and no attempt is counted.
        ASSERT_EQ(result.code, 0) << result.err;
        const Json line = lines(result.out)[0];
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(line["mic"]["status"], (Json{{"text", c.status}, {"state", "error"}}));
        EXPECT_EQ(line["mic"]["granted"], false);
        EXPECT_EQ(line["attempts"], 0);
    }

    // The spoken word is recorded from the file, resampled, transcribed by a model of the right
    // shape (random weights: any text) and evaluated as a voice answer of the item.
    const auto result = run({"run", "naming", "--model", model, "--script", script(Json::array({Json{{"speak", wav}}}))});
    ASSERT_EQ(result.code, 0) << result.err;
    const Json line = lines(result.out)[0];
    EXPECT_EQ(line["mic"]["state"], "ready") << line.dump();
    EXPECT_EQ(line["mic"]["granted"], true);
    EXPECT_EQ(line["mic"]["visible"], true);
    const bool answered = line["attempts"] == 1;
    const bool heardNothing = line["status"]["text"] == "Non ho sentito nessuna parola. Riprova oppure scrivi la risposta.";
    // Random weights may yield a word or nothing at all, so the test cannot know which. On two
    // bools, != means exactly one holds: either an attempt was counted or the status says that no
    // word was heard.
    EXPECT_TRUE(answered != heardNothing) << line.dump();
}

} // namespace
} // namespace nomeva::cli
