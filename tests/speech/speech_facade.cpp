/*
 * Drives the Speech facade with a scheduler that moves only when a test advances it, so the timing
 * of read-aloud steps is exact and needs no real waiting. Requests end up in a recording target,
 * or in one that throws. The tests follow steps from being added to running, and check that a
 * stop, a step's own stop or the facade's destruction cancels those still pending.
 */
#include "speech/speech.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace nomeva {
namespace {

using testing::ElementsAre;

TEST(Speech, SpeakHandsTheTextOnUnchanged)
{
    // Empty text, outer spaces, capitals, accents and a line break must all arrive as given. Each
    // pass has a fresh target, so exactly one request is expected.
    for (const std::string text : {"", "  casa  ", "È la parola CASA", "Prova ancora.\nDi nuovo"}) {
        ManualScheduler scheduler;
        RecordingSpeechTarget target;
        Speech speech(target, scheduler);
        speech.speak(text);
        EXPECT_THAT(target.requests, ElementsAre(SpeechRequest::speak(text)));
    }
}

class ReadAlong : public testing::Test {
protected:
    // Three words highlighted 740 ms apart, as the assisted read-aloud does.
    void startReadAlong()
    {
        for (int i = 0; i < 3; ++i)
            speech.addReadAlongStep(740 * (i + 1), [this, i] { highlighted.push_back(i); });
    }

    ManualScheduler scheduler;
    RecordingSpeechTarget target;
    // Declared after the scheduler and target it refers to, so it is built after them and
    // destroyed before them.
    Speech speech{target, scheduler};
    std::vector<int> highlighted;
};

TEST_F(ReadAlong, StepsRunInTimeWhenNothingStopsThem)
{
    startReadAlong();
    // Steps are due at 740, 1480 and 2220 ms: 1500 reaches two of them, and the further 1000
    // reaches the last.
    scheduler.advance(1500);
    EXPECT_THAT(highlighted, ElementsAre(0, 1));
    EXPECT_EQ(speech.pendingReadAlongSteps(), 1u);
    scheduler.advance(1000);
    EXPECT_THAT(highlighted, ElementsAre(0, 1, 2));
    EXPECT_EQ(speech.pendingReadAlongSteps(), 0u);
}

TEST_F(ReadAlong, StopSpeechCancelsTheRemainingStepsAndStopsSpeaking)
{
    speech.speak("Il gatto dorme");
    startReadAlong();
    // 800 ms lies between the first step at 740 and the second at 1480.
    scheduler.advance(800);
    speech.stopSpeech();
    scheduler.advance(10000);
    EXPECT_THAT(highlighted, ElementsAre(0));
    EXPECT_EQ(scheduler.pending(), 0u);
    EXPECT_EQ(speech.pendingReadAlongSteps(), 0u);
    EXPECT_THAT(target.requests, ElementsAre(SpeechRequest::speak("Il gatto dorme"), SpeechRequest::stop()));

    // A new read-aloud after the stop runs in full.
    highlighted.clear();
    startReadAlong();
    scheduler.advance(3000);
    EXPECT_THAT(highlighted, ElementsAre(0, 1, 2));
}

TEST_F(ReadAlong, AStepMayStopTheRest)
{
    speech.addReadAlongStep(740, [this] {
        highlighted.push_back(0);
        // The stop comes from inside a running step, while the same advance still has the step at
        // 1480 ahead of it.
        speech.stopSpeech();
    });
    speech.addReadAlongStep(1480, [this] { highlighted.push_back(1); });
    scheduler.advance(5000);
    EXPECT_THAT(highlighted, ElementsAre(0));
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST(Speech, DestroyingTheFacadeCancelsItsPendingSteps)
{
    ManualScheduler scheduler;
    RecordingSpeechTarget target;
    bool ran = false;
    {
        Speech speech(target, scheduler);
        speech.addReadAlongStep(740, [&] { ran = true; });
    }
    scheduler.advance(1000);
    EXPECT_FALSE(ran);
    EXPECT_EQ(scheduler.pending(), 0u);
}

class FailingTarget final : public SpeechTarget {
public:
    void speakNative(std::string) override { throw std::runtime_error("servizio assente"); }
    void stopNativeSpeech() override { throw std::runtime_error("servizio assente"); }
};

TEST(Speech, FailingSpeechIsSwallowedAndStopStillCancelsTheSteps)
{
    ManualScheduler scheduler;
    FailingTarget target;
    Speech speech(target, scheduler);
    bool ran = false;
    speech.addReadAlongStep(740, [&] { ran = true; });
    EXPECT_NO_THROW(speech.speak("ciao"));
    EXPECT_NO_THROW(speech.stopSpeech());
    scheduler.advance(1000);
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace nomeva
