// espeak-ng is the Linux backend.
#ifndef _WIN32
#include "speech/espeak_synthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace nomeva {
namespace {

// Root mean square of the samples, used as a measure of loudness: 3 and -4 give sqrt(25 / 2),
// about 3.54. The sum is kept in double because squared 16-bit values soon outgrow an int, and an
// empty buffer yields 0 instead of a division by zero.
double rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0;
    for (const auto s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The real library, synthesising to memory so that no sound card is needed.
class Espeak : public testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the voice check below runs only with a synthesizer in
        // place, and a machine without the library or its Italian data skips the tests instead of
        // failing them.
        try {
            synth = std::make_unique<EspeakSynthesizer>(EspeakSynthesizer::Output::Memory);
        } catch (const SynthesizerError& e) {
            GTEST_SKIP() << "espeak-ng non utilizzabile qui: " << e.what();
        }
        if (!chooseItalianVoice(synth->voices()))
            GTEST_SKIP() << "espeak-ng-data non ha una voce italiana";
    }

    std::unique_ptr<EspeakSynthesizer> synth;
};

TEST_F(Espeak, FindsAnItalianVoiceAndSpeaksItAudibly)
{
    const SynthesizerSetup setup = prepareForItalian(*synth);
    ASSERT_TRUE(setup.voice.has_value());
    EXPECT_EQ(setup.voice->language.substr(0, 2), "it");
    ASSERT_TRUE(setup.rate.has_value()) << "the slowed rate lies inside espeak's range";
    // 85% of the way from 80 to 175: 80 + 0.85 * 95 = 160.75.
    EXPECT_DOUBLE_EQ(*setup.rate, 160.75);

    synth->speak("Buongiorno. È la parola casa.", true);
    const auto& samples = synth->samples();
    const double seconds = double(samples.size()) / synth->sampleRate();
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 10.0);
    EXPECT_GT(rms(samples), 300.0) << "speech, not silence";
    const auto peak = std::abs(int(*std::max_element(samples.begin(), samples.end(), [](auto a, auto b) {
        return std::abs(int(a)) < std::abs(int(b));
    })));
    EXPECT_GT(peak, 3000);
}

TEST_F(Espeak, TheSlowedRateMakesSpeechLonger)
{
    // This leaves the slowed rate set, so the first speak below is the slow one.
    prepareForItalian(*synth);
    const std::string text = "Il gatto dorme sul divano della cucina.";
    synth->speak(text, true);
    const auto slowed = synth->samples().size();
    synth->setRate(synth->rateRange().normal);
    synth->speak(text, true);
    const auto normal = synth->samples().size();
    synth->setRate(slowedRate(synth->rateRange()));
    EXPECT_GT(double(slowed) / double(normal), 1.05);
}

TEST_F(Espeak, InterruptingDropsWhatWasBeingSaid)
{
    prepareForItalian(*synth);
    synth->speak("Questa è una frase molto più lunga della parola che segue.", true);
    const double sentence = double(synth->samples().size());
    synth->speak("mela", true);
    const double word = double(synth->samples().size());
    EXPECT_LT(word, sentence / 3) << "only the word is left";
    // Without interruption the second "mela" is added to the first, so about twice the samples are
    // expected; 1.5 leaves room for differences in the pauses.
    synth->speak("mela", false);
    const double both = double(synth->samples().size());
    EXPECT_GT(both, 1.5 * word) << "without interruption the text follows";
}

TEST_F(Espeak, RefusesRatesOutsideItsRangeAndSpeaksEmptyText)
{
    const RateRange range = synth->rateRange();
    EXPECT_THROW(synth->setRate(range.minimum - 1), SynthesizerError);
    EXPECT_THROW(synth->setRate(range.maximum + 1), SynthesizerError);
    EXPECT_NO_THROW(synth->setRate(range.maximum));
    EXPECT_NO_THROW(synth->speak("", true));
    // The check holds for an empty buffer, where rms gives 0, as well as for near silence.
    EXPECT_LT(rms(synth->samples()), 50.0);
}

} // namespace
} // namespace nomeva
#endif
