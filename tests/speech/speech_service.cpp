/*
 * Checks SpeechService and listVoices against a fake synthesizer that logs its calls. The service
 * tests send requests inside an inner block and read the results after it: requests are served on
 * a worker, and destroying the service lets the queue finish first, so the log is then complete.
 * The log is held by shared pointer and outlives the synthesizer that writes to it. Setup calls
 * and request calls share that one log and are told apart by the two filters below.
 */
#include "speech/speech_service.h"

#include "speech_fake_synthesizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <optional>
#include <thread>

namespace nomeva {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;
using nomeva::fake::FakeConfig;
using nomeva::fake::Gate;
using nomeva::fake::SynthLog;
using nomeva::fake::fakeFactory;

// The calls that served requests, without the voice and rate setup at start.
std::vector<std::string> requestCalls(SynthLog& log)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // it takes in both "speak!:" and "speak:" entries.
    std::vector<std::string> calls;
    for (auto& call : log.snapshot())
        if (call.rfind("speak", 0) == 0 || call == "stop")
            calls.push_back(call);
    return calls;
}

// The exact complement of requestCalls: an entry lands in one list or the other, in logged order.
std::vector<std::string> setupCalls(SynthLog& log)
{
    std::vector<std::string> calls;
    for (auto& call : log.snapshot())
        if (call.rfind("speak", 0) != 0 && call != "stop")
            calls.push_back(call);
    return calls;
}

Voice voice(std::string name, std::string tag)
{
    // One string fills the first two fields, so a test can recognise the chosen voice by its name
    // alone.
    return {name, name, tag};
}

TEST(SpeechService, ServesRequestsInArrivalOrderEachTextInterrupting)
{
    auto log = std::make_shared<SynthLog>();
    {
        SpeechService service(fakeFactory({}, log));
        // A stop with nothing to stop is still passed on, as are the empty and the padded text
        // further down.
        service.stopNativeSpeech(); // nothing is being said yet
        service.speakNative("Prova ancora");
        service.speakNative("È la parola CASA");
        service.stopNativeSpeech();
        service.speakNative("");
        service.speakNative("  casa  ");
    }
    EXPECT_THAT(requestCalls(*log),
                ElementsAre("stop", "speak!:Prova ancora", "speak!:È la parola CASA", "stop", "speak!:", "speak!:  casa  "));
}

