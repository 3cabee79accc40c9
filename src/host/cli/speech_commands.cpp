/*
 * Lists the voices of the system and speaks a text, either aloud or into a WAV file. A synthesiser
 * failure is rethrown as a CliError, and the JSON is printed only after the work is done, so a
 * failed command prints no half result. The speaking part uses eSpeak and is built only for
 * systems other than Windows; on Windows the command ends in an error.
 */
#include "host/cli/cli.h"

#include "common/json.h"
#include "common/numbers.h"
#ifndef _WIN32
#include "speech/espeak_synthesizer.h"
#endif
#include "speech/speech_service.h"
#include "speech/wav.h"

#include <ostream>

namespace nomeva::cli {

namespace {

constexpr const char* kSpeakUsage = "speak TESTO [--wav FILE]";

int voices(Context& ctx)
{
    try {
        Json list = Json::array();
        for (const auto& voice : nativeVoices())
            list.push_back(voice);
        ctx.out() << dumpJsonPretty(list) << "\n";
        return 0;
    } catch (const SynthesizerError& e) {
        throw CliError(std::string("Voci non disponibili: ") + e.what());
    }
}

// Several words without quotes are one text.
std::string textArgument(Context& ctx)
{
    // The --wav option must be taken before this runs, or its name and path would be read out as
    // words. Words are joined with one space: buon giorno becomes "buon giorno".
    std::string text = ctx.positional(0, kSpeakUsage);
    for (std::size_t i = 1; i < ctx.args().size(); ++i)
        text += " " + ctx.args()[i];
    return text;
}

int speak(Context& ctx)
{
    const std::string wavPath = ctx.takeOption("--wav");
    const std::string text = textArgument(ctx);
#ifdef _WIN32
    (void)text;
    (void)wavPath;
    throw CliError("Sintesi vocale non riuscita: la sintesi vocale di Windows non è ancora disponibile.");
#else
    // The output is fixed when the synthesiser is built: Memory keeps the samples that the WAV
    // branch encodes, Playback sends them to the speaker.
    const auto output = wavPath.empty() ? EspeakSynthesizer::Output::Playback : EspeakSynthesizer::Output::Memory;
    try {
        EspeakSynthesizer synth(output);
        const SynthesizerSetup setup = prepareForItalian(synth);
        synth.speak(text, true);

        Json result = Json::object();
        result["text"] = text;
        result["voice"] = setup.voice ? Json(describeVoice(*setup.voice)) : Json(nullptr);
        result["rate"] = setup.rate ? jsonNumber(*setup.rate) : Json(nullptr);
        if (wavPath.empty()) {
            // The synthesiser lives only in this block, so the command has to wait here until the
            // sound has ended.
            synth.waitUntilDone();
        } else {
            writeNewFile(wavPath, encodeWav(synth.samples(), synth.sampleRate()));
            result["wav"] = wavPath;
            result["sampleRate"] = synth.sampleRate();
            result["samples"] = synth.samples().size();
            // The cast avoids a whole-number division: 33075 samples at 22050 per second give 1.5
            // and not 1.
            result["seconds"] = jsonNumber(roundTo(double(synth.samples().size()) / synth.sampleRate(), 2));
        }
        ctx.out() << dumpJsonPretty(result) << "\n";
        return 0;
    } catch (const SynthesizerError& e) {
        throw CliError(std::string("Sintesi vocale non riuscita: ") + e.what());
    }
#endif
}

} // namespace

void addSpeechCommands(std::vector<Command>& commands)
{
    commands.push_back({{"voices"}, "voices", voices});
    commands.push_back({{"speak"}, kSpeakUsage, speak});
}

} // namespace nomeva::cli