TEST(SpeechService, ChoosesTheFirstVoiceTaggedItalianAfterLowerCasing)
{
    struct Case {
        const char* what;
        std::vector<Voice> voices;
        std::optional<std::string> chosen;
    };
    // The tag must begin with "it" once lower-cased, and list order decides between matches:
    // "IT-ch" wins over the later "it-IT", while "fr-IT" has it only at the end and does not
    // count.
    const std::vector<Case> cases = {
        {"first match wins after lower-casing",
         {voice("Anna", "en-US"), voice("Chiara", "IT-ch"), voice("Paola", "it-IT")},
         "Chiara"},
        {"a bare tag", {voice("Breve", "it")}, "Breve"},
        {"any tag beginning with it", {voice("Tre", "ita")}, "Tre"},
        {"no Italian voice", {voice("Anna", "en-US"), voice("Hans", "de-DE")}, std::nullopt},
        {"too short, empty or Italian only as region", {voice("Uno", "i"), voice("Zero", ""), voice("Fr", "fr-IT")},
         std::nullopt},
        {"no voice at all", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto log = std::make_shared<SynthLog>();
        FakeConfig config;
        config.voices = c.voices;
        {
            SpeechService service(fakeFactory(config, log));
            service.speakNative("ciao");
        }
        // Selecting is the only optional step. With no Italian voice the range is still read, the
        // rate still set and the text still spoken.
        std::vector<std::string> expected = {"voices"};
        if (c.chosen)
            expected.push_back("select:" + *c.chosen);
        expected.insert(expected.end(), {"range", "rate"});
        EXPECT_THAT(setupCalls(*log), ElementsAreArray(expected));
        EXPECT_THAT(requestCalls(*log), ElementsAre("speak!:ciao"));
    }
}

TEST(SpeechService, SetsTheRateEightyFivePercentOfTheWayFromMinimumToNormal)
{
    struct Case {
        RateRange range;
        double expected;
    };
    // The rate is minimum + 0.85 * (normal - minimum), for example 0.5 + 0.85 * 0.5 = 0.925 and
    // -10 + 0.85 * 10 = -1.5. The maximum plays no part in it.
    const std::vector<Case> cases = {
        {{0.5, 1.0, 2.0}, 0.925},   // a rate multiplier
        {{80, 175, 450}, 160.75},   // words per minute
        {{-10, 0, 10}, -1.5},       // a signed scale around the normal rate
        {{0, 100, 100}, 85},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<SynthLog>();
        FakeConfig config;
        config.range = c.range;
        {
            SpeechService service(fakeFactory(config, log));
            service.stopNativeSpeech();
        }
        std::lock_guard lock(log->mutex);
        // Stops the test before rates[0] is read if no rate was set, and also shows that it is set
        // just once.
        ASSERT_EQ(log->rates.size(), 1u);
        EXPECT_DOUBLE_EQ(log->rates[0], c.expected);
    }
}

TEST(SpeechService, FailuresAfterCreationAreIgnoredAndLaterRequestsStillServed)
{
    struct Case {
        const char* failing;
        RateRange range;
    };
    // A named operation throws on its first call only, and the fake logs a call before throwing,
    // so a failed "speak" or "stop" still appears in the expected list. In the unnamed case the
    // rate works out as 1.0 + 0.85 * (0.0 - 1.0) = 0.15, below the minimum of 1.0.
    const std::vector<Case> cases = {
        {"voices", {0.5, 1.0, 2.0}},
        {"select", {0.5, 1.0, 2.0}},
        {"range", {0.5, 1.0, 2.0}},
        {"rate", {0.5, 1.0, 2.0}},
        {"", {1.0, 0.0, 2.0}}, // the slowed rate falls below the minimum and is refused
        {"speak", {0.5, 1.0, 2.0}},
        {"stop", {0.5, 1.0, 2.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        auto log = std::make_shared<SynthLog>();
        FakeConfig config;
        config.voices = {voice("Chiara", "it-IT")};
        config.range = c.range;
        // An empty name adds nothing to the failing set; there the range alone causes the failure.
        if (*c.failing)
            config.failing = {c.failing};
        {
            SpeechService service(fakeFactory(config, log));
            service.speakNative("primo");
            service.stopNativeSpeech();
            service.speakNative("dopo");
        }
        EXPECT_THAT(requestCalls(*log), ElementsAre("speak!:primo", "stop", "speak!:dopo"));
    }
}

TEST(SpeechService, SynthesizerThatCannotBeCreatedLeavesTheServiceSilentForGood)
{
    struct Case {
        const char* what;
        SynthesizerFactory factory;
        std::string diagnostic;
    };
    // Atomic because the factory may run on the service's worker thread. The factories below
    // capture it by reference, so it is declared before them and reset for each case.
    std::atomic<int> created{0};
    const std::vector<Case> cases = {
        {"creation throws",
         [&]() -> std::unique_ptr<Synthesizer> {
             ++created;
             throw SynthesizerError("nessuna voce installata");
         },
         "TTS nativo non inizializzabile: nessuna voce installata"},
        {"creation returns nothing",
         [&]() -> std::unique_ptr<Synthesizer> {
             ++created;
             return nullptr;
         },
         "TTS nativo non inizializzabile: nessun sintetizzatore"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        created = 0;
        // Declared outside the block so that it outlives the service whose callback fills it. Each
        // text is copied into a string, as a view need not stay valid after the call.
        std::vector<std::string> diagnostics;
        {
            SpeechService service(c.factory, [&](std::string_view text) { diagnostics.emplace_back(text); });
            service.speakNative("uno");
            service.stopNativeSpeech();
            service.speakNative("due");
        }
        EXPECT_EQ(created.load(), 1) << "the service never retries";
        // Three requests yield a single diagnostic: a fixed prefix followed by the exception's
        // text, or by a text for the null case.
        EXPECT_THAT(diagnostics, ElementsAre(c.diagnostic));
    }
}

TEST(SpeechService, ConcurrentFirstRequestsCreateOneWorkerAndLoseNothing)
{
    constexpr int kSenders = 8;
    auto log = std::make_shared<SynthLog>();
    std::atomic<int> created{0};
    auto factory = fakeFactory({}, log);
    {
        SpeechService service([&] {
            ++created;
            return factory();
        });
        // Holds the threads until all eight have arrived, so that their first requests overlap as
        // closely as possible.
        std::latch start(kSenders);
        std::vector<std::thread> senders;
        for (int i = 0; i < kSenders; ++i)
            senders.emplace_back([&, i] {
                start.arrive_and_wait();
                service.speakNative("testo " + std::to_string(i));
            });
        // The threads use the service by reference, so they must be finished before the block ends
        // and destroys it.
        for (auto& t : senders)
            t.join();
    }
    EXPECT_EQ(created.load(), 1);
    std::vector<std::string> expected;
    for (int i = 0; i < kSenders; ++i)
        expected.push_back("speak!:testo " + std::to_string(i));
    // Arrival order between threads is not fixed, so only the set of texts is compared, with none
    // lost or doubled.
    EXPECT_THAT(requestCalls(*log), UnorderedElementsAreArray(expected));
}

TEST(SpeechService, RequestsQueueBehindABusySynthesizerWithoutWaitingForIt)
{
    auto log = std::make_shared<SynthLog>();
    FakeConfig config;
    config.gate = std::make_shared<Gate>();
    config.blockingText = "una frase lunga";
    {
        SpeechService service(fakeFactory(config, log));
        service.speakNative("una frase lunga");
        // Without this wait the later requests might be queued before the worker is busy, and the
        // test would not show that sending returns while speak is held.
        config.gate->waitUntilEntered();
        // The worker is held inside speak: these must return without it.
        service.speakNative("a");
        service.stopNativeSpeech();
        service.speakNative("b");
        // Must come before the end of the block, since destroying the service waits for the
        // worker, which is held at the gate until this call. If sending waited for the worker,
        // this line would not be reached and the test would hang.
        config.gate->release();
    }
    EXPECT_THAT(requestCalls(*log), ElementsAre("speak!:una frase lunga", "speak!:a", "stop", "speak!:b"));
}

TEST(SpeechService, VoicesListsNameAndTagFromASeparateSynthesizer)
{
    auto log = std::make_shared<SynthLog>();
    FakeConfig config;
    config.voices = {voice("Italian", "it"), voice("English (America)", "en-US")};
    // Voices are listed in the synthesizer's order whatever their language; Italian gets no
    // preference here.
    EXPECT_THAT(listVoices(fakeFactory(config, log)), ElementsAre("Italian (it)", "English (America) (en-US)"));
    EXPECT_THAT(log->snapshot(), ElementsAre("voices")) << "listing leaves voice and rate alone";
}

TEST(SpeechService, VoicesFailWithTheSynthesizerDescription)
{
    struct Case {
        const char* what;
        SynthesizerFactory factory;
        std::string message;
    };
    // The factory gives each synthesizer its own copy of this configuration, so the one-time
    // failure is still unspent when the listing case runs.
    FakeConfig failingList;
    failingList.failing = {"voices"};
    const std::vector<Case> cases = {
        {"creation", []() -> std::unique_ptr<Synthesizer> { throw SynthesizerError("manca espeak-ng-data"); },
         "manca espeak-ng-data"},
        {"creation returns nothing", []() -> std::unique_ptr<Synthesizer> { return nullptr; },
         "Sintesi vocale non disponibile."},
        {"listing", fakeFactory(failingList, std::make_shared<SynthLog>()), "voices non riuscito"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            listVoices(c.factory);
            // Reached only if no exception came; without it a call that succeeds would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const SynthesizerError& e) {
            // The message is a std::string, so the contents are compared and not the pointers.
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

} // namespace
} // namespace nomeva
